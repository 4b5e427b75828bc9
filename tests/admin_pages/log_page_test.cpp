// The Log page over a temporary log.sqlite with events of two devices, in a fixed time zone (UTC+3).
#include "WidgetLog.h"

#include "ActivityLog.h"
#include "DialogScript.h"

#include "../core/qt_print.h"
#include "public_slots.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The text the page shows, and also saves, when the chosen scope has no events.
const char kNoLog[] = "No log information could be found.";
// A device name holding tags and an ampersand, used to check that names are shown as plain text
// and not parsed.
const char kMarkupName[] = "<b>x</b> & y";

// Local times in UTC+3 of the stored seconds.
const QStringList kDockLines = {
    "[2023-11-15 01:16:40] Write-block test for Corran 4 SAS (QC-1) completed successfully.",
    "[2023-11-15 01:13:20] Detected Corran 4 SAS (QC-1) connected to drive SIM HDD (Zürich-1).",
};
// Its time, 1700000100, falls between the dock's two events, which is why it sits in the middle of
// kAllLines.
const QStringList kMarkupLines = {
    "[2023-11-15 01:15:00] Firmware hash calculated for <b>x</b> & y (S&2). Hash: <i>none</i>.",
};
// Newest first across both devices: 1700000200, 1700000100 and 1700000000 seconds, shown in UTC+3
// as 01:16:40, 01:15:00 and 01:13:20.
const QStringList kAllLines = {kDockLines[0], kMarkupLines[0], kDockLines[1]};

class LogPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log file lives in the temporary directory, so every test starts from an empty log.
        ASSERT_TRUE(dir.isValid());
        log = std::make_unique<ActivityLog>(dir.filePath("log.sqlite"));
        // The page gets the log as a raw pointer. page is declared after log, so it is destroyed
        // before the log it reads.
        page = std::make_unique<WidgetLog>(log.get());
    }

    /// Two devices: a dock with two events and a device whose name and events hold markup.
    void seed()
    {
        // The combo shows each device as its name followed by the second argument in parentheses.
        log->addDevice(31, "Corran 4 SAS", "QC-1", "f_10");
        log->addDevice(23, kMarkupName, "S&2", "2.0");
        // addActivity files each event under the current device, so the current device is switched
        // before each group of events.
        log->setCurrentDevice(31, "Corran 4 SAS", "QC-1");
        // Events are added out of time order across devices, so the view has to sort them rather
        // than keep insertion order.
        log->addActivity("Detected Corran 4 SAS (QC-1) connected to drive SIM HDD (Zürich-1).",
                         QDateTime::fromSecsSinceEpoch(1700000000));
        log->addActivity("Write-block test for Corran 4 SAS (QC-1) completed successfully.",
                         QDateTime::fromSecsSinceEpoch(1700000200));
        log->setCurrentDevice(23, kMarkupName, "S&2");
        log->addActivity("Firmware hash calculated for <b>x</b> & y (S&2). Hash: <i>none</i>.",
                         QDateTime::fromSecsSinceEpoch(1700000100));
    }

    /// The two devices' log anew, shown with `entry` selected.
    void showFreshLog(const char* entry)
    {
        // -1 stands for all devices, as the combo's first entry carries. This empties the log
        // before it is seeded again.
        log->clearLog(-1);
        seed();
        // refresh rebuilds the combo and returns it to All devices, so the entry is selected
        // afterwards.
        page->refresh();
        select(entry);
    }

    // Children are looked up by object name on every call, so a renamed widget in the page's form
    // makes these return null.
    QComboBox* combo() { return page->findChild<QComboBox*>("device"); }
    QTextBrowser* view() { return page->findChild<QTextBrowser*>("log"); }
    QStringList comboTexts()
    {
        QStringList texts;
        for (int i = 0; i < combo()->count(); ++i)
            texts << combo()->itemText(i);
        return texts;
    }
    // Splits on newlines, so each text block gives one element and a trailing newline would give
    // an empty last element.
    QStringList viewLines() { return view()->toPlainText().split('\n'); }
    // Reads the stored lines straight from the log, bypassing the page.
    QStringList entries(int rowid)
    {
        QStringList lines;
        log->entries(lines, rowid);
        return lines;
    }
    // findText returns -1 for an unknown entry, which leaves the combo with no current item rather
    // than failing here.
    void select(const QString& text) { combo()->setCurrentIndex(combo()->findText(text)); }

    QTemporaryDir dir;
    std::unique_ptr<ActivityLog> log;
    std::unique_ptr<WidgetLog> page;
};

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    // A marker rather than an empty array, so a missing file compares unequal to an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST_F(LogPageTest, TheFormHoldsItsTexts)
{
    EXPECT_EQ(page->findChild<QLabel*>("title")->text(), "Log");
    EXPECT_EQ(page->findChild<QLabel*>("deviceTitle")->text(), "Record of events detected for");
    EXPECT_EQ(page->findChild<QPushButton*>("buttonSave")->text(), "Save to File");
    EXPECT_EQ(page->findChild<QPushButton*>("buttonClear")->text(), "Clear Log");
    EXPECT_EQ(view()->styleSheet(), "font-size: 8pt;");
    EXPECT_EQ(QString(combo()->view()->metaObject()->className()), "QListView");
}

TEST_F(LogPageTest, AnEmptyLogShowsOnlyAllDevicesAndTheNoLogText)
{
    page->refresh();
    EXPECT_EQ(comboTexts(), QStringList({"All devices"}));
    // The All devices entry carries -1, the same value that entries() and clearLog() take for
    // every device.
    EXPECT_EQ(combo()->itemData(0).toInt(), -1);
    EXPECT_EQ(view()->toPlainText(), kNoLog);
}

TEST_F(LogPageTest, TheComboListsTheLoggedDevicesWithTheirRowIds)
{
    seed();
    page->refresh();
    // Devices follow All devices in the order they were added, not sorted by name; a name sort
    // would put the < name before the C name.
    EXPECT_EQ(comboTexts(), QStringList({"All devices", "Corran 4 SAS (QC-1)", "<b>x</b> & y (S&2)"}));
    EXPECT_EQ(combo()->itemData(0).toInt(), -1);
    EXPECT_EQ(combo()->itemData(1).toInt(), log->findDeviceRowId(31, "Corran 4 SAS", "QC-1"));
    EXPECT_EQ(combo()->itemData(2).toInt(), log->findDeviceRowId(23, kMarkupName, "S&2"));
    EXPECT_EQ(combo()->currentIndex(), 0);
}

TEST_F(LogPageTest, TheViewShowsAllOrOneDeviceNewestFirstOneParagraphPerLine)
{
    seed();
    page->refresh();
    EXPECT_EQ(viewLines(), kAllLines);
    // blockCount equals the line count only when each line is its own paragraph, not one paragraph
    // broken by line breaks.
    EXPECT_EQ(view()->document()->blockCount(), kAllLines.size());
    EXPECT_EQ(view()->textCursor().position(), 0) << "the newest line is at the top";

    const struct {
        const char* entry;
        QStringList lines;
    } cases[] = {
        {"Corran 4 SAS (QC-1)", kDockLines},
        {"<b>x</b> & y (S&2)", kMarkupLines},
        {"All devices", kAllLines},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        select(c.entry);
        EXPECT_EQ(viewLines(), c.lines);
        EXPECT_EQ(view()->document()->blockCount(), c.lines.size());
        // Every new selection also returns the cursor to the top.
        EXPECT_EQ(view()->textCursor().position(), 0);
    }

    select("Corran 4 SAS (QC-1)");
    page->refresh();
    EXPECT_EQ(combo()->currentIndex(), 0) << "a refresh returns to all devices";
    EXPECT_EQ(viewLines(), kAllLines);
}

TEST_F(LogPageTest, MarkupInADeviceNameShowsLiterally)
{
    seed();
    page->refresh();
    select("<b>x</b> & y (S&2)");
    const QTextBlock block = view()->document()->firstBlock();
    EXPECT_EQ(block.text(), kMarkupLines[0]);
    // A single fragment with no bold, italic or anchor format shows that the tags and ampersand
    // went in as text, not as HTML.
    int fragments = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        ++fragments;
        EXPECT_NE(it.fragment().charFormat().fontWeight(), QFont::Bold);
        EXPECT_FALSE(it.fragment().charFormat().fontItalic());
        EXPECT_FALSE(it.fragment().charFormat().isAnchor());
    }
    EXPECT_EQ(fragments, 1) << "no change of format inside the line";
}

TEST_F(LogPageTest, ADeviceWithoutEventsShowsTheNoLogText)
{
    seed();
    // Added after seeding, this device has no events. With an empty second argument, its combo
    // text is the bare name.
    log->addDevice(40, "Quiet Dock", "", "1");
    page->refresh();
    select("Quiet Dock");
    EXPECT_EQ(view()->toPlainText(), kNoLog);
}

TEST_F(LogPageTest, ClearingAsksAndClearsWhatTheAnswerSays)
{
    // Close stands for dismissing the box without a button. In both scopes it must clear nothing.
    enum Answer { PressYes, PressNo, Close, PressSelected, PressAll, PressCancel };
    const struct {
        const char* name;
        const char* selected;
        Answer answer;
        QStringList devicesAfter; // combo entries
        QStringList linesAfter;   // of all devices
    } cases[] = {
        {"all devices, No", "All devices", PressNo, {"All devices", "Corran 4 SAS (QC-1)", "<b>x</b> & y (S&2)"},
         kAllLines},
        {"all devices, closed", "All devices", Close, {"All devices", "Corran 4 SAS (QC-1)", "<b>x</b> & y (S&2)"},
         kAllLines},
        {"all devices, Yes", "All devices", PressYes, {"All devices"}, {}},
        {"device, Selected Device", "Corran 4 SAS (QC-1)", PressSelected, {"All devices", "<b>x</b> & y (S&2)"},
         kMarkupLines},
        {"device, All Devices", "<b>x</b> & y (S&2)", PressAll, {"All devices"}, {}},
        {"device, Cancel", "Corran 4 SAS (QC-1)", PressCancel,
         {"All devices", "Corran 4 SAS (QC-1)", "<b>x</b> & y (S&2)"}, kAllLines},
        {"device, closed", "Corran 4 SAS (QC-1)", Close, {"All devices", "Corran 4 SAS (QC-1)", "<b>x</b> & y (S&2)"},
         kAllLines},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showFreshLog(c.selected);
        // A single selected device gets a three-button question without a parent. All devices gets
        // Yes and No, with the page as parent.
        const bool forDevice = QString(c.selected) != "All devices";
        const QStringList shownBefore = viewLines();

        // The script answers the next box, so it has to be set up before the click that opens it.
        DialogScript script;
        switch (c.answer) {
        case PressYes: script.press(QMessageBox::Yes); break;
        case PressNo: script.press(QMessageBox::No); break;
        case Close: script.close(); break;
        case PressSelected: script.press(QString("Selected Device")); break;
        case PressAll: script.press(QString("All Devices")); break;
        case PressCancel: script.press(QString("Cancel")); break;
        }
        page->findChild<QPushButton*>("buttonClear")->click();

        // Exactly one box per click; a second box would mean the page asked again or reported an
        // error.
        ASSERT_EQ(script.boxes.size(), 1u);
        const SeenBox& box = script.boxes[0];
        EXPECT_EQ(box.title, "Clear Log");
        EXPECT_EQ(box.icon, QMessageBox::Question);
        if (forDevice) {
            EXPECT_EQ(box.text, "Would you like to clear the log entries for only the selected device or all "
                                "devices? Clearing the log cannot be undone.");
            EXPECT_EQ(box.buttons, QStringList({"Selected Device", "All Devices", "Cancel"}));
            EXPECT_EQ(box.defaultButton, "Selected Device");
            EXPECT_EQ(box.escapeButton, "Cancel");
            EXPECT_EQ(box.parent, nullptr);
        } else {
            EXPECT_EQ(box.text, "Are you sure you would like to clear the log? This cannot be undone.");
            EXPECT_EQ(box.buttons, QStringList({"&Yes", "&No"}));
            EXPECT_EQ(box.defaultButton, "&No");
            EXPECT_EQ(box.parent, page.get());
        }
        // Checked against the stored log, not the view, so a clear that only hid lines fails here.
        EXPECT_EQ(entries(-1), c.linesAfter);
        EXPECT_EQ(comboTexts(), c.devicesAfter);
        // When nothing was cleared, the view must still show what it did before, still filtered to
        // the selected device. Otherwise the page goes back to All devices.
        if (c.linesAfter == kAllLines) {
            EXPECT_EQ(viewLines(), shownBefore) << "nothing cleared, nothing refreshed";
        } else {
            EXPECT_EQ(combo()->currentIndex(), 0);
            // An emptied log shows the no-log text; with one device left, only that device's lines
            // are shown.
            EXPECT_EQ(view()->toPlainText(), c.linesAfter.isEmpty() ? QString(kNoLog) : c.linesAfter.join('\n'));
        }
    }
}

TEST_F(LogPageTest, SavingWritesTheChosenLinesAsUtf8)
{
    // NoQuestion is the All devices case, where the page goes straight to the file dialog.
    enum Answer { NoQuestion, PressSelected, PressAll, PressDontSave, Close };
    // Saving the whole log ends with a newline, while the selected-device bytes below have none.
    const QByteArray all = (kAllLines.join('\n') + '\n').toUtf8();
    const struct {
        const char* name;
        const char* selected;
        Answer answer;
        bool fileAsked;
        QByteArray bytes; // empty: no file written
    } cases[] = {
        {"all devices", "All devices", NoQuestion, true, all},
        {"selected device", "Corran 4 SAS (QC-1)", PressSelected, true, kDockLines.join('\n').toUtf8()},
        {"device, all devices", "<b>x</b> & y (S&2)", PressAll, true, all},
        {"device, Don't Save", "Corran 4 SAS (QC-1)", PressDontSave, false, {}},
        {"device, closed", "Corran 4 SAS (QC-1)", Close, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showFreshLog(c.selected);
        // Each case writes its own file, named after the case, so a file left by one case cannot
        // satisfy another.
        const QString path = dir.filePath(QString("%1.txt").arg(c.name));

        DialogScript script;
        switch (c.answer) {
        case NoQuestion: break;
        case PressSelected: script.press(QString("Selected Device")); break;
        case PressAll: script.press(QString("All Devices")); break;
        case PressDontSave: script.press(QString("Don't Save")); break;
        case Close: script.close(); break;
        }
        // The file answer is queued only where a file dialog is expected.
        if (c.fileAsked)
            script.file(path);
        page->findChild<QPushButton*>("buttonSave")->click();

        if (c.answer == NoQuestion) {
            EXPECT_TRUE(script.boxes.empty());
        } else {
            ASSERT_EQ(script.boxes.size(), 1u);
            EXPECT_EQ(script.boxes[0].title, "Save Log");
            EXPECT_EQ(script.boxes[0].text,
                      "Would you like to save the log entries for only the selected device or all devices?");
            EXPECT_EQ(script.boxes[0].buttons, QStringList({"Selected Device", "All Devices", "Don't Save"}));
            EXPECT_EQ(script.boxes[0].defaultButton, "Selected Device");
            EXPECT_EQ(script.boxes[0].escapeButton, "Don't Save");
            EXPECT_EQ(script.boxes[0].parent, nullptr);
        }
        ASSERT_EQ(script.files.size(), c.fileAsked ? 1u : 0u);
        if (c.fileAsked) {
            EXPECT_EQ(script.files[0].caption, "Save Log");
            // The dialog opens on a suggested file name in the user's documents folder.
            EXPECT_EQ(script.files[0].dir,
                      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/New Log.txt");
            EXPECT_EQ(script.files[0].filter, "Text file (*.txt)");
            EXPECT_EQ(script.files[0].parent, page.get());
            EXPECT_EQ(readBytes(path), c.bytes);
        } else {
            // Declining the question must skip the file dialog and leave no file behind.
            EXPECT_FALSE(QFile::exists(path));
        }
        EXPECT_EQ(script.unanswered, 0);
    }
}

TEST_F(LogPageTest, SavingADeviceWithoutEventsWritesTheNoLogText)
{
    seed();
    log->addDevice(40, "Quiet Dock", "", "1");
    page->refresh();
    select("Quiet Dock");
    const QString path = dir.filePath("quiet.txt");
    DialogScript script;
    // A device without events saves the no-log text, with no trailing newline.
    script.press(QString("Selected Device")).file(path);
    page->findChild<QPushButton*>("buttonSave")->click();
    EXPECT_EQ(readBytes(path), QByteArray(kNoLog));
}

TEST_F(LogPageTest, SavingOverAnExistingFileReplacesIt)
{
    seed();
    page->refresh();
    const QString path = dir.filePath("old.txt");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // 4096 bytes, far longer than the log text, so any of these bytes left after the new text
        // would show in the comparison.
        old.write(QByteArray(4096, 'z'));
    }
    DialogScript script;
    script.file(path);
    page->findChild<QPushButton*>("buttonSave")->click();
    EXPECT_EQ(readBytes(path), (kAllLines.join('\n') + '\n').toUtf8());
}

TEST_F(LogPageTest, CancellingTheFileDialogWritesAndShowsNothing)
{
    seed();
    page->refresh();
    DialogScript script;
    // An empty path is what a cancelled file dialog returns. The page must then neither write a
    // file nor report a failure.
    script.file(QString());
    page->findChild<QPushButton*>("buttonSave")->click();
    EXPECT_EQ(script.files.size(), 1u);
    EXPECT_TRUE(script.boxes.empty());
    // Only the log database is left in the temporary directory.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"log.sqlite"}));
}

TEST_F(LogPageTest, AFailedSaveIsReportedToTheUser)
{
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"cannot be opened", dir.filePath("no-such-folder/log.txt")},
        // Opens, then every flush fails: a write that did not reach the file.
        {"full device", "/dev/full"},
    };
    seed();
    page->refresh();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Skipped on systems that lack the device.
        if (!QFile::exists(c.path) && c.path.startsWith("/dev"))
            GTEST_SKIP() << "no " << c.path.toStdString();
        DialogScript script;
        // The failure box is answered with OK so that the click returns.
        script.file(c.path).press(QMessageBox::Ok);
        page->findChild<QPushButton*>("buttonSave")->click();
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].title, "Save Failed");
        EXPECT_EQ(script.boxes[0].text, "Drevik failed to save the log.");
        EXPECT_EQ(script.boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(script.boxes[0].buttons, QStringList({"OK"}));
        EXPECT_EQ(script.boxes[0].parent, page.get());
    }
    EXPECT_EQ(entries(-1), kAllLines) << "the log is unchanged";
}

TEST_F(LogPageTest, PublicSlotsComeInTheirOrder)
{
    // Lists only the slots the page class declares itself, in declaration order; inherited slots
    // are left out.
    EXPECT_EQ(publicSlotsOf(page->metaObject()),
              QStringList({"reset() -> void", "refresh() -> void", "updateLog(int) -> void", "deleteLog() -> void",
                           "saveLog() -> void"}));
}

} // namespace
