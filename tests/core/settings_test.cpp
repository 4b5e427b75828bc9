// The user's settings, kept in an INI file under a temporary directory.
#include "Settings.h"

#include "qt_print.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh temporary directory, and both INI scopes are redirected into it. Settings
// objects created during the test then read and write there, and the directory is deleted when the
// fixture is destroyed.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp returns void, so a failing ASSERT here stops the test before any settings call can
        // touch a bad path.
        ASSERT_TRUE(dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path() + "/user");
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, dir.path() + "/system");
    }

    // The file that QSettings maps the organization and application names to under the redirected
    // user path. TheStoreIsTheUsersIniFileOfQuarnDrevik checks this mapping.
    QString iniPath() const { return dir.path() + "/user/Quarn/Drevik.ini"; }

    /// "section/key" of every key in the file, [General] keys without a section.
    QSet<QString> keysInFile() const
    {
        QFile file(iniPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << qPrintable(iniPath());
        // gtest's ASSERT_* can only be used in functions returning void, so a failed open is
        // reported with EXPECT_TRUE above. Reading then simply yields no keys.
        QSet<QString> keys;
        QString section;
        for (const QString& raw : QString::fromUtf8(file.readAll()).split('\n')) {
            const QString line = raw.trimmed();
            // "[detect]" becomes the section "detect". Keys that QSettings writes at the top level
            // land under [General], so they are reported without a prefix.
            if (line.startsWith('[')) {
                section = line.mid(1, line.size() - 2);
            } else if (line.contains('=')) {
                // Only the text before the first '=' is the key. Blank lines and lines without '='
                // are skipped.
                const QString key = line.section('=', 0, 0);
                keys.insert(section == "General" ? key : section + '/' + key);
            }
        }
        return keys;
    }

    QString fileText() const
    {
        QFile file(iniPath());
        // A missing file gives an empty text, so contains() checks fail instead of erroring.
        return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Created when the fixture is constructed, so the path is ready before SetUp checks it.
    QTemporaryDir dir;
};

TEST_F(SettingsTest, AFreshUserReadsTheDefaults)
{
    EXPECT_FALSE(settingDetectHash());
    EXPECT_FALSE(settingDetectWbTest());
    EXPECT_TRUE(settingWarnRescan());
    EXPECT_TRUE(settingWarnWbTest());
    EXPECT_TRUE(settingWarnCheck());
    EXPECT_TRUE(settingWarnLink());
    EXPECT_EQ(settingReportType(), 0);
    EXPECT_EQ(settingAppCheckFrequency(), 0);
    EXPECT_EQ(settingLastFirmwareCheck(), 0u);
    EXPECT_EQ(settingLastAppCheck(), 0u);
    // Only getters ran, so the file must still be absent, which shows defaults come without
    // writing.
    EXPECT_FALSE(QFile::exists(iniPath())) << "reading creates no file";
}

TEST_F(SettingsTest, TheStoreIsTheUsersIniFileOfQuarnDrevik)
{
    const QSettings store(QSettings::IniFormat, QSettings::UserScope, "Quarn", "Drevik");
    EXPECT_EQ(store.fileName(), iniPath());
}

// The group setters take one pointer per key. A null pointer leaves that key's stored value alone,
// and a call with all pointers null changes nothing.
TEST_F(SettingsTest, GroupSettersWriteOnlyTheKeysOfNonNullPointers)
{
    bool on = true;
    bool off = false;
    setSettingsDetect(&on, nullptr);
    EXPECT_TRUE(settingDetectHash());
    EXPECT_FALSE(settingDetectWbTest());
    setSettingsDetect(nullptr, &on);
    EXPECT_TRUE(settingDetectHash()) << "a null hash pointer leaves detect/hash";
    EXPECT_TRUE(settingDetectWbTest());

    setSettingsWarn(&off, &off, &off, &off);
    bool check = true;
    // Only warn/check changes. The other three keep the false written just before.
    setSettingsWarn(nullptr, nullptr, &check, nullptr);
    EXPECT_FALSE(settingWarnRescan());
    EXPECT_FALSE(settingWarnWbTest());
    EXPECT_TRUE(settingWarnCheck());
    EXPECT_FALSE(settingWarnLink());

    setSettingsWarn(nullptr, nullptr, nullptr, nullptr);
    setSettingsDetect(nullptr, nullptr);
    EXPECT_TRUE(settingDetectHash());
    EXPECT_TRUE(settingWarnCheck());
    EXPECT_FALSE(settingWarnLink());
}

TEST_F(SettingsTest, NumbersRoundTrip)
{
    setSettingReportType(1);
    setSettingAppCheckFrequency(3);
    EXPECT_EQ(settingReportType(), 1);
    EXPECT_EQ(settingAppCheckFrequency(), 3);
}

TEST_F(SettingsTest, TimesBeyond32BitsRoundTrip)
{
    // 5000000000 exceeds 2^32 (4294967296), and 1700000000123 is larger still. A 32-bit store
    // anywhere on the way would lose them.
    const quint64 firmwareTime = 5000000000ull;
    const quint64 appTime = 1700000000123ull;
    setSettingLastFirmwareCheck(firmwareTime);
    setSettingLastAppCheck(appTime);
    EXPECT_EQ(settingLastFirmwareCheck(), firmwareTime);
    EXPECT_EQ(settingLastAppCheck(), appTime);
    // Pins the stored form as a plain decimal under its key, not a truncated or otherwise encoded
    // value.
    EXPECT_TRUE(fileText().contains("lastFirmwareCheck=5000000000\n")) << qPrintable(fileText());
}

TEST_F(SettingsTest, TheFileHoldsTheSectionsAndKeysOfTheProgram)
{
    bool on = true;
    setSettingsDetect(&on, &on);
    setSettingsWarn(&on, &on, &on, &on);
    setSettingReportType(1);
    setSettingAppCheckFrequency(2);
    setSettingLastFirmwareCheck(1);
    setSettingLastAppCheck(2);

    // The exact set of keys means a renamed or extra key also fails. appCheckFrequency and the two
    // last-check keys sit at the top level, the rest in named sections.
    const QSet<QString> expected = {"detect/hash", "detect/wbtest", "warn/rescan", "warn/wbtest", "warn/check",
                                    "warn/link",   "report/type",   "appCheckFrequency", "lastFirmwareCheck",
                                    "lastAppCheck"};
    EXPECT_EQ(keysInFile(), expected);
    const QString text = fileText();
    for (const char* section : {"[General]", "[detect]", "[report]", "[warn]"})
        EXPECT_TRUE(text.contains(QString(section) + '\n')) << section;
    // A bool is stored as the text "true" and a number as its decimal digits.
    EXPECT_TRUE(text.contains("hash=true\n"));
    EXPECT_TRUE(text.contains("type=1\n"));
}

TEST_F(SettingsTest, EachCallSeesAValueWrittenByAnotherSettingsObject)
{
    EXPECT_TRUE(settingWarnRescan());
    {
        // The block ends before the next read, so `other` is destroyed and its change reaches the
        // file first. The getter must pick it up, not a value cached by an earlier settings
        // object.
        QSettings other(QSettings::IniFormat, QSettings::UserScope, "Quarn", "Drevik");
        other.setValue("warn/rescan", false);
    }
    EXPECT_FALSE(settingWarnRescan());
}

TEST_F(SettingsTest, EndpointsHaveTheirDefaults)
{
    const struct {
        // Each case pairs a getter with the value expected when the file has no [endpoints]
        // section.
        QString (*getter)();
        const char* expected;
    } cases[] = {
        {settingEndpointFirmwareService, "http://updates.quarn.example/services/soap.php"},
        {settingEndpointAppUpdateService, "http://updates.quarn.example/downloads/app_check_update.php"},
        {settingEndpointWebsite, "http://www.quarn.example/"},
        {settingEndpointProductPage, "http://www.quarn.example/drevik/"},
        {settingEndpointSupportEmail, "support@quarn.example"},
        {settingEndpointSalesEmail, "sales@quarn.example"},
        {settingEndpointTunevaleDownload,
         "http://www.quarn.example/support/software-downloads/tunevale-software-download/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.getter(), QString(c.expected));
}

TEST_F(SettingsTest, EndpointsAreReadFromTheirSectionOfTheSameFile)
{
    // The temporary directory is empty, so the folder that holds the INI file must exist before
    // the file can be written.
    QDir().mkpath(dir.path() + "/user/Quarn");
    QFile file(iniPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
    // Hand-written content, including a [warn] key. This shows endpoints and ordinary settings
    // come from the same file.
    file.write("[warn]\nrescan=false\n\n"
               "[endpoints]\n"
               "firmwareService=http://127.0.0.1:8081/services/soap.php\n"
               "appUpdateService=http://127.0.0.1:8082/downloads/app_check_update.php\n"
               "website=http://127.0.0.1/\n"
               "productPage=http://127.0.0.1/drevik/\n"
               "supportEmail=help@127.0.0.1\n"
               "salesEmail=buy@127.0.0.1\n"
               "tunevaleDownload=http://127.0.0.1/tunevale/\n");
    // Closing flushes the write before any getter opens the file.
    file.close();

    EXPECT_FALSE(settingWarnRescan());
    EXPECT_EQ(settingEndpointFirmwareService(), "http://127.0.0.1:8081/services/soap.php");
    EXPECT_EQ(settingEndpointAppUpdateService(), "http://127.0.0.1:8082/downloads/app_check_update.php");
    EXPECT_EQ(settingEndpointWebsite(), "http://127.0.0.1/");
    EXPECT_EQ(settingEndpointProductPage(), "http://127.0.0.1/drevik/");
    EXPECT_EQ(settingEndpointSupportEmail(), "help@127.0.0.1");
    EXPECT_EQ(settingEndpointSalesEmail(), "buy@127.0.0.1");
    EXPECT_EQ(settingEndpointTunevaleDownload(), "http://127.0.0.1/tunevale/");
}

} // namespace
