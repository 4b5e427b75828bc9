/*
 * Looks up the two service endpoints in the per-user INI settings, falling back to the built-in
 * addresses when the key is absent.
 */
#include "SoapEndpoints.h"

#include <QSettings>

const char kDefaultFirmwareServiceEndpoint[] = "http://updates.quarn.example/services/soap.php";
const char kDefaultAppUpdateServiceEndpoint[] = "http://updates.quarn.example/downloads/app_check_update.php";

namespace {

QString endpointSetting(const char* key, const char* fallback)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Quarn", "Drevik");
    // Only a missing key gives the fallback; a key stored empty comes back as an empty text.
    return settings.value(key, QString::fromLatin1(fallback)).toString();
}

} // namespace

QString firmwareServiceEndpoint()
{
    return endpointSetting("endpoints/firmwareService", kDefaultFirmwareServiceEndpoint);
}

QString appUpdateServiceEndpoint()
{
    return endpointSetting("endpoints/appUpdateService", kDefaultAppUpdateServiceEndpoint);
}
