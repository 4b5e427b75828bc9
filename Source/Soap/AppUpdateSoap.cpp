/*
 * Asks the app-update service for the current release, with a fresh proxy for each call, and keeps
 * the answer in m_info. checkForUpdates clears the stored answer and runs the call inside a
 * SoapExchange, which checks the reply against kAppUpdateReply. It emits finished() only when the
 * current app is marked available and has a URL. Every other outcome clears the answer and emits
 * error().
 */
#include "AppUpdateSoap.h"

#include "Settings.h"
#include "SoapFrame.h"

#include "appAppUpdateProxy.h"

namespace {

/// The program's identifier at the app-update service.
constexpr int kAppId = 667;
/// The running program's version, as the service knows it.
const char kAppVersion[] = DREVIK_APP_VERSION;

// Emitted when the exchange succeeded but offered no app that can be downloaded.
const char kUpdateCheckFailed[] = "Update check failed.";

// The app-update module's records and types, for the reading rules the runtime leaves out.
const SoapRecordShape kReleaseDetails{"ReleaseDetails",
                                      {{"available", nullptr},
                                       {"fileName", nullptr},
                                       {"fileSize", nullptr},
                                       {"fileType", nullptr},
                                       {"fileMd5Hash", nullptr},
                                       {"description", nullptr},
                                       {"versionString", nullptr},
                                       {"versionIndex", nullptr},
                                       {"url", nullptr},
                                       {"uploadTimestamp", nullptr},
                                       {"changeLog", nullptr}}};
// Fields pointing to kReleaseDetails are nested release records; those with null hold no record of
// their own.
const SoapRecordShape kAppUpdateInfo{
    "AppUpdateInfo",
    {{"versionIndex", nullptr}, {"currentApp", &kReleaseDetails}, {"currentUserManual", &kReleaseDetails}}};
const SoapReplyShape kAppUpdateReply{"response",
                                     &kAppUpdateInfo,
                                     {"xsd:byte", "xsd:int", "xsd:boolean", "xsd:QName", "xsd:string", "ReleaseDetails",
                                      "AppUpdateInfo", "ns1:GetAppUpdateInfo", "ns1:GetAppUpdateInfoResponse",
                                      "ns1:GetCurrentRelease", "ns1:GetCurrentReleaseResponse", "ns1:GetVersionIndex",
                                      "ns1:GetVersionIndexResponse"},
                                     "ns1",
                                     "urn:AppUpdate"};

} // namespace

AppUpdateSoap::AppUpdateSoap()
    : m_endpoint(settingEndpointAppUpdateService())
{
}

app::AppUpdateInfo AppUpdateSoap::appUpdateInfo() const
{
    return m_info;
}

void AppUpdateSoap::clearInfo()
{
    m_info = app::AppUpdateInfo();
}

QString AppUpdateSoap::endpoint() const
{
    return m_endpoint;
}

void AppUpdateSoap::setEndpoint(const QString& endpoint)
{
    m_endpoint = endpoint;
}

QString AppUpdateSoap::soapErrorMessage(app::AppUpdateProxy& proxy, const QString& context)
{
    return soapErrorText(soapFaultText(proxy.soap), proxy.soap->error, context);
}

void AppUpdateSoap::checkForUpdates()
{
    clearInfo();

    app::AppUpdateProxy proxy;
    // The UTF-8 bytes are kept in a local so that the pointer handed to the proxy stays valid
    // during the call.
    const QByteArray endpoint = m_endpoint.toUtf8();
    prepareSoapProxy(proxy, endpoint);

    SoapExchange exchange(proxy.soap);
    int result = proxy.GetAppUpdateInfo(kAppId, kAppVersion, m_info);
    // If the reply needed only its name prefixes cut, the lambda reads the amended reply into
    // m_info once more.
    result = exchange.finish(result, kAppUpdateReply, [&] { return proxy.recv_GetAppUpdateInfo(m_info); });
    if (result != SOAP_OK) {
        // A reply refused after the runtime had read it leaves no answer behind either.
        clearInfo();
        // The message reads the context's fault text, so it is built before destroy().
        emit error(soapErrorMessage(proxy, "AppUpdateSoap::checkForUpdates"));
        proxy.destroy();
        return;
    }
    proxy.destroy();

    // A release without the available flag or without a URL leaves nothing to download.
    if (m_info.currentApp.available && !m_info.currentApp.url.empty()) {
        emit finished();
        return;
    }
    clearInfo();
    emit error(kUpdateCheckFailed);
}
