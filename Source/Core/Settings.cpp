/*
 * Stores the user's settings in a per-user INI store through QSettings, and gives each getter a
 * built-in default that is returned while its key is absent. Every read and every write builds a
 * fresh QSettings over the same organisation and application names, so no store object is shared
 * between calls or threads. Detection, warning and report keys hold user choices, the endpoint
 * getters return service addresses that an `[endpoints]` entry may override, and the expected
 * firmware digests come from a fixed in-code list that the store never touches.
 */
#include "Settings.h"

#include <QSettings>
#include <QVariant>

namespace {

// These two names choose the INI file, so changing either points every getter at another file;
// earlier values would then seem lost and the defaults would come back.
const char kOrganisation[] = "Quarn";
const char kApplication[] = "Drevik";

// The caller converts the result; for example, a missing "detect/hash" yields the fallback false,
// and `toBool()` keeps it false.
QVariant readValue(const QString& key, const QVariant& fallback)
{
    const QSettings store(QSettings::IniFormat, QSettings::UserScope, kOrganisation, kApplication);
    return store.value(key, fallback);
}

// The store is saved when `store` goes out of scope at the end of this call.
void writeValue(const QString& key, const QVariant& value)
{
    QSettings store(QSettings::IniFormat, QSettings::UserScope, kOrganisation, kApplication);
    store.setValue(key, value);
}

} // namespace

bool settingDetectHash() { return readValue("detect/hash", false).toBool(); }
bool settingDetectWbTest() { return readValue("detect/wbtest", false).toBool(); }
bool settingWarnRescan() { return readValue("warn/rescan", true).toBool(); }
bool settingWarnWbTest() { return readValue("warn/wbtest", true).toBool(); }
bool settingWarnCheck() { return readValue("warn/check", true).toBool(); }
bool settingWarnLink() { return readValue("warn/link", true).toBool(); }
// `toInt()` gives 0 for text that is not a number, so a damaged entry reads the same as the
// default.
int settingReportType() { return readValue("report/type", 0).toInt(); }
int settingAppCheckFrequency() { return readValue("appCheckFrequency", 0).toInt(); }
// The `quint64` fallback keeps the variant 64-bit, so millisecond counts too large for 32 bits
// come back unchanged.
quint64 settingLastFirmwareCheck() { return readValue("lastFirmwareCheck", quint64(0)).toULongLong(); }
quint64 settingLastAppCheck() { return readValue("lastAppCheck", quint64(0)).toULongLong(); }

// One store object takes both keys, and a null pointer skips its key.
void setSettingsDetect(bool* hash, bool* wbtest)
{
    QSettings store(QSettings::IniFormat, QSettings::UserScope, kOrganisation, kApplication);
    if (hash)
        store.setValue("detect/hash", *hash);
    if (wbtest)
        store.setValue("detect/wbtest", *wbtest);
}

void setSettingsWarn(bool* rescan, bool* wbtest, bool* check, bool* link)
{
    QSettings store(QSettings::IniFormat, QSettings::UserScope, kOrganisation, kApplication);
    if (rescan)
        store.setValue("warn/rescan", *rescan);
    if (wbtest)
        store.setValue("warn/wbtest", *wbtest);
    if (check)
        store.setValue("warn/check", *check);
    if (link)
        store.setValue("warn/link", *link);
}

void setSettingReportType(int type) { writeValue("report/type", type); }
void setSettingAppCheckFrequency(int frequency) { writeValue("appCheckFrequency", frequency); }
void setSettingLastFirmwareCheck(quint64 time) { writeValue("lastFirmwareCheck", time); }
void setSettingLastAppCheck(quint64 time) { writeValue("lastAppCheck", time); }

// This fallback applies only while the key is missing; a value written under `endpoints/` in the
// INI file replaces it.
QString settingEndpointFirmwareService()
{
    return readValue("endpoints/firmwareService", "http://updates.quarn.example/services/soap.php").toString();
}

QString settingEndpointAppUpdateService()
{
    return readValue("endpoints/appUpdateService", "http://updates.quarn.example/downloads/app_check_update.php")
        .toString();
}

QString settingEndpointWebsite() { return readValue("endpoints/website", "http://www.quarn.example/").toString(); }

QString settingEndpointProductPage()
{
    return readValue("endpoints/productPage", "http://www.quarn.example/drevik/").toString();
}

QString settingEndpointSupportEmail() { return readValue("endpoints/supportEmail", "support@quarn.example").toString(); }
QString settingEndpointSalesEmail() { return readValue("endpoints/salesEmail", "sales@quarn.example").toString(); }

QString settingEndpointTunevaleDownload()
{
    return readValue("endpoints/tunevaleDownload",
                     "http://www.quarn.example/support/software-downloads/tunevale-software-download/")
        .toString();
}

// The function-local static is built once on the first call, and the returned reference stays
// valid for the rest of the program.
const QStringList& settingExpectedFirmwareDigests()
{
    static const QStringList digests = {"3c5f0a9e7b21d4c88e6f1a2b3d4c5e6f", "9a8b7c6d5e4f30211203f4e5d6c7b8a9",
                                        "0f1e2d3c4b5a69788796a5b4c3d2e1f0"};
    return digests;
}
