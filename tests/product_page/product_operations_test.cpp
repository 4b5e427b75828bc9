// The Product page's two long operations end to end: its workers on real threads over the simulated machine.
#include "product_test_util.h"

#include "DialogScript.h"
#include "Settings.h"

#include "../core/qt_print.h"

#include <zmplatform/simulation.h>

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include <string>

namespace {

// The same digest the display test counts as verified. Here it makes the log line read "and
// verified".
const char kKnownDigest[] = "9a8b7c6d5e4f30211203f4e5d6c7b8a9";

/// The write-blocker unit of `tambletDevice()`: disk 5 with volume K:.
std::string tambletMachine(const std::string& digestKeys)
{
    // Disk 5 carries volume K on bus 7. The self fields describe the unit, and the device fields
    // describe the drive behind it. digestKeys is spliced in after a comma inside the tamblet
    // object, so it must be key-value pairs, not a whole object.
    return R"({ "volumes": [ { "letter": "K", "type": "fixed", "disks": [5] } ],
      "disks": [ { "number": 5, "busType": 7, "tamblet": {
        "self": { "vendorId": 12122, "productId": 86, "manufacturer": "Quarn", "product": "USB Tamblet",
                  "serial": "TB2-000042" },
        "device": { "vendorId": 4660, "productId": 4661, "manufacturer": "SIMDRIVE", "product": "HDD", "serial": "S-1" },
        )" + digestKeys + R"( } } ] })";
}

/// The drive of `dockDevice()`: disk 3 with volume E: in the host folder "e", beside a system disk.
std::string dockMachine(bool writeBlocked)
{
    // System disk 1 (bus 11) holds C, and test disk 3 (bus 7) holds E. Each hostDir is a folder
    // under the host directory, and load creates both. writeBlocked decides whether the disk keeps
    // writes, and so decides the test result.
    return std::string(R"({ "volumes": [
        { "letter": "C", "type": "fixed", "disks": [1], "hostDir": "c" },
        { "letter": "E", "type": "fixed", "disks": [3], "hostDir": "e" } ],
      "disks": [ { "number": 1, "busType": 11 }, { "number": 3, "busType": 7, "writeBlocked": )") +
           (writeBlocked ? "true" : "false") + " } ] }";
}

/// What the digest dialog showed while it stood.
struct DigestRun {
    // Consecutive repeats are dropped, so the list holds each change of the bar.
    QList<int> values; // each value the bar took, in order
    QString title;
    QString label;
    // Stays -1 unless a dialog was seen.
    int maximum = -1;
};

class ProductOperationsTest : public ProductPageTest {
protected:
    void SetUp() override
    {
        ProductPageTest::SetUp();
        // The temporary host directory must exist, because every load roots the machine's folders
        // there.
        ASSERT_TRUE(host.isValid());
    }
    // Leaves an empty machine behind, so no later test sees this test's disks.
    void TearDown() override { zmsim::loadEmptyMachine(); }

    void load(const std::string& json)
    {
        // The host path is what the volumes' hostDir folders are relative to. The folders are
        // created after loading.
        ASSERT_EQ(zmsim::loadMachineText(json, "test", host.path().toStdString()), "");
        QDir().mkpath(host.path() + "/c");
        QDir().mkpath(host.path() + "/e");
    }

    /// Presses the firmware button and watches the dialog until the page has released it.
    DigestRun calculateDigest()
    {
        DigestRun run;
        // The click returns with the dialog shown and the digest running on its own thread. The
        // loop below watches it from the test's thread.
        button("buttonFirmware")->click();
        ProgressUpload* dialog = shownProgress();
        EXPECT_NE(dialog, nullptr) << "the dialog shows at once";
        if (!dialog)
            return run;
        run.title = dialog->windowTitle();
        run.maximum = dialog->maximum();
        QElapsedTimer waited;
        waited.start();
        // Polls every 5 ms through QTest::qWait, which also processes events so the page's updates
        // can arrive. It gives up after 30 s.
        while (shownProgress() && waited.elapsed() < 30000) {
            // -1: no step shown yet.
            if (dialog->value() != -1 && (run.values.isEmpty() || run.values.last() != dialog->value()))
                run.values << dialog->value();
            // Keeps the last label text seen before the dialog went away.
            run.label = dialog->labelText();
            QTest::qWait(5);
        }
        EXPECT_EQ(shownProgress(), nullptr) << "released once its thread ended";
        return run;
    }

    QTemporaryDir host;
};

TEST_F(ProductOperationsTest, AKnownDigestIsVerifiedWrittenBackAndLogged)
{
    zmsim::setTimeScale(0.02);
    // digestDelayMs holds the answer back, so the dialog stands long enough for the loop to read
    // it.
    load(tambletMachine(std::string(R"("digest": ")") + kKnownDigest + R"(", "digestDelayMs": 20000)"));
    Device device = tambletDevice();
    showLogged(device);

    const DigestRun run = calculateDigest();
    EXPECT_EQ(run.title, "DO NOT UNPLUG DEVICE");
    // A maximum of 100 is what marks the bar as counting in percent.
    EXPECT_EQ(run.maximum, 100) << "percent mode";
    EXPECT_EQ(run.label, "Calculating firmware hash...");

    // The digest is written back into the device's field, not only into the label.
    EXPECT_EQ(fieldText(device.dock.firmwareHash), kKnownDigest);
    EXPECT_EQ(label("firmwareHash")->text(), kKnownDigest);
    EXPECT_TRUE(shown("firmwareHash"));
    EXPECT_TRUE(shown("firmwareVerified"));
    EXPECT_FALSE(shown("buttonFirmware"));
    // Exactly one line is logged. The timestamp is bracketed as date and time, then the unit's
    // product and serial from its self fields.
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(QRegularExpression(QString("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] Firmware hash calculated and "
                                           "verified for USB Tamblet \\(TB2-000042\\)\\. Hash: %1\\.$")
                                       .arg(kKnownDigest))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
}

TEST_F(ProductOperationsTest, NoDigestChangesNothingAndTheNextBarStartsAtZero)
{
    // The unit never answers: the request's minute runs out (in 1.8 s) and the library's zeros come back.
    zmsim::setTimeScale(0.03);
    load(tambletMachine(std::string(R"("digest": ")") + kKnownDigest + R"(", "neverAnswers": true)"));
    Device device = tambletDevice();
    showLogged(device);

    const DigestRun first = calculateDigest();
    ASSERT_FALSE(first.values.isEmpty());
    // The bar keeps moving while nothing answers, reaching at least 3 before the minute is up.
    EXPECT_GE(first.values.last(), 3) << "the bar moved over the minute";
    // The library's zeros count as no digest, so the field stays empty and nothing is logged.
    EXPECT_EQ(fieldText(device.dock.firmwareHash), "");
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_TRUE(shown("buttonFirmware")) << "the button stays and may be pressed again";
    EXPECT_FALSE(shown("firmwareHash"));

    // Pressed again without a refresh between: the bar starts from 0, not where the first one stopped.
    load(tambletMachine(std::string(R"("digest": "00ab0123456789abcdeffedcba987654", "digestDelayMs": 20000)")));
    const DigestRun second = calculateDigest();
    ASSERT_FALSE(second.values.isEmpty());
    // The first value seen is 0, not the value where the first bar stopped.
    EXPECT_EQ(second.values.first(), 0);
    EXPECT_EQ(fieldText(device.dock.firmwareHash), "00ab0123456789abcdeffedcba987654");
    EXPECT_FALSE(shown("firmwareVerified")) << "not one of the expected digests";
    EXPECT_EQ(logLines().size(), 1);
    // The digest is not the known one, so the log line lacks "and verified".
    EXPECT_TRUE(logLines().value(0).endsWith(
        "Firmware hash calculated for USB Tamblet (TB2-000042). Hash: 00ab0123456789abcdeffedcba987654."));
}

TEST_F(ProductOperationsTest, WriteBlockTestResultIsWrittenBackAndLogged)
{
    const QString supportBox = "Write-block test failed";
    const struct {
        const char* name;
        bool writeBlocked;
        int result;
        const char* shownText;
        const char* logged;
        bool warning;
    } cases[] = {
        {"write-blocked disk", true, 2, "Test complete. Device is <font color='seagreen'><b>write-blocked</b></font>.",
         "Write-block test for Corran 4 SAS (QC-0001) completed successfully. The device is write-blocked.", false},
        // The dock reports write-blocked (mode 1), yet the file survived: the warning box.
        {"read/write disk", false, 1, "Test complete. Device is <font color='crimson'><b>read/write</b></font>.",
         "Write-block test for Corran 4 SAS (QC-0001) completed successfully. The device is read/write.", true},
    };
    zmsim::setTimeScale(0.02);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(dockMachine(c.writeBlocked));
        // Empties the log between cases, so each case expects exactly one line.
        log->clearLog(-1);
        Device device = dockDevice();
        showLogged(device);

        DialogScript script;
        // Yes answers the question. In the read/write case a second Ok dismisses the support
        // warning.
        script.press(QMessageBox::Yes);
        if (c.warning)
            script.press(QMessageBox::Ok);
        // No wait follows the click. The result, label, log and released dialog are all expected
        // as soon as it returns.
        button("buttonTest")->click();

        ASSERT_GE(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].title, "Would you like to proceed?");
        EXPECT_EQ(script.boxes[0].text,
                  "This test is used to verify the write-blocking capability of the device by attempting to write a "
                  "file to the connected drive and temporarily dismounting it. The file will be removed when the "
                  "test finishes.\n\nWould you like to proceed?");
        EXPECT_EQ(script.boxes[0].defaultButton, "&Yes");
        ASSERT_EQ(script.boxes.size(), c.warning ? 2u : 1u);
        if (c.warning) {
            EXPECT_EQ(script.boxes[1].title, supportBox);
        }

        EXPECT_EQ(device.writeBlockTestResult, c.result);
        EXPECT_EQ(label("writeBlockTestResult")->text(), c.shownText);
        EXPECT_EQ(shownProgress(), nullptr);
        ASSERT_EQ(logLines().size(), 1);
        EXPECT_TRUE(logLines()[0].endsWith(c.logged)) << logLines()[0].toStdString();
        // The test's file folder under the host folder of E must be gone once the test ends.
        EXPECT_FALSE(QDir(host.path() + "/e/QUARNTESTFILES").exists()) << "no test file left";
    }
}

TEST_F(ProductOperationsTest, AFailedTestStoresNotCompleted)
{
    zmsim::setTimeScale(0.02);
    load(dockMachine(true));
    Device device = dockDevice();
    // The machine has no volume Q, so the drive cannot be acquired and the test fails.
    device.driveInfo.drive.volumes[0].letter = 'Q'; // no such volume: the drive cannot be acquired
    showLogged(device);

    DialogScript script;
    script.press(QMessageBox::Yes);
    button("buttonTest")->click();

    // A failed run stores -1 in the device, the not-completed result.
    EXPECT_EQ(device.writeBlockTestResult, -1);
    EXPECT_EQ(label("writeBlockTestResult")->text(), "<font color='gray'>Test failed. Try again.</font>");
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_TRUE(logLines()[0].endsWith("Write-block test for Corran 4 SAS (QC-0001) failed to complete."));
    EXPECT_EQ(shownProgress(), nullptr);
}

TEST_F(ProductOperationsTest, NothingStartsWithoutADriveOrWithoutYes)
{
    zmsim::setTimeScale(0.02);
    load(dockMachine(true));
    // NoQuestion means the test is refused before asking. PressNo and Close decline the question.
    enum Answer { NoQuestion, PressNo, Close };
    const struct {
        const char* name;
        bool driveValid;
        char letter;
        Answer answer;
    } cases[] = {
        {"no drive", false, 'E', NoQuestion},
        {"no mounted volume", true, 0, NoQuestion},
        {"not a letter", true, '1', NoQuestion},
        {"declined", true, 'E', PressNo},
        {"question closed", true, 'E', Close},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Device device = dockDevice();
        device.driveInfo.valid = c.driveValid;
        // Letter 0 stands for no mounted volume, and '1' is not a drive letter. Both are refused
        // like a missing drive.
        device.driveInfo.drive.volumes[0].letter = c.letter;
        showLogged(device);

        DialogScript script;
        if (c.answer == NoQuestion)
            script.press(QMessageBox::Ok);
        else if (c.answer == PressNo)
            script.press(QMessageBox::No);
        else
            script.close();
        button("buttonTest")->click();

        ASSERT_EQ(script.boxes.size(), 1u);
        if (c.answer == NoQuestion) {
            EXPECT_EQ(script.boxes[0].title, "No Drive Detected");
            EXPECT_EQ(script.boxes[0].text, "Drevik was unable to find a drive connected to this device. Connect a "
                                            "drive and rescan before performing the write-block test.");
            EXPECT_EQ(script.boxes[0].icon, QMessageBox::Critical);
        } else {
            EXPECT_EQ(script.boxes[0].title, "Would you like to proceed?");
        }
        // Nothing ran, so the result stays at 0 and the label at Not tested.
        EXPECT_EQ(device.writeBlockTestResult, 0);
        EXPECT_EQ(label("writeBlockTestResult")->text(), "<font color='gray'>Not tested.</font>");
        EXPECT_TRUE(logLines().isEmpty());
        EXPECT_EQ(shownProgress(), nullptr);
    }
}

TEST_F(ProductOperationsTest, WithoutThePromptSettingTheTestStartsAtOnce)
{
    zmsim::setTimeScale(0.02);
    load(dockMachine(true));
    bool off = false;
    // Only the second setting is passed. With it false, the click starts the test without asking.
    setSettingsWarn(nullptr, &off, nullptr, nullptr);
    Device device = dockDevice();
    showLogged(device);

    DialogScript script;
    button("buttonTest")->click();
    EXPECT_TRUE(script.boxes.empty());
    // The result is 2 because dockMachine(true) keeps the disk write-blocked.
    EXPECT_EQ(device.writeBlockTestResult, 2);
}

} // namespace
