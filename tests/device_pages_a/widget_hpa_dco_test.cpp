// The HPA/DCO Behavior page: what it offers for each device, and saves over the uploader library's stand-in.
#include "DeviceFixtures.h"

#include "../bridge/bridge_test_util.h"

#include <ActivityLog.h>
#include <DialogScript.h>
#include <OxDeviceMgrWorker.h>
#include <ProgressUpload.h>
#include <WaitUntil.h>
#include <WidgetHpaDco.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace fixtures;

namespace {

// The whole text the page shows when refresh gets no device. The table compares it in full, so any
// change of wording or markup on the page needs the same change here.
const char kConnect[] =
    "<p>Connect a Quarn device via USB 2.0 to modify HPA/DCO behavior.</p><p><b><u>USB 2.0 without drives</u></b><br>"
    "HPA/DCO behavior can be <u>modified</u>.</p><p><b><u>Any connection with drives</u></b><br>HPA/DCO behavior can "
    "be <u>viewed</u>, depending on firmware version.<br>Connect the product without drives to modify HPA/DCO "
    "behavior.</p>";
// Modes 1, 2 and 3 check the radio at that index, and the unknown modes -1 and 9 check the first.
// checked() scans them in this order and returns the first one that is checked.
const char* const kRadios[] = {"radioLeaveInPlace", "radioTempBypassHpa", "radioPermUnideHpa", "radioPermUnhideHpaDco"};

/// Product 23 as the bridge-chip stand-in reports it: USB product id 0x23, mode 0 in its block.
const char kDock[] = "{\"chipType\": 20, \"productId\": 35, \"productName\": \"Harbour Dock\", "
                     "\"serialNumber\": \"HD-000777\", \"vendorName\": \"Quarn\", \"usbVendorId\": 12122, "
                     "\"firmware\": \"FW f_10_0003\", \"configBlockHex\": \"514F5A31 00000000 00000000 00000000\"}";

// Builds the page's device as the bridge library reads it, with the given mode. The default serial
// is kDock's, and it is also the one HpaDcoSave records in the log, so a save finds its intended
// target. Any other serial makes the save refuse the device.
Device bridgeDock(int mode = 0, const char* serial = "HD-000777")
{
    Device d;
    setProduct(d, 23, "Harbour Dock", serial, "f_10_0003");
    d.fromBridgeLibrary = true;
    d.dock.hpaDcoMode = mode;
    return d;
}

// Holds one page and shows it at once, so visibility checks and mouse clicks act on real, laid-out
// widgets. Every lookup goes by object name.
struct Page {
    explicit Page(ActivityLog* log = nullptr) : page(log) { page.show(); }

    template <typename T = QWidget>
    T* get(const char* name) const
    {
        T* w = page.findChild<T*>(name);
        // A missing child fails the test and names it, but the null is still returned to the
        // caller.
        EXPECT_TRUE(w) << name;
        return w;
    }
    // isVisibleTo the page checks the child and each parent up to the page, so a hidden frame also
    // hides the radios inside it.
    bool shown(const char* name) const { return get(name) && get(name)->isVisibleTo(&page); }
    QString text(const char* name) const { return get<QLabel>(name)->text(); }
    /// The checked radio button's name, or "none".
    std::string checked() const
    {
        for (const char* radio : kRadios)
            if (get<QRadioButton>(radio)->isChecked())
                return radio;
        return "none";
    }
    /// A click where the user would aim: on a radio button's circle, in a push button's middle.
    void click(const char* name)
    {
        QAbstractButton* button = get<QAbstractButton>(name);
        // A radio button is hit 6 pixels from its left edge at half its height, where its
        // indicator sits. A push button is hit at its centre.
        const QPoint spot = qobject_cast<QRadioButton*>(button) ? QPoint(6, button->height() / 2) : button->rect().center();
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, spot);
    }

    WidgetHpaDco page;
};

/// Progress dialogs alive now (they have no parent).
int progressDialogs()
{
    // Counts the top-level widgets that are ProgressUpload dialogs. The save tests expect one
    // while a save runs and none once it has ended.
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        count += qobject_cast<ProgressUpload*>(w) ? 1 : 0;
    return count;
}

/// Catches the save's worker as the page moves it onto the save's thread (the one event it gets here).
class SaveWorkerCatcher : public QObject {
public:
    // Installed on the application, the filter sees the events of every object. That includes the
    // ThreadChange that moveToThread sends to the worker, so the catcher must exist before Save is
    // clicked.
    SaveWorkerCatcher() { qApp->installEventFilter(this); }
    ~SaveWorkerCatcher() override { qApp->removeEventFilter(this); }

    QPointer<OxDeviceMgrWorker> worker;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ThreadChange)
            if (auto* caught = qobject_cast<OxDeviceMgrWorker*>(watched))
                worker = caught;
        // Only watches: returning false passes every event on to its object, so the worker's move
        // still happens.
        return false;
    }
};

} // namespace

TEST(WidgetHpaDco, WhatThePageOffers)
{
    // One row of the table: how to build the device, and what the page must show after refresh is
    // called with it.
    struct Case {
        const char* what;
        std::function<Device()> make; // null: no device
        QString message;              // empty: hidden
        bool frame;
        bool radiosEnabled;
        bool saveShown;
        std::string checked;
    };
    // Each case starts from a mode-2 dock and applies its own change to it. The device is built
    // only when its case runs.
    const auto with = [](std::function<void(Device&)> change) {
        return [change] {
            Device d = bridgeDock(2);
            change(d);
            return d;
        };
    };
    // With a drive present, config block version 3 hides the frame. Version 4 shows the frame
    // read-only, with the radios disabled and Save hidden. Product 51 shows its LCD message even
    // with a drive. Product 24 on firmware f_10_0002 is refused in the same way as product 31.
    const Case cases[] = {
        {"no device", nullptr, kConnect, false, false, false, ""},
        {"editable", with([](Device&) {}), "", true, true, true, "radioPermUnideHpa"},
        {"mode 3", with([](Device& d) { d.dock.hpaDcoMode = 3; }), "", true, true, true, "radioPermUnhideHpaDco"},
        {"mode 1", with([](Device& d) { d.dock.hpaDcoMode = 1; }), "", true, true, true, "radioTempBypassHpa"},
        {"unknown mode", with([](Device& d) { d.dock.hpaDcoMode = -1; }), "", true, true, true, "radioLeaveInPlace"},
        {"mode 9", with([](Device& d) { d.dock.hpaDcoMode = 9; }), "", true, true, true, "radioLeaveInPlace"},
        {"LCD product, even with a drive",
         with([](Device& d) {
             d.dock.productId = 51;
             d.driveInfo.valid = true;
             d.dock.bufferVersion = 4;
         }),
         "Select HPA/DCO action from LCD screen when such areas are detected.", false, false, false, ""},
        {"unsupported product", with([](Device& d) { d.dock.productId = 31; }),
         "This device does not support HPA/DCO handling.", false, false, false, ""},
        {"early firmware of product 24",
         with([](Device& d) {
             d.dock.productId = 24;
             setFieldText(d.dock.firmwareVersion, "f_10_0002");
         }),
         "This device does not support HPA/DCO handling.", false, false, false, ""},
        {"drive on an old block",
         with([](Device& d) {
             d.driveInfo.valid = true;
             d.dock.bufferVersion = 3;
         }),
         "To view or modify HPA/DCO behavior, remove the drive and rescan.", false, false, false, ""},
        {"drive on block 4: view only",
         with([](Device& d) {
             d.driveInfo.valid = true;
             d.dock.bufferVersion = 4;
         }),
         "To modify HPA/DCO behavior, remove the drive and rescan.", true, false, false, "radioPermUnideHpa"},
    };
    Page p;
    EXPECT_EQ(p.text("title"), "HPA/DCO Behavior");
    EXPECT_EQ(p.text("subtitle"), "Specify how the device handles any detected HPA and/or DCO.");
    // Each refresh sets the whole state: the table runs forwards and backwards on one page.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            // Pass 0 walks the table forwards and pass 1 backwards. With the 11 cases, pass 1
            // starts at index 10, the view-only drive, and ends at index 0, no device.
            const Case& c = cases[pass == 0 ? i : std::size(cases) - 1 - i];
            SCOPED_TRACE(c.what);
            // The device lives for the whole iteration. refresh gets its address, or null in the
            // no-device case.
            const Device device = c.make ? c.make() : Device();
            p.page.refresh(c.make ? &device : nullptr);
            EXPECT_EQ(p.shown("message"), !c.message.isEmpty());
            if (!c.message.isEmpty()) {
                EXPECT_EQ(p.text("message"), c.message);
            }
            EXPECT_TRUE(p.shown("subtitle"));
            EXPECT_EQ(p.shown("frameHpaDco"), c.frame);
            // After any refresh the status is a single space, not an empty string. Save stays
            // disabled until the user picks a different mode.
            EXPECT_EQ(p.text("saveStatus"), " ");
            EXPECT_FALSE(p.get("buttonSave")->isEnabled());
            // The radios and Save lie inside the frame, so their state is not checked while the
            // frame is hidden.
            if (!c.frame)
                continue;
            EXPECT_EQ(p.checked(), c.checked);
            for (const char* radio : kRadios)
                EXPECT_EQ(p.get(radio)->isEnabled(), c.radiosEnabled) << radio;
            EXPECT_EQ(p.shown("buttonSave"), c.saveShown);
        }
    }
}

TEST(WidgetHpaDco, SaveIsOfferedOnlyForAChangedMode)
{
    Page p;
    const Device device = bridgeDock(2);
    p.page.refresh(&device);
    // Picking a mode other than the device's mode 2 marks the page as changed. Picking mode 2
    // again restores the single-space status and disables Save.
    p.click("radioTempBypassHpa");
    EXPECT_EQ(p.text("saveStatus"), "Changes not yet saved.");
    EXPECT_TRUE(p.get("buttonSave")->isEnabled());
    p.click("radioPermUnideHpa");
    EXPECT_EQ(p.text("saveStatus"), " ");
    EXPECT_FALSE(p.get("buttonSave")->isEnabled());

    // No selection equals an unknown mode: the shown "Leave them in place" is already a change.
    const Device unknown = bridgeDock(-1);
    p.page.refresh(&unknown);
    EXPECT_EQ(p.checked(), "radioLeaveInPlace");
    // The device's mode -1 matches no radio. Even clicking the first radio, which is already
    // checked, therefore differs from the device and counts as a change.
    p.click("radioLeaveInPlace");
    EXPECT_EQ(p.text("saveStatus"), "Changes not yet saved.");
    EXPECT_TRUE(p.get("buttonSave")->isEnabled());
}

// Each save test gets a fresh activity log in a temporary directory. Product 23 under kDock's
// serial is recorded and selected in it, so a save has a device to log against.
class HpaDcoSave : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        log = std::make_unique<ActivityLog>(dir.filePath("log.sqlite"));
        // As the main window does: record the scan's devices, then select the page's device.
        log->addDevice(23, "Harbour Dock", "HD-000777", "f_10_0003");
        log->setCurrentDevice(23, "Harbour Dock", "HD-000777");
    }

    QStringList logLines()
    {
        QStringList lines;
        // Reads back every entry. The tests compare the count before and after a save, and expect
        // the save's entry at index 0.
        log->entries(lines, -1);
        return lines;
    }

    /// Clicks Save and waits for the result's `boxes` and until the save's thread, worker and dialog are gone.
    void save(Page& p, DialogScript& script, std::size_t boxes)
    {
        // Must be set up before the click, because the worker moves to its thread inside the click
        // handler.
        SaveWorkerCatcher caught;
        p.click("buttonSave");
        // The move has already happened when click returns, so the worker exists while the save is
        // still running.
        ASSERT_FALSE(caught.worker.isNull()) << "the save runs on a worker";
        // The thread cannot end before this loop delivers its quit, so the worker is still there to ask.
        QPointer<QThread> thread = caught.worker->thread();
        ASSERT_NE(thread, QThread::currentThread());
        // Exactly one busy dialog is up while the save runs.
        EXPECT_EQ(progressDialogs(), 1);
        // Passes only when the scripted boxes reach the given count, the QPointers to the thread
        // and the worker have gone null because both objects were deleted, and no progress dialog
        // is left.
        ASSERT_TRUE(waitUntil(
            [&] {
                return script.boxes.size() == boxes && thread.isNull() && caught.worker.isNull() &&
                       progressDialogs() == 0;
            },
            "the result box, and the save's thread, worker and progress dialog released"));
    }

    QTemporaryDir dir;
    std::unique_ptr<ActivityLog> log;
};

TEST_F(HpaDcoSave, SavedModeReachesTheDockAndTheLog)
{
    // The machine holds one dock, kDock, with its 16-byte config block. The page's device matches
    // it by serial.
    loadMachine(machineWith(std::string("{\"docks\": [") + kDock + "]}"));
    Page p(log.get());
    const Device device = bridgeDock(0);
    p.page.refresh(&device);
    p.click("radioPermUnideHpa");

    DialogScript script;
    // While the result box is up, the busy dialog of the save is still there, modal, with its label.
    QString progressLabel;
    bool progressModal = false;
    // Runs while the result box is up. It samples the busy dialog before pressing OK, because the
    // dialog is gone once the save has ended.
    script.act([&](QMessageBox& box) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<ProgressUpload*>(w)) {
                progressLabel = dialog->labelText();
                progressModal = dialog->isModal() && dialog->isVisible();
            }
        box.button(QMessageBox::Ok)->click();
    });
    // Counted before the save, so exactly one new entry can be required afterwards.
    const int linesBefore = logLines().size();
    save(p, script, 1);
    EXPECT_EQ(progressLabel, "Saving HPA/DCO settings...");
    EXPECT_TRUE(progressModal);

    EXPECT_EQ(script.boxes[0].title, "Save Successful");
    EXPECT_EQ(script.boxes[0].text, "HPA/DCO settings were saved.");
    EXPECT_EQ(script.boxes[0].icon, QMessageBox::Information);
    EXPECT_EQ(script.unanswered, 0);
    EXPECT_EQ(p.text("saveStatus"), "Changes saved to device.");

    const auto writes = callsOf("zmOxWriteConfigBlock");
    ASSERT_EQ(writes.size(), 1u);
    // Only the 12th byte changes, from 00 to 02, the mode behind radioPermUnideHpa. Every other
    // byte is written back as it was read from kDock's block.
    EXPECT_EQ(hexText(writes[0].bytes), "51 4F 5A 31 00 00 00 00 00 00 00 02 00 00 00 00");

    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), linesBefore + 1);
    // The entry names the mode the page read, 0, and the mode saved, 2, by their labels.
    EXPECT_TRUE(lines[0].contains("HPA/DCO behavior changed from \"Leave HPA and DCO in place\" to \"Permanently "
                                  "unhide HPA\""))
        << lines[0].toStdString();

    // The page keeps the mode it last read until the next scan: the saved mode still counts as a change.
    EXPECT_TRUE(p.get("buttonSave")->isEnabled());
    // Clicking it again still gives "Changes not yet saved." rather than the saved message,
    // because the comparison is still with mode 0.
    p.click("radioPermUnideHpa");
    EXPECT_EQ(p.text("saveStatus"), "Changes not yet saved.");
}

TEST_F(HpaDcoSave, AnotherDeviceFoundIsRefusedWithoutAThread)
{
    loadMachine(machineWith(std::string("{\"docks\": [") + kDock + "]}"));
    Page p(log.get());
    // The page's device carries serial HD-000778, while the machine's only dock is HD-000777, so
    // the save refuses it.
    const Device device = bridgeDock(0, "HD-000778");
    p.page.refresh(&device);
    p.click("radioTempBypassHpa");

    DialogScript script;
    script.press(QMessageBox::Ok);
    const int linesBefore = logLines().size();
    // The refusal box appears within the click itself. No thread, worker or progress dialog is
    // made, nothing is written, and the log gains no entry.
    p.click("buttonSave");
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].title, "Error");
    EXPECT_EQ(script.boxes[0].text, "The device detected does not match the intended target.");
    EXPECT_EQ(script.boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(progressDialogs(), 0);
    EXPECT_TRUE(callsOf("zmOxWriteConfigBlock").empty());
    EXPECT_EQ(p.text("saveStatus"), "Changes not yet saved.");
    EXPECT_EQ(logLines().size(), linesBefore);
}

TEST_F(HpaDcoSave, FailedWriteShowsSaveFailedAndLogsNothing)
{
    // The machine makes zmOxWriteConfigBlock throw with the text Write Failed. The call is still
    // recorded, with that text as its exception.
    loadMachine(machineWith(std::string("{\"exceptions\": [{\"function\": \"zmOxWriteConfigBlock\", \"text\": "
                                        "\"Write Failed\"}], \"docks\": [") +
                            kDock + "]}"));
    Page p(log.get());
    const Device device = bridgeDock(0);
    p.page.refresh(&device);
    p.click("radioPermUnhideHpaDco");

    DialogScript script;
    script.press(QMessageBox::Ok);
    const int linesBefore = logLines().size();
    // Even a failed save must release its thread, worker and progress dialog before the test goes
    // on.
    save(p, script, 1);

    EXPECT_EQ(script.boxes[0].title, "Save Failed");
    EXPECT_EQ(script.boxes[0].text, "The HPA/DCO setting could not be written to the device. Try resetting the device.");
    EXPECT_EQ(script.boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(p.text("saveStatus"), "Save failed.");
    // A failed write adds no log entry.
    EXPECT_EQ(logLines().size(), linesBefore);
    const auto writes = callsOf("zmOxWriteConfigBlock");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].exception, "Write Failed");
}
