/*
 * Runs the firmware and app update clients against a live SOAP peer started for each test, once
 * with the peer writing unqualified part and member names and once with them qualified. Each test
 * sends a call and uses a SignalRecorder to check which signals the client emitted. It then
 * compares every field the client stored with the values the peer sends back. The peer echoes the
 * firmware call's arguments, joined by bars, into the description, so the tests also see what the
 * client sent.
 */
#include "AppUpdateSoap.h"
#include "FirmwareSoap.h"

#include "soap_test_util.h"

#include <gtest/gtest.h>

namespace {

/// One of the services, served by a real SOAP stack on 127.0.0.1 for as long as this object lives;
/// its parts and members unqualified, or qualified with a prefix as the stack writes them by default.
class SpyneService : public SpynePeer {
public:
    // Any form other than "qualified" starts the peer with the service name alone; "qualified" is
    // passed on as a second argument.
    SpyneService(const char* service, const char* form)
        : SpynePeer(SPYNE_SERVICES, std::string(form) == "qualified" ? QStringList{service, form} : QStringList{service})
    {
    }
};

class SpynePeerTest : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(SpynePeer, SpynePeerTest, ::testing::Values("unqualified", "qualified"));

TEST_P(SpynePeerTest, FirmwareServiceAnswersBothOperations)
{
    SpyneService service("firmware", GetParam());
    // Without a running peer every call below could only fail, so the test stops here instead of
    // reporting each field.
    ASSERT_TRUE(service.running());
    FirmwareSoap soap;
    soap.setEndpoint(service.url("/services/soap.php"));
    SignalRecorder recorder(&soap);

    soap.getCurrentFirmwarePreview("Dock ü™", 31, 2, "1.05.0001");
    ASSERT_EQ(recorder.emitted(), "previewRetrieved");
    FirmwarePreviewInfo preview = soap.previewInfo();
    EXPECT_EQ(preview.description, "Dock ü™|31|2|1.05.0001");
    EXPECT_EQ(preview.version, "2.04.0117");
    EXPECT_EQ(preview.size, 65536);
    EXPECT_EQ(preview.date, 20240315);
    EXPECT_EQ(preview.changeLog, "ü – 日 é");

    // With the fourth argument left out, the echoed description ends in an empty field:
    // "Dock|7|0|".
    soap.getCurrentFirmwarePreview("Dock", 7, 0);
    EXPECT_EQ(soap.previewInfo().description, "Dock|7|0|");

    soap.getCurrentFirmware("Dock", 31, 2);
    // The recorder keeps every signal since it was attached, so two preview calls and the full
    // call read as three names joined by " + ".
    EXPECT_EQ(recorder.emitted(), "previewRetrieved + previewRetrieved + firmwareRetrieved");
    FirmwareInfo full = soap.firmwareInfo();
    EXPECT_EQ(full.description, "Dock|31|2|");
    EXPECT_EQ(full.filename, "fw_2_04_0117.bin");
    EXPECT_EQ(full.version, "2_04_0117");
    EXPECT_EQ(full.hash, "0f1e2d3c");
    EXPECT_EQ(full.data, "QUJD");
    EXPECT_EQ(full.size, 3);
    EXPECT_EQ(full.config.manufacturer, "Quarn");
    EXPECT_EQ(full.config.usbVendorId, "00D7");
}

TEST_P(SpynePeerTest, AppUpdateServiceAnswersTheCheck)
{
    SpyneService service("appupdate", GetParam());
    ASSERT_TRUE(service.running());
    AppUpdateSoap soap;
    soap.setEndpoint(service.url("/downloads/app_check_update.php"));
    SignalRecorder recorder(&soap);

    soap.checkForUpdates();
    ASSERT_EQ(recorder.emitted(), "finished");
    const app::AppUpdateInfo info = soap.appUpdateInfo();
    EXPECT_EQ(info.versionIndex, 30);
    const app::ReleaseDetails& a = info.currentApp;
    EXPECT_TRUE(a.available);
    EXPECT_EQ(a.fileName, "Drevik3-3.1.0.0.deb");
    EXPECT_EQ(a.fileSize, 123456);
    EXPECT_EQ(a.fileType, "installer");
    EXPECT_EQ(a.fileMd5Hash, "9a8b7c6d5e4f30211203f4e5d6c7b8a9");
    EXPECT_EQ(a.description, "asked by 667 for 3.0.0.4");
    EXPECT_EQ(a.versionString, "3.1.0.0");
    EXPECT_EQ(a.versionIndex, 31);
    EXPECT_EQ(a.url, "http://127.0.0.1/Drevik3-3.1.0.0.deb");
    EXPECT_EQ(a.uploadTimestamp, 1700000000);
    EXPECT_EQ(QString::fromStdString(a.changeLog), "ü – 日 é");
    EXPECT_FALSE(info.currentUserManual.available);
    EXPECT_TRUE(info.currentUserManual.url.empty());
}

} // namespace
