#pragma once

#include <QByteArray>
#include <QString>

struct soap;

/// Seconds that the connect, each send and each receive of one exchange may wait.
constexpr int kSoapTimeoutSeconds = 10;

/// Readies a proxy's new context for one exchange: texts cross as UTF-8 both ways, the connect, every
/// send and every receive are bounded by kSoapTimeoutSeconds, and a peer that hangs up makes the send
/// fail instead of raising SIGPIPE.
void prepareSoapContext(struct soap* soap);

/// Readies a new proxy for one call to endpoint, which the caller keeps alive until the proxy is gone;
/// an empty endpoint leaves the service's built-in one.
template <typename Proxy>
void prepareSoapProxy(Proxy& proxy, const QByteArray& endpoint)
{
    prepareSoapContext(proxy.soap);
    proxy.soap_endpoint = endpoint.isEmpty() ? nullptr : endpoint.constData();
}

/// Returns the result of a call as our callers judge it: a received fault by its code whatever prefix
/// or SOAP version the reply uses, and a body that holds neither the answer nor a fault as a tag
/// mismatch. Also stores it as the context's error. Must run before the proxy's destroy().
int settleSoapResult(struct soap* soap, int result);

/// Returns the fault text of the last call, or null when the call left none.
const char* soapFaultText(struct soap* soap);

/// Returns the message for the user after a failed call; faultText may be null.
QString soapErrorText(const char* faultText, int error, const QString& context);
