#include "SoapFrame.h"

#include <stdsoap2.h>

#include <sys/socket.h>

#include <cstring>
#include <mutex>
#include <sstream>

namespace {

std::mutex limitsMutex;
SoapLimits currentLimits = kSoapLimits;

} // namespace

SoapLimits soapLimits()
{
    std::lock_guard<std::mutex> lock(limitsMutex);
    return currentLimits;
}

void setSoapLimits(const SoapLimits& limits)
{
    std::lock_guard<std::mutex> lock(limitsMutex);
    currentLimits = limits;
}

void prepareSoapContext(struct soap* soap)
{
    soap_set_mode(soap, SOAP_C_UTFSTRING);
    soap->connect_timeout = kSoapTimeoutSeconds;
    soap->send_timeout = kSoapTimeoutSeconds;
    soap->recv_timeout = kSoapTimeoutSeconds;
    const SoapLimits limits = soapLimits();
    soap->transfer_timeout = limits.transferSeconds;
    soap->recv_maxlength = limits.replyBytes;
    soap->maxlength = static_cast<long>(limits.textBytes);
    soap->socket_flags = MSG_NOSIGNAL;
}

SoapExchange::SoapExchange(struct soap* soap)
    : soap_(soap),
      frecv_(soap->frecv),
      user_(soap->user),
      limits_{soap->transfer_timeout, static_cast<size_t>(soap->recv_maxlength), static_cast<size_t>(soap->maxlength)},
      start_(std::chrono::steady_clock::now())
{
    soap->user = this;
    soap->frecv = &SoapExchange::receive;
}

SoapExchange::~SoapExchange()
{
    soap_->frecv = frecv_;
    soap_->user = user_;
}

size_t SoapExchange::receive(struct soap* soap, char* buffer, size_t length)
{
    auto* self = static_cast<SoapExchange*>(soap->user);
    const size_t n = self->frecv_(soap, buffer, length);
    if (!self->capturing_)
        return n;
    // Counted as received, chunk framing included: the runtime counts only what the framing carries.
    if (self->limits_.replyBytes && self->received_.size() + n > self->limits_.replyBytes) {
        self->overLimit_ = true;
        return 0;
    }
    self->received_.append(buffer, n);
    return n;
}

int SoapExchange::endedByLimit(int result)
{
    std::string text;
    if (overLimit_ || (limits_.replyBytes && soap_->count > limits_.replyBytes)) {
        text = "The reply is larger than " + std::to_string(limits_.replyBytes) + " bytes";
    } else if (result == SOAP_LENGTH) {
        text = "A text in the reply is longer than " + std::to_string(limits_.textBytes) + " bytes";
    } else if (result == SOAP_EOF && limits_.transferSeconds > 0 &&
               std::chrono::steady_clock::now() - start_ >= std::chrono::seconds(limits_.transferSeconds)) {
        text = "The exchange took longer than " + std::to_string(limits_.transferSeconds) + " seconds";
    } else {
        return result;
    }
    soap_->error = result;
    *soap_faultstring(soap_) = soap_strdup(soap_, text.c_str());
    return result;
}

int SoapExchange::finish(int result, const SoapReplyShape& shape, const std::function<int()>& readAgain)
{
    result = settleSoapResult(soap_, result);
    if (result != SOAP_OK)
        return endedByLimit(result);
    std::string body;
    const bool whole = soapHttpBody(received_, body);
    std::string().swap(received_);
    if (!whole)
        return result;
    const SoapReplyCheck verdict = checkSoapReply(body, shape);
    std::string().swap(body);
    if (verdict.error) {
        // The runtime gives these two errors without a text of its own.
        soap_->error = verdict.error;
        *soap_faultstring(soap_) = nullptr;
        return verdict.error;
    }
    if (verdict.localNames.empty())
        return result;
    std::istringstream amended("HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                               std::to_string(verdict.localNames.size()) + "\r\n\r\n" + verdict.localNames);
    capturing_ = false;
    soap_->is = &amended;
    result = readAgain();
    soap_->is = nullptr;
    return settleSoapResult(soap_, result);
}

namespace {

/// The code of a fault whose code names one of the envelope's own faults, else SOAP_FAULT.
int envelopeFaultCode(const char* faultCode)
{
    // The runtime has already rewritten the reply's envelope prefix, SOAP 1.1 or 1.2, to the table's.
    static const struct {
        const char* code;
        int error;
    } codes[] = {
        {"SOAP-ENV:Server", SOAP_SVR_FAULT},
        {"SOAP-ENV:Receiver", SOAP_SVR_FAULT},
        {"SOAP-ENV:Client", SOAP_CLI_FAULT},
        {"SOAP-ENV:Sender", SOAP_CLI_FAULT},
        {"SOAP-ENV:MustUnderstand", SOAP_MUSTUNDERSTAND},
        {"SOAP-ENV:VersionMismatch", SOAP_VERSIONMISMATCH},
    };
    if (faultCode) {
        for (const auto& c : codes) {
            if (std::strcmp(faultCode, c.code) == 0)
                return c.error;
        }
    }
    return SOAP_FAULT;
}

} // namespace

int settleSoapResult(struct soap* soap, int result)
{
    if (result == SOAP_FAULT) {
        // The runtime only recognises the standard codes when the reply itself spells the prefix SOAP-ENV.
        result = envelopeFaultCode(*soap_faultcode(soap));
    } else if (result >= 200 && result < 300 && result == soap->status) {
        // A successful HTTP status as the result means the body held neither the answer nor a fault.
        result = SOAP_TAG_MISMATCH;
        soap->error = result;
        *soap_faultstring(soap) = nullptr;
        soap_set_fault(soap);
    }
    soap->error = result;
    return result;
}

const char* soapFaultText(struct soap* soap)
{
    return soap_fault_string(soap);
}

QString soapErrorText(const char* faultText, int error, const QString& context)
{
    // One pass each: a fault text is the server's, and a "%1" in it must not be taken for a place holder.
    if (!faultText)
        return QString("%1: SOAP error #%2").arg(context, QString::number(error));
    const QString fault = QString::fromUtf8(faultText);
    if (error == SOAP_FAULT)
        return fault;
    if (error == SOAP_TCP_ERROR)
        return "Could not reach Quarn servers. Make sure you are connected to the internet.";
    return QString("%1: %2 (%3)").arg(context, fault, QString::number(error));
}
