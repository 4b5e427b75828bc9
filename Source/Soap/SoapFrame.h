#pragma once

#include "SoapReplyRules.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

struct soap;

/// Seconds that the connect, each send and each receive of one exchange may wait.
constexpr int kSoapTimeoutSeconds = 10;

/// Bounds on one exchange, so that a server cannot hold a call or fill the memory at will.
struct SoapLimits {
    /// Seconds that the sending, and the receiving, of one message may take in all.
    int transferSeconds;
    /// Bytes of one reply, HTTP header included.
    size_t replyBytes;
    /// Bytes of any one text in a reply.
    size_t textBytes;
};

/// The limits of every exchange: a firmware image of some megabytes, even written as hex or base64 text,
/// fits under them.
constexpr SoapLimits kSoapLimits{120, 32u << 20, 24u << 20};

/// The limits that new exchanges get; kSoapLimits unless a test narrowed them.
SoapLimits soapLimits();
/// For tests: the limits of the exchanges that start from now on.
void setSoapLimits(const SoapLimits& limits);

/// Readies a proxy's new context for one exchange: texts cross as UTF-8 both ways, the connect, every
/// send and every receive are bounded by kSoapTimeoutSeconds, the whole transfer and the sizes by
/// soapLimits(), and a peer that hangs up makes the send fail instead of raising SIGPIPE.
void prepareSoapContext(struct soap* soap);

/// Readies a new proxy for one call to endpoint, which the caller keeps alive until the proxy is gone;
/// an empty endpoint leaves the service's built-in one.
template <typename Proxy>
void prepareSoapProxy(Proxy& proxy, const QByteArray& endpoint)
{
    prepareSoapContext(proxy.soap);
    proxy.soap_endpoint = endpoint.isEmpty() ? nullptr : endpoint.constData();
}

/// Watches one call on a prepared context: keeps the reply as received, so that the reading rules that
/// the runtime leaves out can be applied to it, and tells which limit ended a call. Lives within the
/// proxy's lifetime, from just before the call.
class SoapExchange {
public:
    explicit SoapExchange(struct soap* soap);
    ~SoapExchange();
    SoapExchange(const SoapExchange&) = delete;
    SoapExchange& operator=(const SoapExchange&) = delete;

    /// Returns the call's final result (see settleSoapResult), also stored as the context's error. A limit
    /// that ended the call leaves a fault text naming it. A reply that the runtime read without error is
    /// judged by checkSoapReply; when only its names needed their prefixes cut, readAgain reads the
    /// answer once more (the proxy's recv function for the operation) from the reply so amended.
    int finish(int result, const SoapReplyShape& shape, const std::function<int()>& readAgain);

private:
    static size_t receive(struct soap* soap, char* buffer, size_t length);
    int endedByLimit(int result);

    struct soap* soap_;
    size_t (*frecv_)(struct soap*, char*, size_t);
    void* user_;
    SoapLimits limits_;
    std::chrono::steady_clock::time_point start_;
    std::string received_;
    bool capturing_ = true;
    bool overLimit_ = false;
};

/// Returns the result of a call as our callers judge it: a received fault by its code whatever prefix
/// or SOAP version the reply uses, and a body that holds neither the answer nor a fault as a tag
/// mismatch. Also stores it as the context's error. Must run before the proxy's destroy().
int settleSoapResult(struct soap* soap, int result);

/// Returns the fault text of the last call, or null when the call left none.
const char* soapFaultText(struct soap* soap);

/// Returns the message for the user after a failed call; faultText may be null.
QString soapErrorText(const char* faultText, int error, const QString& context);
