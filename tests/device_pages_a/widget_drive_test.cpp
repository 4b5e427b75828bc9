// The Drive page's display rules over constructed device records, offscreen.
#include "DeviceFixtures.h"

#include <WidgetDrive.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

using namespace fixtures;

namespace {

// The exact rich text the page shows for a missing value.
const QString kUnavailable = "<font color='gray'><i>Unavailable</i></font>";
// The message expected after construction, with no device and for a default record.
const QString kNoProducts = "<p>No Quarn products with drives could be found.<p><p>Connect a drive to a Quarn product "
                            "to view drive information.</p>";
// The message expected for a maker device whose scan found no drive.
const QString kNoDrive = "<p>Could not find a drive connected to the device.</p><p>Make sure that the drive is formatted "
                         "and mounted successfully with a drive letter before rescanning.</p>";

struct Page {
    // The page is shown right away, so visibility is checked on a displayed widget tree.
    Page() { page.show(); }

    QLabel* label(const char* name) const
    {
        // A missing label records a failure that names it and returns null.
        QLabel* l = page.findChild<QLabel*>(name);
        EXPECT_TRUE(l) << name;
        return l;
    }
    // Looks the label up twice; a missing label yields "<no label>", so the comparison fails
    // instead of dereferencing null.
    QString text(const char* name) const { return label(name) ? label(name)->text() : QString("<no label>"); }
    bool shown(const char* name) const
    {
        QWidget* w = page.findChild<QWidget*>(name);
        EXPECT_TRUE(w) << name;
        // isVisibleTo(&page) is false for a widget that is hidden itself or sits under a hidden
        // group.
        return w && w->isVisibleTo(&page);
    }
    /// The message label, whichever of its two names it has now.
    QLabel* messageLabel() const
    {
        // The page renames one label between these two names as it switches between the message
        // and the drive, so the lookup tries both.
        QLabel* l = page.findChild<QLabel*>("message");
        return l ? l : page.findChild<QLabel*>("subtitle");
    }

    WidgetDrive page;
};

// Builds the same "sectors | bytes | percent" string the case tables use, or "hidden" when the row
// title is hidden; a shown title with any hidden cell also fails.
std::string rowState(const Page& p, const char* title, const char* sectors, const char* bytes, const char* percent)
{
    if (!p.shown(title))
        return "hidden";
    EXPECT_TRUE(p.shown(sectors) && p.shown(bytes) && p.shown(percent)) << title;
    return (p.text(sectors) + " | " + p.text(bytes) + " | " + p.text(percent)).toStdString();
}

} // namespace

TEST(WidgetDrive, MessageOrDriveState)
{
    Device makerWithoutDrive;
    // A maker product with no drive set.
    setProduct(makerWithoutDrive, 31, "Ultradock v5", "1", "f_10_0003");
    const Device defaultRecord;
    Device foreignWithDrive;
    // A drive without setProduct, so the record is not marked as a maker device.
    setDrive(foreignWithDrive, "Hollin", "HL2000-A", "WX1", "01");
    const struct {
        const char* what;
        const Device* device;
        QString message; // empty: the drive is shown
    } cases[] = {
        {"no device", nullptr, kNoProducts},
        {"maker device without drive", &makerWithoutDrive, kNoDrive},
        {"default record", &defaultRecord, kNoProducts},
        {"not a maker product, with a drive", &foreignWithDrive, QString()},
    };
    Page p;
    // Before any refresh, the page shows the no-products message under the "message" name.
    EXPECT_EQ(p.page.findChild<QLabel*>("message")->text(), kNoProducts) << "after construction";
    EXPECT_FALSE(p.shown("groupDetails") || p.shown("groupCapacity") || p.shown("groupStatus"));
    // Every refresh sets the whole state, whatever came before: run the table twice in two orders.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 4; ++i) {
            const auto& c = cases[pass == 0 ? i : 3 - i];
            SCOPED_TRACE(c.what);
            p.page.refresh(c.device);
            QLabel* message = p.messageLabel();
            EXPECT_EQ(p.text("title"), "Drive");
            if (c.message.isEmpty()) {
                // With a drive shown, the label is renamed "subtitle" and hidden, and all three
                // groups appear.
                EXPECT_EQ(message->objectName(), "subtitle");
                EXPECT_FALSE(message->isVisibleTo(&p.page));
                EXPECT_TRUE(p.shown("groupDetails") && p.shown("groupCapacity") && p.shown("groupStatus"));
                EXPECT_EQ(p.text("model"), "HL2000-A");
            } else {
                EXPECT_EQ(message->objectName(), "message");
                EXPECT_TRUE(message->isVisibleTo(&p.page));
                EXPECT_EQ(message->text(), c.message);
                EXPECT_FALSE(p.shown("groupDetails") || p.shown("groupCapacity") || p.shown("groupStatus"));
            }
        }
    }
}

TEST(WidgetDrive, RenamedMessageFollowsTheStyleSheet)
{
    Page p;
    // ID selectors for both names with distinct sizes, so the computed font and margins reveal
    // which name the label has.
    p.page.setStyleSheet("#message { font-size: 31px; padding: 20px; } #subtitle { font-size: 9px; }");
    // Lets the style sheet change be handled before the first refresh.
    QApplication::processEvents();
    Device withDrive = dockWithDrive();
    p.page.refresh(nullptr);
    EXPECT_EQ(p.messageLabel()->font().pixelSize(), 31);
    EXPECT_EQ(p.messageLabel()->contentsMargins().top(), 20);
    p.page.refresh(&withDrive);
    EXPECT_EQ(p.messageLabel()->font().pixelSize(), 9);
    // The subtitle rule sets no padding, so the top margin returns to 0 once the label loses the
    // message name.
    EXPECT_EQ(p.messageLabel()->contentsMargins().top(), 0);
    p.page.refresh(nullptr);
    // Back on nullptr the message rule applies again, showing that the style follows each rename.
    EXPECT_EQ(p.messageLabel()->font().pixelSize(), 31);
    EXPECT_EQ(p.messageLabel()->contentsMargins().top(), 20);
}

TEST(WidgetDrive, Details)
{
    Device tamblet = tambletWithVolumes("");
    Device noVolumes = dockWithDrive();
    // The empty list clears the fixture's two volumes; together with the emptied serial, this
    // checks how missing volumes and an empty serial are shown.
    setVolumes(noVolumes, {});
    setFieldText(noVolumes.driveInfo.drive.serialNumber, "");
    Device oneVolume = dockWithDrive();
    setVolumes(oneVolume, {{"Backup", 'E', 1000}});
    Device hostile = dockWithDrive();
    setFieldText(hostile.driveInfo.drive.model, "<b>bold</b>");
    setVolumes(hostile, {{"<i>x</i>&", 'E', 1000}});
    const struct {
        const char* what;
        const Device* device;
        const char* modelTitle;
        QString model;
        QString serial;
        const char* volumesTitle;
        QString volumes;
    } cases[] = {
        {"two volumes", &tamblet, "Product:", "HL500", "S0123", "Mounted Volumes:", "EVIDENCE (G:)<br> (H:)"},
        {"no volumes, empty serial", &noVolumes, "Model:", "HL2000-A", "", "Mounted Volumes:", kUnavailable},
        {"one volume", &oneVolume, "Model:", "HL2000-A", "WX41A0123456", "Mounted Volume:", "Backup (E:)"},
        {"markup in drive texts", &hostile, "Model:", "<b>bold</b>", "WX41A0123456", "Mounted Volume:",
         "&lt;i&gt;x&lt;/i&gt;&amp; (E:)"},
    };
    // Write-blockers title the model row "Product:". Volumes are joined with <br>, an empty label
    // still shows its letter, no volumes gives the unavailable text, and a single volume uses the
    // singular title. Volume text is escaped, while the model stays plain text.
    Page p;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        p.page.refresh(c.device);
        EXPECT_EQ(p.text("modelTitle"), c.modelTitle);
        EXPECT_EQ(p.text("manufacturer"), "Hollin");
        EXPECT_EQ(p.text("model"), c.model);
        // Plain text format is why the model's tags appear literally without being escaped.
        EXPECT_EQ(p.label("model")->textFormat(), Qt::PlainText);
        EXPECT_EQ(p.text("serial"), c.serial);
        // Firmware is compared with the record's own text, so each case's fixture decides the
        // value.
        EXPECT_EQ(p.text("fwRev"), QString::fromUtf8(c.device->driveInfo.drive.firmwareRevision));
        EXPECT_EQ(p.text("volumesTitle"), c.volumesTitle);
        EXPECT_EQ(p.text("volumes"), c.volumes);
    }
}

TEST(WidgetDrive, CapacityTable)
{
    // Each call builds a fresh dock record with only the capacity replaced.
    const auto capacity = [](qint64 max, qint64 visible, qint64 hpa, qint64 dco, quint32 sectorSize = 512) {
        Device d = dockWithDrive();
        setCapacity(d, max, visible, hpa, dco, sectorSize);
        return d;
    };
    Device volumesOnly = capacity(-1, -1, -1, -1);
    // Visible capacity comes from the volumes here: 1500000000 bytes / 512 = 2929687 whole
    // sectors, shown back as 1499999744 bytes.
    setVolumes(volumesOnly, {{"A", 'E', 1000000000}, {"B", 'F', 500000000}});
    Device tamblet = tambletWithVolumes("");
    Device tambletUnused = tambletWithVolumes("");
    setCapacity(tambletUnused, 1000, 800, 0, 0);

    struct Case {
        const char* what;
        Device device;
        std::string max, visible, hpa, dco, unused;
        bool hpaLed, dcoLed;
        const char* sectorSize;
    };
    // In "3 sectors", 2/3 rounds to 67% and 1/3 to 33%, and 3 - 2 - 1 - 0 leaves nothing, so the
    // unused row is hidden. In "unused row", 1000 - 900 - 50 leaves 50 sectors, which is 5% and 50
    // * 4096 = 204800 bytes. An unknown HPA or DCO hides its own row and the unused row, and shows
    // its LED row.
    const Case cases[] = {
        {"3 sectors", capacity(3, 2, 1, 0), "3 | 1536 | ---", "2 | 1024 | 67%", "1 | 512 | 33%", "0 | 0 | 0%", "hidden",
         false, false, "1 sector = 512 bytes"},
        {"unused row", capacity(1000, 900, 50, 0, 4096), "1000 | 4096000 | ---", "900 | 3686400 | 90%",
         "50 | 204800 | 5%", "0 | 0 | 0%", "50 | 204800 | 5%", false, false, "1 sector = 4096 bytes"},
        {"unknown HPA", capacity(1000, 900, -1, 0), "1000 | 512000 | ---", "900 | 460800 | 90%", "hidden",
         "0 | 0 | 0%", "hidden", true, false, "1 sector = 512 bytes"},
        {"unknown DCO", capacity(1000, 900, 100, -1), "1000 | 512000 | ---", "900 | 460800 | 90%",
         "100 | 51200 | 10%", "hidden", "hidden", false, true, "1 sector = 512 bytes"},
        {"volumes only", volumesOnly, "--- | --- | ---", "2929687 | 1499999744 | ---", "hidden", "hidden", "hidden", true,
         true, "1 sector = 512 bytes"},
        {"maximum of 0", capacity(0, 0, 0, 0), "0 | 0 | ---", "0 | 0 | ---", "0 | 0 | ---", "0 | 0 | ---", "hidden",
         false, false, "1 sector = 512 bytes"},
        {"percent beyond an int", capacity(1, qint64(1) << 40, 0, 0), "1 | 512 | ---",
         "1099511627776 | 562949953421312 | ---", "0 | 0 | 0%", "0 | 0 | 0%", "hidden", false, false,
         "1 sector = 512 bytes"},
        {"write-blocker", tamblet, "--- | --- | ---", "2929687 | 1499999744 | ---", "hidden", "hidden", "hidden", false,
         false, "1 sector = 512 bytes"},
        {"write-blocker with unused", tambletUnused, "1000 | 512000 | ---", "800 | 409600 | 80%", "hidden", "hidden",
         "200 | 102400 | 20%", false, false, "1 sector = 512 bytes"},
    };
    // Running the table forwards and then backwards checks that rows hidden by one record reappear
    // for the next.
    Page p;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[pass == 0 ? i : std::size(cases) - 1 - i];
            SCOPED_TRACE(c.what);
            p.page.refresh(&c.device);
            EXPECT_EQ(rowState(p, "capacityMaxTitle", "capacityMaxSectors", "capacityMaxBytes", "capacityMaxPercent"), c.max);
            EXPECT_EQ(rowState(p, "capacityVisibleTitle", "capacityVisibleSectors", "capacityVisibleBytes",
                               "capacityVisiblePercent"),
                      c.visible);
            EXPECT_EQ(rowState(p, "hpaTitle", "hpaSectors", "hpaBytes", "hpaPercent"), c.hpa);
            EXPECT_EQ(rowState(p, "dcoTitle", "dcoSectors", "dcoBytes", "dcoPercent"), c.dco);
            EXPECT_EQ(rowState(p, "capacityUnusedTitle", "capacityUnusedSectors", "capacityUnusedBytes",
                               "capacityUnusedPercent"),
                      c.unused);
            EXPECT_EQ(p.shown("hpaNoSizeTitle"), c.hpaLed);
            EXPECT_EQ(p.shown("hpaNoSize"), c.hpaLed);
            EXPECT_EQ(p.shown("dcoNoSizeTitle"), c.dcoLed);
            EXPECT_EQ(p.shown("dcoNoSize"), c.dcoLed);
            // The LED text is checked even while its row is hidden.
            EXPECT_EQ(p.text("hpaNoSize"), "Refer to LED on device");
            EXPECT_EQ(p.text("sectorSize"), c.sectorSize);
        }
    }
}

TEST(WidgetDrive, Status)
{
    struct Case {
        const char* what;
        std::function<void(Device&)> change;
        bool groupShown;
        QString message; // empty: the values are shown
        std::map<std::string, QString> values;
    };
    // All five status values unknown; this is the base for the three message cases.
    const auto allUnknown = [](Device& d) {
        d.driveInfo.temperature[0] = -1;
        d.driveInfo.health[0] = -1;
        d.driveInfo.startsStops = -1;
        d.driveInfo.powerCycles = -1;
        d.driveInfo.badSectors = -1;
    };
    // Health 0 reads Healthy and 1 reads Failing, while -1 or 5 reads as unavailable and the other
    // values still show. SMART counters replace the dock's. When everything is unknown, buffer
    // version and bus type decide which message appears.
    const Case cases[] = {
        {"dock values", [](Device&) {}, true, QString(),
         {{"temperature", "41 \u00B0C"}, {"health", "Healthy"}, {"startsStops", "120"}, {"powerCycles", "98"},
          {"badSectors", "0"}}},
        {"temperature 0, failing, some unknown",
         [](Device& d) {
             d.driveInfo.temperature[0] = 0;
             d.driveInfo.health[0] = 1;
             d.driveInfo.powerCycles = -1;
         },
         true, QString(),
         {{"temperature", "0 \u00B0C"}, {"health", "Failing"}, {"startsStops", "120"}, {"powerCycles", kUnavailable},
          {"badSectors", "0"}}},
        {"SMART counters, health from the dock",
         [](Device& d) {
             d.driveInfo.smartValid = true;
             d.driveInfo.smart.temperature = 33;
             d.driveInfo.smart.startStopCount = 7;
             d.driveInfo.smart.powerCycleCount = 8;
             d.driveInfo.health[0] = -1;
         },
         true, QString(),
         {{"temperature", "33 \u00B0C"}, {"health", kUnavailable}, {"startsStops", "7"}, {"powerCycles", "8"},
          {"badSectors", kUnavailable}}},
        {"warming up",
         [&](Device& d) {
             allUnknown(d);
             // With all values unknown, buffer version 2 on bus type 11 selects the warming-up
             // message.
             d.dock.bufferVersion = 2;
             d.busType = 11;
         },
         true, "Drive is warming up...\nRescan in a few seconds.", {}},
        {"SATA",
         [&](Device& d) {
             allUnknown(d);
             // The same bus type with buffer version -1 selects the USB 2.0 hint instead.
             d.dock.bufferVersion = -1;
             d.busType = 11;
         },
         true, "Try connecting over USB 2.0 for status information.", {}},
        {"USB",
         [&](Device& d) {
             allUnknown(d);
             d.dock.bufferVersion = -1;
             // Bus type 7 with no buffer version gives the firmware-update message.
             d.busType = 7;
         },
         true, "Drive status information is unavailable. Check for firmware updates.", {}},
        {"health of 5 alone", [](Device& d) { d.driveInfo.health[0] = 5; }, true, QString(), {{"health", kUnavailable}}},
        {"write-blocker", [](Device& d) { d.isUsbTamblet = true; }, false, QString(), {}},
    };
    Page p;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[pass == 0 ? i : std::size(cases) - 1 - i];
            SCOPED_TRACE(c.what);
            // Each case starts from a fresh dock record and changes only what it names.
            Device d = dockWithDrive();
            c.change(d);
            p.page.refresh(&d);
            EXPECT_EQ(p.shown("groupStatus"), c.groupShown);
            // A hidden status group has no message or values left to check.
            if (!c.groupShown)
                continue;
            // Message and values exclude each other, so exactly one of statusMessage and
            // statusInfo is visible.
            EXPECT_EQ(p.shown("statusMessage"), !c.message.isEmpty());
            EXPECT_EQ(p.shown("statusInfo"), c.message.isEmpty());
            if (!c.message.isEmpty()) {
                EXPECT_EQ(p.text("statusMessage"), c.message);
            }
            // Only the listed labels are checked, so an empty map checks none.
            for (const auto& [name, value] : c.values)
                EXPECT_EQ(p.text(name.c_str()), value) << name;
        }
    }
}
