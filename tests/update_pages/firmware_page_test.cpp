// The Firmware page against a firmware service on 127.0.0.1.
#include "WidgetFirmware.h"

#include "page_test_util.h"
#include "soap_test_util.h"

#include <DesktopRecorder.h>
#include <Device.h>
#include <DialogScript.h>
#include <FieldText.h>
#include <FirmwareSoap.h>
#include <Settings.h>
#include <WaitUntil.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <atomic>

namespace {

// Drives the Firmware page against a LoopbackHttp server that answers on kPath, covering what the
// page shows for each device, how it reads a preview answer or a fault, how it keeps to one worker
// at a time, and how it starts or offers Tunevale. SetUp points the firmware-service setting at
// that server and turns off the consent question. Each test refreshes a FirmwarePage with a Device
// from dock() before clicking, because the page reads its device only on refresh. The check helper
// routes a reply, clicks, and waits for firmwareSoap to become null again, which is how the page
// marks that nothing is in flight. The last test runs the Tunevale executable directly to pin down
// the record file that the launch tests poll.
const char kPath[] = "/services/soap.php";

/// The page with its members in reach of the tests.
struct FirmwarePage : WidgetFirmware {
    FirmwarePage() : WidgetFirmware(nullptr, nullptr) {}
    using WidgetFirmware::checkCount;
    using WidgetFirmware::firmwareSoap;
    using WidgetFirmware::tunevaleTarget;

    QString text(const char* label) const { return findChild<QLabel*>(label)->text(); }
    QPushButton* button(const char* name) const { return findChild<QPushButton*>(name); }
    // isHidden rather than isVisible: the page is never put on screen, so only an explicit hide
    // should count.
    bool shown(const char* name) const { return !findChild<QWidget*>(name)->isHidden(); }
    // A check is in flight exactly while the page holds a worker; the page clears the pointer when
    // it releases it.
    bool checking() const { return firmwareSoap != nullptr; }
};

// The defaults describe a device the page accepts and can check; each test overrides only the
// field it varies, in the order name, version, product id, chip.
Device dock(const char* name = "Dovra 3 (USB 3.0)", const char* version = "1.05.0001", int productId = 31,
            const char* chip = "936DS")
{
    Device device;
    setFieldText(device.dock.name, name);
    setFieldText(device.dock.firmwareVersion, version);
    setFieldText(device.dock.chipModel, chip);
    device.dock.productId = productId;
    return device;
}

class FirmwarePageTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        setSetting("endpoints/firmwareService", server.url(kPath));
        // With the consent question off, a click goes straight to the request; tests that need the
        // question turn it back on.
        setSetting("warn/check", false);
    }

    /// Answers the next check with `reply` and runs it to its end.
    void check(FirmwarePage& page, const std::string& reply)
    {
        // The route must be in place before the click starts the request.
        server.route(kPath, {"200 OK", reply, "text/xml; charset=utf-8"});
        page.button("buttonCheck")->click();
        // The click must create the worker at once; the hookup below uses the pointer straight
        // away.
        ASSERT_TRUE(page.checking());
        bool workerGone = false;
        // Connected while the worker still exists, so its deletion is caught even if it happens
        // during the wait.
        QObject::connect(page.firmwareSoap, &QObject::destroyed, [&] { workerGone = true; });
        ASSERT_TRUE(waitUntil([&] { return !page.checking(); }, "the end of the check", 30000));
        // The page's slot released the worker itself, after copying its answer.
        EXPECT_TRUE(workerGone);
    }

    // Each test gets a fresh server, box script and desktop recorder, so routes, answers and
    // records do not carry over.
    LoopbackHttp server;
    DialogScript script;
    DesktopRecorder desktop;
};

} // namespace

TEST_F(FirmwarePageTest, NoDeviceAndWriteBlockerShowOnlyAMessage)
{
    FirmwarePage page;
    EXPECT_FALSE(page.shown("frameFirmware"));
    // startsWith, because the message may continue past this first paragraph.
    EXPECT_TRUE(page.text("message").startsWith("<p>Connect a Quarn product to check for firmware updates.</p>"));
    EXPECT_EQ(page.text("title"), "Firmware");

    Device unit = dock();
    // The write-blocker flag alone turns an otherwise checkable dock into the no-updates message.
    unit.isUsbTamblet = true;
    page.refresh(&unit);
    EXPECT_FALSE(page.shown("frameFirmware"));
    EXPECT_EQ(page.text("message"), "<p>This device does not support firmware updates.</p>");
}

TEST_F(FirmwarePageTest, ShowsTheDeviceAndTheMatchingHint)
{
    // Shown for an empty name or version, as rich text so the gray italics render.
    const QString unavailable = "<font color='gray'><i>Unavailable</i></font>";
    // Each case varies one field of dock(). The default name "Dovra 3 (USB 3.0)" shows as "Dovra
    // 3", so "(1)" cleans to an empty name. An empty version gets its own hint. A product id of -1
    // or a chip of "945" keeps the ready hint but disables the button. Markup in a name is shown
    // as written.
    struct Case {
        Device device;
        const char* shownName;
        const char* status;
        bool enabled;
    } cases[] = {
        {dock(), "Dovra 3", "Click below to check for updates.", true},
        {dock("(1)"), "", "Could not determine product name. Try rescanning.", false},
        {dock("Dovra 3", ""), "Dovra 3", "Could not determine firmware version. Remove any attached drives and rescan.",
         false},
        {dock("Dovra 3", "1.05.0001", -1), "Dovra 3", "Click below to check for updates.", false},
        {dock("Dovra 3", "1.05.0001", 31, "945"), "Dovra 3", "Click below to check for updates.", false},
        {dock("<b>Dock</b> & Co"), "<b>Dock</b> & Co", "Click below to check for updates.", true},
    };
    // One page is refreshed for every case, so each refresh must fully replace what the previous
    // device left.
    FirmwarePage page;
    for (Case& c : cases) {
        page.refresh(&c.device);
        SCOPED_TRACE(c.shownName);
        EXPECT_TRUE(page.shown("frameFirmware"));
        EXPECT_TRUE(page.shown("groupCheck"));
        EXPECT_FALSE(page.shown("groupUpdate"));
        EXPECT_FALSE(page.shown("message"));
        EXPECT_EQ(page.text("device"), *c.shownName ? QString(c.shownName) : unavailable);
        // A real name is plain text so any markup in it stays literal; only the Unavailable
        // placeholder is rich text.
        EXPECT_EQ(page.findChild<QLabel*>("device")->textFormat(), *c.shownName ? Qt::PlainText : Qt::RichText);
        EXPECT_EQ(page.text("firmware"), fieldText(c.device.dock.firmwareVersion).isEmpty()
                                             ? unavailable
                                             : fieldText(c.device.dock.firmwareVersion));
        EXPECT_EQ(page.text("status"), c.status);
        EXPECT_EQ(page.button("buttonCheck")->isEnabled(), c.enabled);
    }
}

TEST_F(FirmwarePageTest, ShowsAnUpdateWithItsSizeAndTrimmedChangeLog)
{
    FirmwarePage page;
    Device device = dock();
    page.refresh(&device);
    // The reply's change log is wrapped in newlines and spaces that the page trims, while its
    // inner markup stays as text; its 1025 bytes must show as 2 KB, so a started kilobyte counts
    // as a whole one.
    check(page, firmwarePreviewReply("FW_1.06.0002.bin", "Release", 1025, "\n  Faster <b>copy</b>.  \n"));

    EXPECT_EQ(page.text("status"), "<html><p>The firmware has an update available.<br>The most recent firmware is "
                                   "<b>1.06.0002</b>.</p></html>");
    EXPECT_EQ(page.text("updateFirmware"), "1.06.0002");
    EXPECT_EQ(page.text("updateSize"), "2 KB");
    EXPECT_EQ(page.text("updateChangeLog"), "Faster <b>copy</b>.");
    EXPECT_EQ(page.findChild<QLabel*>("updateChangeLog")->textFormat(), Qt::PlainText);
    EXPECT_TRUE(page.shown("groupUpdate"));
    EXPECT_TRUE(page.button("buttonCheck")->isEnabled());
    EXPECT_TRUE(script.boxes.empty());

    // What the service was asked: the cleaned name, the catalog id, the chip code and the version.
    const std::string request = server.requestBodies().back();
    EXPECT_NE(request.find(">Dovra 3<"), std::string::npos) << request;
    EXPECT_NE(request.find(">31<"), std::string::npos) << request;
    EXPECT_NE(request.find(">16<"), std::string::npos) << request;
    EXPECT_NE(request.find(">1.05.0001<"), std::string::npos) << request;
    // The last-check time is stored once a request goes out; the rate-limit test below relies on
    // it staying unchanged when a check is refused.
    EXPECT_GT(settingLastFirmwareCheck(), 0u);
}

TEST_F(FirmwarePageTest, AnswersWithoutAnUpdate)
{
    // In the second case the version from F_10_0003.bin differs from f.10.0003 only in letter case
    // and still counts as up to date, and a blank change log becomes the no-information text. A
    // file name with no version is an error even with a Release flag.
    struct Case {
        const char* what;
        const char* deviceVersion;
        std::string reply;
        const char* status;
        const char* changeLog;
    } cases[] = {
        {"same version", "1.05.0001", firmwarePreviewReply("FW_1.05.0001.bin", "", 1024, "Notes"),
         "<b>Firmware is up to date.</b>", "Notes"},
        {"other case only", "f.10.0003", firmwarePreviewReply("F_10_0003.bin", "", 1024, "   "),
         "<b>Firmware is up to date.</b>", "No change log information available."},
        {"no version in the answer", "1.05.0001", firmwarePreviewReply("firmware.bin", "Release", 1024, "Notes"),
         "An unknown error occurred. Please try again.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh page per case, so no earlier answer's status or change log carries over.
        FirmwarePage page;
        Device device = dock("Dovra 3", c.deviceVersion);
        page.refresh(&device);
        check(page, c.reply);
        EXPECT_EQ(page.text("status"), c.status);
        EXPECT_FALSE(page.shown("groupUpdate"));
        EXPECT_TRUE(page.button("buttonCheck")->isEnabled());
        // The error case has no change log to check, since no preview was taken in.
        if (c.changeLog) {
            EXPECT_EQ(page.text("updateChangeLog"), c.changeLog);
        }
    }
}

TEST_F(FirmwarePageTest, AnOlderServiceVersionCountsAsAnUpdate)
{
    FirmwarePage page;
    Device device = dock();
    page.refresh(&device);
    // Any differing version is offered, not only a higher one: 1.04.0009 against the device's
    // 1.05.0001 still shows the update group.
    check(page, firmwarePreviewReply("FW_1.04.0009.bin", "", 10, ""));
    EXPECT_TRUE(page.shown("groupUpdate"));
    EXPECT_EQ(page.text("updateFirmware"), "1.04.0009");
}

TEST_F(FirmwarePageTest, AFailedCheckShowsTheIdlePageUnderItsErrorBox)
{
    // A NoFirmware fault shows its fault string unescaped, a Server fault is prefixed with the
    // call name and followed by a number in parentheses, and a size of 0 counts as no firmware.
    // The <b> in the first text stays literal because the box is plain text.
    struct Case {
        std::string reply;
        const char* text;
    } cases[] = {
        {soapFaultReply("SOAP-ENV:NoFirmware", "No firmware &amp; &lt;b&gt;luck"), "No firmware & <b>luck"},
        {soapFaultReply("SOAP-ENV:Server", "Busy"), "FirmwareSoap::getCurrentFirmwarePreview: Busy (2)"},
        {firmwarePreviewReply("FW_1.06.0002.bin", "", 0, ""), "Could not find find firmware for this device."},
    };
    for (const Case& c : cases) {
        FirmwarePage page;
        Device device = dock();
        page.refresh(&device);
        Qt::TextFormat format = Qt::AutoText;
        QString statusUnderBox;
        bool enabledUnderBox = false;
        // Runs while the box is open, reading the page underneath before pressing Ok to close it.
        script.act([&](QMessageBox& box) {
            format = box.textFormat();
            statusUnderBox = page.text("status");
            enabledUnderBox = page.button("buttonCheck")->isEnabled();
            box.button(QMessageBox::Ok)->click();
        });
        check(page, c.reply);
        EXPECT_EQ(format, Qt::PlainText);
        // Nothing is in flight once the box is up: the page already reads as before the check.
        EXPECT_EQ(statusUnderBox, "Click below to check for updates.");
        EXPECT_TRUE(enabledUnderBox);
        EXPECT_EQ(page.text("status"), "Click below to check for updates.");
        ASSERT_FALSE(script.boxes.empty());
        EXPECT_EQ(script.boxes.back().title, "Error");
        EXPECT_EQ(script.boxes.back().text, c.text);
        EXPECT_EQ(script.boxes.back().icon, QMessageBox::Critical);
        EXPECT_TRUE(page.button("buttonCheck")->isEnabled());
        EXPECT_FALSE(page.shown("groupUpdate"));
    }
    EXPECT_EQ(script.unanswered, 0);
}

TEST_F(FirmwarePageTest, ASecondClickOrARefreshDuringASlowAnswerStartsNoSecondCheck)
{
    FirmwarePage page;
    Device device = dock();
    page.refresh(&device);
    server.route(kPath, {"200 OK", firmwarePreviewReply("FW_1.06.0002.bin", "", 2048, "x"), "text/xml"});
    // hold keeps the reply back, so the check stays in flight while the test acts.
    server.hold();
    page.button("buttonCheck")->click();
    // Once the request is at the server, the worker surely exists and is waiting for its answer.
    ASSERT_TRUE(
        waitUntil([&] { return server.requestLines().size() == 1; }, "the check's request at the server", 30000));
    FirmwareSoap* first = page.firmwareSoap;

    // A refresh with the same device mid-check keeps the busy status and disabled button instead
    // of resetting the page.
    page.refresh(&device);
    EXPECT_EQ(page.text("status"), "Checking for updates...");
    EXPECT_FALSE(page.button("buttonCheck")->isEnabled());
    page.button("buttonCheck")->click();
    // Invoked by name to get past the disabled button; the slot must see the worker in flight and
    // start nothing.
    QMetaObject::invokeMethod(&page, "checkForUpdates");
    EXPECT_EQ(page.firmwareSoap, first);
    EXPECT_EQ(page.checkCount, 1);

    server.release();
    ASSERT_TRUE(waitUntil([&] { return !page.checking(); }, "the end of the check", 30000));
    // Still one request after release: neither later attempt reached the server.
    EXPECT_EQ(server.requestLines().size(), 1u);
    EXPECT_TRUE(page.shown("groupUpdate"));
    EXPECT_TRUE(script.boxes.empty());
}

TEST_F(FirmwarePageTest, AnAnswerForADeviceNoLongerShownIsDropped)
{
    // A late answer and a late fault must both be dropped.
    for (bool error : {false, true}) {
        SCOPED_TRACE(error ? "error" : "answer");
        FirmwarePage page;
        Device first = dock();
        Device second = dock("Isen FW", "2.00.0000", 23, "934");
        page.refresh(&first);
        server.route(kPath, {"200 OK",
                             error ? soapFaultReply("SOAP-ENV:Other", "late")
                                   : firmwarePreviewReply("FW_1.06.0002.bin", "", 2048, "x"),
                             "text/xml"});
        // The server is shared by both loop passes and its request list only grows, so the wait
        // compares against the count before this click.
        const size_t before = server.requestLines().size();
        server.hold();
        page.button("buttonCheck")->click();
        ASSERT_TRUE(waitUntil([&] { return server.requestLines().size() > before; },
                              "the check's request at the server", 30000));
        // Switching devices while the reply is held makes the coming answer belong to a device no
        // longer shown.
        page.refresh(&second);
        server.release();
        ASSERT_TRUE(waitUntil([&] { return !page.checking(); }, "the end of the late check", 30000));
        EXPECT_FALSE(page.shown("groupUpdate"));
        EXPECT_EQ(page.text("device"), "Isen FW");
        EXPECT_EQ(page.text("status"), "Click below to check for updates.");
        EXPECT_TRUE(page.button("buttonCheck")->isEnabled());
        EXPECT_TRUE(script.boxes.empty());
    }
}

TEST_F(FirmwarePageTest, SlotsActOnlyOnTheWorkerOfTheCheckInFlight)
{
    FirmwarePage page;
    Device device = dock();
    page.refresh(&device);
    // Called directly there is no sender; from another worker the sender is not ours.
    QMetaObject::invokeMethod(&page, "updateFound");
    QMetaObject::invokeMethod(&page, "error", Q_ARG(QString, "stray"));
    // A worker the page never created, wired to the same slots; its signals arrive but are ignored
    // because the sender is not the page's own worker.
    FirmwareSoap stray;
    QObject::connect(&stray, &FirmwareSoap::previewRetrieved, &page, &WidgetFirmware::updateFound);
    QObject::connect(&stray, &FirmwareSoap::error, &page, &WidgetFirmware::error);
    emit stray.previewRetrieved();
    emit stray.error("stray");
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_FALSE(page.shown("groupUpdate"));
    EXPECT_EQ(page.text("status"), "Click below to check for updates.");
}

TEST_F(FirmwarePageTest, APageGoneDuringACheckStillReleasesItsWorker)
{
    server.route(kPath, {"200 OK", firmwarePreviewReply("FW_1.06.0002.bin", "", 2048, "x"), "text/xml"});
    server.hold();
    // On the heap so it can be deleted in the middle of its check.
    auto* page = new FirmwarePage;
    Device device = dock();
    page->refresh(&device);
    page->button("buttonCheck")->click();
    ASSERT_TRUE(waitUntil([&] { return !server.requestLines().empty(); }, "the check's request at the server", 30000));
    std::atomic<bool> workerGone{false};
    QObject::connect(page->firmwareSoap, &QObject::destroyed, [&] { workerGone = true; });
    delete page;
    // Deleting the page leaves the worker alive while its request is outstanding.
    EXPECT_FALSE(workerGone);
    server.release();
    // When the reply finally arrives, the worker is released with no page left to act on, and no
    // box is raised.
    EXPECT_TRUE(waitUntil([&] { return workerGone.load(); }, "the release of the gone page's worker", 30000));
    EXPECT_TRUE(script.boxes.empty());
}

TEST_F(FirmwarePageTest, ChecksAreRefusedOrDeclinedBeforeAnythingIsSent)
{
    FirmwarePage page;
    Device device = dock();
    page.refresh(&device);
    check(page, firmwarePreviewReply("FW_1.06.0002.bin", "", 2048, "x"));
    ASSERT_TRUE(page.shown("groupUpdate"));

    // The sixth check within a minute of the fifth.
    page.checkCount = 5;
    const quint64 last = settingLastFirmwareCheck();
    script.press(QMessageBox::Ok);
    page.button("buttonCheck")->click();
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].title, "Too many requests");
    // The wait in seconds depends on timing, so only the text around it is checked.
    EXPECT_TRUE(script.boxes[0].text.startsWith("Please wait "));
    EXPECT_TRUE(script.boxes[0].text.endsWith(" seconds before checking for updates."));
    EXPECT_EQ(script.boxes[0].icon, QMessageBox::Warning);
    EXPECT_FALSE(page.checking());
    // A refused check records no new check time.
    EXPECT_EQ(settingLastFirmwareCheck(), last);
    // The refresh came first: the earlier answer is gone from view.
    EXPECT_FALSE(page.shown("groupUpdate"));
    EXPECT_EQ(page.text("status"), "Click below to check for updates.");

    // Declined at the question.
    page.checkCount = 0;
    // With the question back on, answering No stops before the counter or the server is touched.
    setSetting("warn/check", true);
    script.press(QMessageBox::No);
    page.button("buttonCheck")->click();
    ASSERT_EQ(script.boxes.size(), 2u);
    EXPECT_EQ(script.boxes[1].title, "Check for firmware updates?");
    EXPECT_EQ(script.boxes[1].text, "Checking for firmware updates requires connecting to Quarn's servers. Would you "
                                     "like to continue?");
    // Yes is the default button, so pressing Enter agrees.
    EXPECT_EQ(script.boxes[1].defaultButton, "&Yes");
    EXPECT_FALSE(page.checking());
    EXPECT_EQ(page.checkCount, 0);
    // Still only the request from the first check.
    EXPECT_EQ(server.requestLines().size(), 1u);

    // A check started anyway without the product's data.
    Device nameless = dock("");
    page.refresh(&nameless);
    script.press(QMessageBox::Ok);
    QMetaObject::invokeMethod(&page, "checkForUpdates");
    ASSERT_EQ(script.boxes.size(), 3u);
    EXPECT_EQ(script.boxes[2].title, "Can't check for updates");
    EXPECT_EQ(script.boxes[2].text, "Missing info");
    EXPECT_EQ(script.unanswered, 0);
}

TEST_F(FirmwarePageTest, TunevaleFoundThroughTheRegistryIsStartedDetached)
{
    const QString tool = QCoreApplication::applicationDirPath() + "/Tunevale";
    const QString record = workDir.filePath("tunevale.txt");
    qputenv("TUNEVALE_RECORD", record.toUtf8());
    // The App Paths entry for Tunevale.exe points at the built tool; the page stores that path in
    // quotes as its target.
    setRegistry({{"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Tunevale.exe",
                  tool.toStdString()}});
    FirmwarePage page;
    Device device = dock();
    page.refresh(&device);
    check(page, firmwarePreviewReply("FW_1.06.0002.bin", "", 2048, "x"));
    EXPECT_EQ(page.button("buttonTunevale")->text(), "Launch Tunevale");
    EXPECT_EQ(page.text("updateMessage"), "Launch Quarn Tunevale for Windows to update firmware.");
    EXPECT_EQ(page.tunevaleTarget, "\"" + tool + "\"");

    page.button("buttonTunevale")->click();
    QFile file(record);
    ASSERT_TRUE(waitUntil([&] { return file.exists() && file.size() > 0; }, "Tunevale's record of its start", 30000));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The record's content comes from the started process itself, proving it really ran.
    EXPECT_TRUE(file.readAll().startsWith("started pid "));
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_TRUE(desktop.urls.empty());
    qunsetenv("TUNEVALE_RECORD");
}

TEST_F(FirmwarePageTest, ATunevaleThatCannotStartSaysSo)
{
    // The registry names a path under a folder that does not exist, so the launch must fail.
    setRegistry({{"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Tunevale.exe",
                  workDir.filePath("missing/Tunevale").toStdString()}});
    FirmwarePage page;
    Device device = dock();
    page.refresh(&device);
    check(page, firmwarePreviewReply("FW_1.06.0002.bin", "", 2048, "x"));
    script.press(QMessageBox::Ok);
    page.button("buttonTunevale")->click();
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].title, "Could not open Tunevale");
    EXPECT_EQ(script.boxes[0].text, "Drevik failed to launch the Quarn Tunevale app. Try starting Tunevale manually.");
}

TEST_F(FirmwarePageTest, WithoutTunevaleTheDownloadPageOpensAfterTheQuestion)
{
    // Set explicitly so the opened URL can be compared exactly.
    setSetting("endpoints/tunevaleDownload", "http://www.quarn.example/support/software-downloads/"
                                             "tunevale-software-download/");
    FirmwarePage page;
    Device device = dock();
    page.refresh(&device);
    check(page, firmwarePreviewReply("FW_1.06.0002.bin", "", 2048, "x"));
    EXPECT_EQ(page.button("buttonTunevale")->text(), "Download Tunevale");
    EXPECT_EQ(page.text("updateMessage"), "Quarn Tunevale for Windows is needed to update your device's firmware. "
                                          "Click below to download the app from Quarn's website.");

    // Declining the External Link question opens nothing.
    script.press(QMessageBox::No);
    page.button("buttonTunevale")->click();
    EXPECT_TRUE(desktop.urls.empty());

    script.press(QMessageBox::Yes);
    page.button("buttonTunevale")->click();
    ASSERT_EQ(desktop.urls.size(), 1u);
    EXPECT_EQ(desktop.urls[0].toString(),
              "http://www.quarn.example/support/software-downloads/tunevale-software-download/");
    ASSERT_EQ(script.boxes.size(), 2u);
    EXPECT_EQ(script.boxes[1].title, "External Link");
    EXPECT_EQ(script.boxes[1].text, "This will open the link in your default web browser. Would you like to continue?");

    // Without the question, and with a desktop that cannot open it.
    setSetting("warn/link", false);
    // With succeed false the recorder reports that the URL could not be opened but still records
    // the attempt, hence two URLs below.
    desktop.succeed = false;
    script.press(QMessageBox::Ok);
    page.button("buttonTunevale")->click();
    ASSERT_EQ(script.boxes.size(), 3u);
    EXPECT_EQ(script.boxes[2].title, "Could not open link");
    EXPECT_EQ(script.boxes[2].text,
              "Drevik failed to open the link. Go to http://www.quarn.example/ to download the Tunevale app.");
    EXPECT_EQ(desktop.urls.size(), 2u);
}

TEST(FirmwarePageFolders, TheToolsTwoDefaultFoldersMappedToLinux)
{
    const QStringList folders = WidgetFirmware::tunevaleFolders();
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0], "/opt/quarn/Tunevale");
    // The second folder is the sibling of the program's folder, cleaned so the ".." is resolved.
    EXPECT_EQ(folders[1], QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../Tunevale"));
}

// The stand-in itself, whose record the tests above read.
TEST(TunevaleStandIn, RecordsEachStartWhereItIsToldOrEndsWithOne)
{
    // A private folder holds both record targets and a tmp folder used as TMPDIR, so no case
    // writes to the real temporary folder.
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    ASSERT_TRUE(QDir(work.path()).mkdir("tmp"));
    const QString tool = QCoreApplication::applicationDirPath() + "/Tunevale";
    const QString told = work.filePath("told.txt");
    // Where the tool writes when TUNEVALE_RECORD is empty or unset: Tunevale-started.txt in
    // TMPDIR.
    const QString fallback = work.filePath("tmp/Tunevale-started.txt");
    // A writable path gets the line with each argument in brackets, so --device and "a b" give "
    // [--device] [a b]". An empty or unset variable falls back to TMPDIR. A folder that is not
    // there, or /dev/full that refuses every write, ends the tool with exit code 1 and no file.
    struct Case {
        const char* name;
        bool setRecord;
        QString record;  // TUNEVALE_RECORD when set
        QStringList arguments;
        int exitCode;
        QString written;  // the file that receives the line; empty: none
        QString line;     // after "started pid N"
    } const cases[] = {
        {"the file told", true, told, {"--device", "a b"}, 0, told, " [--device] [a b]"},
        {"empty: the temporary folder", true, "", {"x"}, 0, fallback, " [x]"},
        {"unset: the temporary folder", false, "", {}, 0, fallback, ""},
        {"a folder that is not there", true, work.filePath("missing/told.txt"), {}, 1, "", ""},
        {"a file that cannot take the line", true, "/dev/full", {}, 1, "", ""},
    };
    for (const Case& c : cases) {
        // Both files are removed first so each case sees only its own output.
        QFile::remove(told);
        QFile::remove(fallback);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", work.filePath("tmp"));
        // Removed from the inherited environment so the unset case is truly unset.
        env.remove("TUNEVALE_RECORD");
        if (c.setRecord)
            env.insert("TUNEVALE_RECORD", c.record);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(tool, c.arguments);
        ASSERT_TRUE(process.waitForStarted()) << c.name;
        // The pid is read while the process runs, to match against the recorded line.
        const qint64 pid = process.processId();
        ASSERT_TRUE(process.waitForFinished(30000)) << c.name;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(process.exitCode(), c.exitCode) << c.name;
        // Each case checks both paths: the one named in written must hold exactly the expected
        // line, and the other must not exist.
        for (const QString& file : {told, fallback}) {
            QFile record(file);
            if (file != c.written) {
                EXPECT_FALSE(record.exists()) << c.name << ' ' << file.toStdString();
                continue;
            }
            ASSERT_TRUE(record.open(QIODevice::ReadOnly)) << c.name;
            EXPECT_EQ(QString::fromUtf8(record.readAll()), QString("started pid %1%2\n").arg(pid).arg(c.line)) << c.name;
        }
    }
}
