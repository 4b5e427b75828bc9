// The Product page's display rules over constructed devices, offscreen.
#include "product_test_util.h"

#include "DialogScript.h"
#include "Settings.h"
#include "WaitUntil.h"

#include "../core/qt_print.h"

#include <zmplatform/simulation.h>

#include <QGroupBox>
#include <QSignalSpy>

#include <functional>

namespace {

// Gray italic markup that stands in for a value the device lacks. It is rendered as rich text.
const char kUnavailable[] = "<font color='gray'><i>Unavailable</i></font>";
// The text shown when refresh gets no device at all.
const char kNoProducts[] =
    "<p>No Quarn products could be found.</p><p><b><u>USB 3.0 or eSATA connections</u></b><br>A drive must be "
    "attached to recognize the product.</p><p><b><u>USB 2.0 or FireWire</u></b><br>Drives are not necessary for "
    "detection.<br>Connect the product without drives to modify settings.</p>";
// The digest the page counts as verified. With it the badge shows; any other non-zero digest only
// shows the hash.
const char kKnownDigest[] = "9a8b7c6d5e4f30211203f4e5d6c7b8a9";

// Checks the object names, texts and style sheets of the form. The other tests find their widgets
// by these names.
TEST_F(ProductPageTest, TheFormHoldsItsNamesTextsAndStyles)
{
    const struct {
        const char* name;
        const char* text;
    } titles[] = {
        {"title", "Product"},          {"subtitle", "Subtitle"},       {"manufacturerTitle", "Manufacturer:"},
        {"uniqueIdTitle", "Unique ID:"}, {"connectionTitle", "Connection:"}, {"firmwareTitle", "Version:"},
        {"firmwareHashTitle", "Hash:"}, {"firmwareVerified", "Verified"}, {"usbVidTitle", "Vendor:"},
        {"usbPidTitle", "Product:"},    {"fwVidTitle", "Vendor:"},       {"fwChipIdTitle", "Chip:"},
        {"label", "Status:"},           {"label_2", "Test Result:"},
    };
    // ASSERT stops at the first missing label, because the next line dereferences it.
    for (const auto& t : titles) {
        ASSERT_NE(label(t.name), nullptr) << t.name;
        EXPECT_EQ(label(t.name)->text(), t.text) << t.name;
    }
    // These value labels take their text from the device, so only their presence is checked here.
    for (const char* name : {"message", "manufacturer", "uniqueId", "connection", "firmware", "firmwareHash", "usbVid",
                             "usbPid", "fwVid", "fwChipId", "readWriteStatus", "writeBlockTestResult"})
        EXPECT_NE(label(name), nullptr) << name;
    const struct {
        const char* name;
        const char* title;
    } groups[] = {{"groupDetails", ""},      {"groupFirmware", "Firmware"}, {"groupUsb", "USB IDs"},
                  {"groupFireWire", "FireWire IDs"}, {"groupReadWrite", "Write-Block Test"}};
    for (const auto& g : groups) {
        auto* group = page->findChild<QGroupBox*>(g.name);
        ASSERT_NE(group, nullptr) << g.name;
        EXPECT_EQ(group->title(), g.title);
    }
    EXPECT_NE(page->findChild<QFrame*>("productInfo"), nullptr);
    EXPECT_EQ(button("buttonTest")->text(), "Start Test");
    EXPECT_EQ(page->windowTitle(), "Form");
    EXPECT_TRUE(label("subtitle")->wordWrap());
    EXPECT_TRUE(label("message")->wordWrap());
    EXPECT_EQ(widget("groupUsb")->styleSheet(),
              "QGroupBox {\nborder-top-right-radius: 0px;\nborder-bottom-right-radius: 0px;\n}");
    EXPECT_EQ(widget("groupFireWire")->styleSheet(),
              "QGroupBox {\nborder-top-left-radius: 0px;\nborder-bottom-left-radius: 0px;\nborder-left: 0px;\n}");
    EXPECT_EQ(widget("firmwareVerified")->styleSheet(),
              "background-color: seagreen; color: white; padding: 3px; font-size: 8pt;");
}

// Refreshing first with a device that has a hash, then with nullptr, checks that the null refresh
// hides what the first refresh showed, instead of only setting the message.
TEST_F(ProductPageTest, NoDeviceShowsTheMessageOnly)
{
    Device device = tambletDevice();
    setFieldText(device.dock.firmwareHash, kKnownDigest);
    page->refresh(&device);
    page->refresh(nullptr);

    EXPECT_EQ(label("title")->text(), "Product");
    EXPECT_EQ(label("message")->text(), kNoProducts);
    // The message carries no style sheet here, unlike the goldenrod connection hint.
    EXPECT_EQ(label("message")->styleSheet(), "");
    EXPECT_TRUE(shown("message"));
    for (const char* name : {"subtitle", "productInfo", "firmwareHash", "firmwareHashTitle", "firmwareVerified"})
        EXPECT_FALSE(shown(name)) << name;
    // isHidden reads the button's own flag. Without a device the firmware button is not hidden.
    EXPECT_FALSE(button("buttonFirmware")->isHidden());
}

// Block versions -1, 0 and 1 give the USB 2.0 hint, and version 2 gives none. Product 23, or a
// name equal to the catalog's first name of product 23, turns the hint to FireWire; another name
// of product 23 does not. A unit, a device from the bridge-chip library or a missing drive
// suppresses the hint whatever the version.
TEST_F(ProductPageTest, TheConnectionHintAndItsProductName)
{
    const struct {
        const char* name;
        std::function<void(Device&)> change;
        const char* hint; // empty: the message is hidden
    } cases[] = {
        {"no block", [](Device& d) { d.dock.bufferVersion = -1; }, "USB 2.0"},
        {"block version 0", [](Device& d) { d.dock.bufferVersion = 0; }, "USB 2.0"},
        {"block version 1", [](Device& d) { d.dock.bufferVersion = 1; }, "USB 2.0"},
        {"product 23", [](Device& d) { d.dock.bufferVersion = 1; d.dock.productId = 23; }, "FireWire"},
        {"first catalog name of 23",
         [](Device& d) { d.dock.bufferVersion = 0; setFieldText(d.dock.name, kFireWireHintProductName); }, "FireWire"},
        {"another name of 23", [](Device& d) { d.dock.bufferVersion = 0; setFieldText(d.dock.name, "Isen FW800"); },
         "USB 2.0"},
        {"block version 2", [](Device& d) { d.dock.bufferVersion = 2; }, ""},
        {"write-blocker unit", [](Device& d) { d.dock.bufferVersion = -1; d.isUsbTamblet = true; }, ""},
        {"from the bridge-chip library", [](Device& d) { d.dock.bufferVersion = 0; d.fromBridgeLibrary = true; }, ""},
        {"no drive", [](Device& d) { d.dock.bufferVersion = 0; d.driveInfo.valid = false; }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh dockDevice, so only its own change differs from the
        // default.
        Device device = dockDevice();
        c.change(device);
        page->refresh(&device);
        if (*c.hint) {
            EXPECT_TRUE(shown("message"));
            EXPECT_EQ(label("message")->text(),
                      QString("Remove the drive and connect over %1 to view more information.").arg(c.hint));
            EXPECT_EQ(label("message")->styleSheet(),
                      "background-color: goldenrod; border-color: goldenrod; color: white; padding: 10px;");
        } else {
            EXPECT_FALSE(shown("message"));
            EXPECT_EQ(label("message")->styleSheet(), "");
        }
        // Product information shows and the subtitle stays hidden whether or not the hint appears.
        EXPECT_TRUE(shown("productInfo"));
        EXPECT_FALSE(shown("subtitle"));
    }
}

// An empty manufacturer shows as empty text, but an empty serial shows as Unavailable. The serial
// ABCDEF0123456789 reads as not stored on docks and on units alike. The serials 00000000001A and
// 00000000001B read as not stored only on a unit; a dock shows them as they are.
TEST_F(ProductPageTest, DetailLabels)
{
    const char* const valueNotStored = "<font color='gray'><i>Value not stored.</i></font>";
    // Product ids print in decimal, four digits, keeping the last four: 21 gives 0021, 12345 gives
    // 2345. Vendor ids print as four uppercase hex digits, so 0xab gives 00AB. Only -1 marks an
    // absent value. A chip id with the top bit set is negative as int32_t, yet it prints as
    // 8000ABCD.
    const struct {
        const char* name;
        std::function<void(Device&)> change;
        const char* label;
        const char* text;
    } cases[] = {
        {"title", [](Device&) {}, "title", "Corran 4 SAS"},
        {"manufacturer", [](Device&) {}, "manufacturer", "Quarn"},
        {"empty manufacturer", [](Device& d) { setFieldText(d.dock.vendorName, ""); }, "manufacturer", ""},
        {"serial", [](Device&) {}, "uniqueId", "QC-0001"},
        {"empty serial", [](Device& d) { setFieldText(d.dock.serialNumber, ""); }, "uniqueId", kUnavailable},
        {"placeholder serial on a dock", [](Device& d) { setFieldText(d.dock.serialNumber, "ABCDEF0123456789"); },
         "uniqueId", valueNotStored},
        {"unit serial on a dock", [](Device& d) { setFieldText(d.dock.serialNumber, "00000000001A"); }, "uniqueId",
         "00000000001A"},
        {"unit serial 1A on a unit",
         [](Device& d) { d.isUsbTamblet = true; setFieldText(d.dock.serialNumber, "00000000001A"); }, "uniqueId",
         valueNotStored},
        {"unit serial 1B on a unit",
         [](Device& d) { d.isUsbTamblet = true; setFieldText(d.dock.serialNumber, "00000000001B"); }, "uniqueId",
         valueNotStored},
        {"placeholder serial on a unit",
         [](Device& d) { d.isUsbTamblet = true; setFieldText(d.dock.serialNumber, "ABCDEF0123456789"); }, "uniqueId",
         valueNotStored},
        {"markup in a serial", [](Device& d) { setFieldText(d.dock.serialNumber, "<b>S</b>&amp;"); }, "uniqueId",
         "<b>S</b>&amp;"},
        {"FireWire bus", [](Device& d) { d.busType = 4; }, "connection", "FireWire"},
        {"USB bus", [](Device& d) { d.busType = 7; }, "connection", "USB"},
        {"SATA bus", [](Device& d) { d.busType = 11; }, "connection", "SATA/eSATA"},
        {"other bus", [](Device& d) { d.busType = 1; }, "connection", "Unknown"},
        {"firmware", [](Device&) {}, "firmware", "f_10_0007"},
        {"no firmware", [](Device& d) { setFieldText(d.dock.firmwareVersion, ""); }, "firmware", kUnavailable},
        {"product 21", [](Device& d) { d.dock.productId = 21; }, "usbPid", "0021"},
        {"product 100", [](Device& d) { d.dock.productId = 100; }, "usbPid", "0100"},
        {"product 12345", [](Device& d) { d.dock.productId = 12345; }, "usbPid", "2345"},
        {"no product", [](Device& d) { d.dock.productId = -1; }, "usbPid", kUnavailable},
        {"vendor", [](Device&) {}, "usbVid", "2F5A"},
        {"small vendor", [](Device& d) { d.dock.usbVendorId = 0xab; }, "usbVid", "00AB"},
        {"no vendor", [](Device& d) { d.dock.usbVendorId = -1; }, "usbVid", kUnavailable},
        {"FireWire vendor", [](Device&) {}, "fwVid", "00A51C"},
        {"no FireWire vendor", [](Device& d) { d.dock.fireWireVendorId = -1; }, "fwVid", kUnavailable},
        {"chip", [](Device&) {}, "fwChipId", "0012ABCD"},
        {"chip with the top bit", [](Device& d) { d.dock.chipIdLo = int32_t(0x8000ABCDu); }, "fwChipId", "8000ABCD"},
        {"no chip", [](Device& d) { d.dock.chipIdLo = -1; }, "fwChipId", kUnavailable},
        {"read/write", [](Device& d) { d.dock.readWriteMode = 0; }, "readWriteStatus",
         "<font color='crimson'><b>Read/write mode</b></font>"},
        {"write-blocked", [](Device& d) { d.dock.readWriteMode = 1; }, "readWriteStatus",
         "<font color='seagreen'><b>Write-blocked</b></font>"},
        {"no mode", [](Device& d) { d.dock.readWriteMode = -1; }, "readWriteStatus", kUnavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Device device = dockDevice();
        c.change(device);
        page->refresh(&device);
        QLabel* shownLabel = label(c.label);
        EXPECT_EQ(shownLabel->text(), c.text);
        // Markup of the page renders; a device's own text never does.
        const bool pageMarkup = QString(c.text).startsWith("<font");
        // The format is tied to the expected text's prefix, so every case also checks the format,
        // including the Unavailable and Value not stored markup.
        EXPECT_EQ(shownLabel->textFormat(), pageMarkup ? Qt::RichText : Qt::PlainText);
    }
}

// On a unit the FireWire group is always hidden and the firmware button offers the digest. The
// hash and its title show only for a non-empty, non-zero digest, and the button shows exactly when
// they do not. The badge needs kKnownDigest.
TEST_F(ProductPageTest, WriteBlockerUnitFirmwareArea)
{
    const struct {
        const char* name;
        const char* digest;
        bool hashShown;
        bool badge;
    } cases[] = {
        {"no digest", "", false, false},
        {"expected digest", kKnownDigest, true, true},
        {"other digest", "00ab0123456789abcdeffedcba987654", true, false},
        // The library's text for a unit that delivered none: not calculated.
        {"all zeros", "00000000000000000000000000000000", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Device device = tambletDevice();
        setFieldText(device.dock.firmwareHash, c.digest);
        page->refresh(&device);
        EXPECT_FALSE(shown("groupFireWire"));
        EXPECT_EQ(button("buttonFirmware")->text(), "Calculate Firmware Hash");
        EXPECT_EQ(shown("firmwareHash"), c.hashShown);
        EXPECT_EQ(shown("firmwareHashTitle"), c.hashShown);
        EXPECT_EQ(shown("firmwareVerified"), c.badge);
        EXPECT_EQ(shown("buttonFirmware"), !c.hashShown);
        if (c.hashShown) {
            EXPECT_EQ(label("firmwareHash")->text(), c.digest);
        }
    }
}

// Switches from a dock with the hint, to a unit with the known digest in mode 0, and back to the
// dock. Each refresh must set every widget, so nothing from the unit outlives the switch back, and
// the dock's hint and FireWire group return.
TEST_F(ProductPageTest, EachRefreshSetsTheWholeStateBothWays)
{
    Device unit = tambletDevice();
    setFieldText(unit.dock.firmwareHash, kKnownDigest);
    unit.dock.readWriteMode = 0;
    Device dock = dockDevice();
    dock.dock.bufferVersion = 0;

    page->refresh(&dock);
    page->refresh(&unit);
    EXPECT_FALSE(shown("message"));
    EXPECT_FALSE(shown("groupFireWire"));
    EXPECT_TRUE(shown("firmwareVerified"));
    // A unit in read/write mode 0 cannot start the write-block test.
    EXPECT_FALSE(button("buttonTest")->isEnabled());

    page->refresh(&dock);
    EXPECT_TRUE(shown("message"));
    EXPECT_TRUE(shown("groupFireWire"));
    EXPECT_FALSE(shown("firmwareVerified"));
    EXPECT_FALSE(shown("firmwareHash"));
    EXPECT_TRUE(shown("buttonFirmware"));
    EXPECT_EQ(button("buttonFirmware")->text(), "Check for Updates");
    EXPECT_TRUE(button("buttonTest")->isEnabled());
    EXPECT_EQ(label("title")->text(), "Corran 4 SAS");
}

TEST_F(ProductPageTest, TheFirmwareButtonAsksForTheFirmwarePageOnlyForOtherProducts)
{
    // Counts emissions of checkFirmware from here on.
    QSignalSpy asked(page.get(), &WidgetProduct::checkFirmware);
    Device dock = dockDevice();
    page->refresh(&dock);
    // Two refreshes of the same dock come before a single click. If each refresh added a
    // connection, the click would emit twice.
    page->refresh(&dock);
    button("buttonFirmware")->click();
    EXPECT_EQ(asked.size(), 1) << "earlier connections are removed on every refresh";

    // On a unit it starts the digest instead (no unit answers here: the library's zeros come back once the
    // request's minute has run out, 1.2 s at this scale).
    zmsim::setTimeScale(0.02);
    Device unit = tambletDevice();
    page->refresh(&unit);
    button("buttonFirmware")->click();
    // The progress dialog shows as soon as the click returns. waitUntil then polls until the page
    // releases it.
    EXPECT_NE(shownProgress(), nullptr);
    ASSERT_TRUE(waitUntil([] { return shownProgress() == nullptr; }, "the digest's progress dialog released"));
    // The count stays at 1, so the unit's button did not ask for the firmware page.
    EXPECT_EQ(asked.size(), 1);
}

// Result 0 means never tested, -1 not completed, 1 read/write and 2 write-blocked. A dock
// reporting mode 1 with result 1 raises the warning. A unit in mode 0 cannot be tested, so its
// button is disabled; a unit without a mode (-1) counts as untested and stays enabled.
TEST_F(ProductPageTest, WriteBlockTestArea)
{
    const char* const notTested = "<font color='gray'>Not tested.</font>";
    const struct {
        const char* name;
        bool unit;
        int mode;
        int result;
        const char* text;
        bool enabled;
        bool warning;
    } cases[] = {
        {"never tested", false, 1, 0, notTested, true, false},
        {"not completed", false, 1, -1, "<font color='gray'>Test failed. Try again.</font>", true, false},
        {"read/write", false, 0, 1,
         "Test complete. Device is <font color='crimson'><b>read/write</b></font>.", true, false},
        {"write-blocked", false, 1, 2,
         "Test complete. Device is <font color='seagreen'><b>write-blocked</b></font>.", true, false},
        {"reports write-blocked, tested read/write", false, 1, 1,
         "Test complete. Device is <font color='crimson'><b>read/write</b></font>.", true, true},
        {"unit in read/write mode", true, 0, 0, "<font color='gray'>Switch to write-blocked mode to test.</font>",
         false, false},
        {"unit without a mode", true, -1, 0, notTested, true, false},
        {"unit write-blocked", true, 1, 2,
         "Test complete. Device is <font color='seagreen'><b>write-blocked</b></font>.", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Device device = c.unit ? tambletDevice() : dockDevice();
        device.dock.readWriteMode = c.mode;
        device.writeBlockTestResult = c.result;
        // The script is set up before refresh because the warning box opens inside refresh. Two Ok
        // presses cover the two refreshes below.
        DialogScript script;
        if (c.warning)
            script.press(QMessageBox::Ok).press(QMessageBox::Ok);
        page->refresh(&device);
        EXPECT_EQ(label("writeBlockTestResult")->text(), c.text);
        EXPECT_EQ(button("buttonTest")->isEnabled(), c.enabled);
        // The warning comes again each time the device is shown.
        page->refresh(&device);
        // Every case other than the contradicted one shows no box at all.
        ASSERT_EQ(script.boxes.size(), c.warning ? 2u : 0u);
        for (const SeenBox& box : script.boxes) {
            EXPECT_EQ(box.title, "Write-block test failed");
            EXPECT_EQ(box.text, "***WARNING!***\n\nDrevik has identified this product as read/write despite "
                                "reporting as write-blocked. Please contact Quarn Tech Support (" +
                                    settingEndpointSupportEmail() + ").");
            EXPECT_EQ(box.icon, QMessageBox::Critical);
            EXPECT_EQ(box.buttons, QStringList({"OK"}));
        }
    }
}

} // namespace
