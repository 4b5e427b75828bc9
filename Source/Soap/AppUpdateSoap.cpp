#include "AppUpdateSoap.h"

#include "Settings.h"
#include "SoapFrame.h"

#include "appAppUpdateProxy.h"

namespace {

/// The program's identifier at the app-update service.
constexpr int kAppId = 667;
/// The running program's version, as the service knows it.
const char kAppVersion[] = DREVIK_APP_VERSION;

const char kUpdateCheckFailed[] = "Update check failed.";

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
    const QByteArray endpoint = m_endpoint.toUtf8();
    prepareSoapProxy(proxy, endpoint);

    int result = proxy.GetAppUpdateInfo(kAppId, kAppVersion, m_info);
    result = settleSoapResult(proxy.soap, result);
    if (result != SOAP_OK) {
        emit error(soapErrorMessage(proxy, "AppUpdateSoap::checkForUpdates"));
        proxy.destroy();
        return;
    }
    proxy.destroy();

    if (m_info.currentApp.available && !m_info.currentApp.url.empty()) {
        emit finished();
        return;
    }
    clearInfo();
    emit error(kUpdateCheckFailed);
}
