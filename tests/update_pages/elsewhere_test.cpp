// Built into a folder of its own: no download manager and no supported-products page beside it, and a
// Tunevale in the program's "..\Tunevale" folder.
#include "WidgetAbout.h"
#include "WidgetFirmware.h"
#include "WindowUpdate.h"

#include "page_test_util.h"

#include <DesktopRecorder.h>
#include <Device.h>
#include <DialogScript.h>
#include <FieldText.h>
#include <WaitUntil.h>

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>

namespace {

// Runs a download, a product-list link and a Tunevale launch with nothing installed beside the
// test program, and checks that each absence becomes a named outcome rather than a silent one. The
// fixture's DialogScript holds the answers to message boxes, queued before the click that raises
// them and recorded as boxes for later checks. The DesktopRecorder collects every folder or URL
// the pages try to open. Slow work is awaited with waitUntil on a visible state, and the Tunevale
// launch is seen through the file named in TUNEVALE_RECORD.
class ElsewhereTest : public PageTest {
protected:
    DialogScript script;
    DesktopRecorder desktop;
};

} // namespace

TEST_F(ElsewhereTest, AMissingDownloadManagerIsADownloadFailure)
{
    // The premise of the test: with the manager present the click would start it, and the failure
    // path below would never run.
    ASSERT_FALSE(QFile::exists(QCoreApplication::applicationDirPath() + "/QuarnDownloadManager.exe"));
    app::AppUpdateInfo info;
    info.currentApp.available = true;
    info.currentApp.fileName = "Drevik.deb";
    info.currentApp.url = "http://127.0.0.1:9/Drevik.deb";
    WindowUpdate window(info);
    const QString savePath = workDir.filePath("Drevik.deb");
    // The save dialog gets savePath and the one expected box gets Ok; both are queued before the
    // click because the boxes open during it.
    script.file(savePath).press(QMessageBox::Ok);
    window.findChild<QPushButton*>("download")->click();
    // isDownloading turns false once the window has reached its verdict, so this waits on that
    // instead of a fixed delay, up to 30 s.
    ASSERT_TRUE(waitUntil([&] { return !window.isDownloading(); }, "the window judging its download", 30000));
    EXPECT_EQ(window.findChild<QPushButton*>("download")->text(), "Download Failed");
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].title, "Download Failed");
    EXPECT_TRUE(window.isEnabled());
    EXPECT_TRUE(desktop.folders.isEmpty());
}

TEST_F(ElsewhereTest, AMissingProductListIsNamed)
{
    WidgetAbout page;
    // Yes agrees to the External Link question and Ok closes the warning that follows it, in that
    // order.
    script.press(QMessageBox::Yes).press(QMessageBox::Ok);
    page.findChild<QPushButton*>("buttonDeviceList")->click();
    ASSERT_EQ(script.boxes.size(), 2u);
    EXPECT_EQ(script.boxes[0].title, "External Link");
    EXPECT_EQ(script.boxes[1].title, "Missing Supported Product List");
    EXPECT_EQ(script.boxes[1].text, "The list of supported products is missing. Try reinstalling Drevik.");
    EXPECT_EQ(script.boxes[1].icon, QMessageBox::Warning);
    // Agreeing to the link still opens nothing when the list file is absent.
    EXPECT_TRUE(desktop.urls.empty());
}

TEST_F(ElsewhereTest, TunevaleIsFoundInTheFolderBesideTheProgramsFolder)
{
    LoopbackHttp server;
    server.route("/services/soap.php",
                 {"200 OK", firmwarePreviewReply("FW_1.06.0002.bin", "", 2048, "x"), "text/xml; charset=utf-8"});
    setSetting("endpoints/firmwareService", server.url("/services/soap.php"));
    setSetting("warn/check", false);
    const QString record = workDir.filePath("tunevale.txt");
    // Tunevale writes a line to this file when it starts, which is how the test sees a detached
    // process begin.
    qputenv("TUNEVALE_RECORD", record.toUtf8());

    WidgetFirmware page(nullptr);
    Device device;
    setFieldText(device.dock.name, "Dovra 3");
    setFieldText(device.dock.firmwareVersion, "1.05.0001");
    setFieldText(device.dock.chipModel, "944SE");
    device.dock.productId = 22;
    // The page reads its device only on refresh, so this must come before the click to fill the
    // fields and enable buttonCheck.
    page.refresh(&device);
    page.findChild<QPushButton*>("buttonCheck")->click();
    // The check button is disabled while a check runs and enabled again at its end, so its state
    // marks completion.
    ASSERT_TRUE(waitUntil([&] { return page.findChild<QPushButton*>("buttonCheck")->isEnabled(); },
                          "the end of the check (its button enabled again)", 30000));
    QPushButton* tunevale = page.findChild<QPushButton*>("buttonTunevale");
    // Launch rather than Download: no registry entry is set here, so the program found Tunevale in
    // the sibling folder.
    EXPECT_EQ(tunevale->text(), "Launch Tunevale");
    tunevale->click();
    QFile file(record);
    EXPECT_TRUE(waitUntil([&] { return file.exists() && file.size() > 0; }, "Tunevale's record of its start", 30000));
    EXPECT_TRUE(script.boxes.empty());
    // Cleared so later tests in the same process do not inherit the record path.
    qunsetenv("TUNEVALE_RECORD");
}
