#include "SoapFrame.h"

#include <stdsoap2.h>

#include <sys/socket.h>

#include <cstring>

// The process-wide default namespace table is the firmware service's; the runtime finds it by name.
#define fw_namespaces namespaces
#include "fw.nsmap"
#undef fw_namespaces

void prepareSoapContext(struct soap* soap)
{
    soap_set_mode(soap, SOAP_C_UTFSTRING);
    soap->connect_timeout = kSoapTimeoutSeconds;
    soap->send_timeout = kSoapTimeoutSeconds;
    soap->recv_timeout = kSoapTimeoutSeconds;
    soap->socket_flags = MSG_NOSIGNAL;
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
