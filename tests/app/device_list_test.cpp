// The device list after a scan: entry texts, the page the window turns to, the time stamp, and the
// box about rejected devices.
#include "app_test_util.h"

#include <DialogScript.h>
#include <FieldText.h>

#include <QAbstractButton>
#include <QFrame>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace {

TEST_F(WindowTest, AScannedDockIsListedWithItsVolumesAndShownOnTheDrivePage)
{
    loadMachineText(oneDockMachine("QC4S-000123", "SIM HDD 500", "D1"));
    open();
    // The machine's G: volume has an empty label, so its entry text falls back to "Local Disk"; E:
    // shows its label "EVIDENCE".
    EXPECT_EQ(deviceTexts(), QStringList{"Quarn Corran 4 SAS | EVIDENCE (E:), Local Disk (G:)"});
    // Each entry's item data holds the manager's device index, so the only device found carries 0.
    EXPECT_EQ(devices()->itemData(0).toInt(), 0);
    EXPECT_TRUE(child<QPushButton>("buttonSave")->isVisible());
    EXPECT_EQ(stack()->currentIndex(), TabDrive);
    EXPECT_EQ(tree()->currentItem()->text(0), "Drive");
    EXPECT_TRUE(child<QFrame>("frameInfo")->isVisible());

    const QDateTime lastScan = Drevik3Internals::manager(*window)->GetLastScan();
    ASSERT_TRUE(lastScan.isValid());
    // The expected text is built from the manager's own last-scan time, and "0 seconds ago"
    // assumes this check runs less than a second after the scan is taken in.
    EXPECT_EQ(timestamp(), QStringLiteral("Information last retrieved at %1 (0 seconds ago).")
                               .arg(lastScan.toString("h:mm AP on MMMM d, yyyy")));

    // On any page but About a later scan keeps the page.
    tree()->setCurrentItem(tree()->topLevelItem(TabAdministration)->child(1));
    // The second child under the Administration item turns the stack to the log page; the assert
    // confirms that before the rescan is tested against it.
    ASSERT_EQ(stack()->currentIndex(), TabLog);
    rescan();
    EXPECT_EQ(stack()->currentIndex(), TabLog);
}

// A rebuild empties the combo box before refilling it, and the pages must not keep a pointer into
// the old device list during that gap.
TEST_F(WindowTest, WhileTheListIsRebuiltThePagesGetNoDevice)
{
    loadMachineText(oneDockMachine("QC4S-000123", "SIM HDD 500", "D1"));
    open();
    ASSERT_EQ(deviceTexts().size(), 1);
    QWidget* drivePage = stack()->widget(TabDrive);
    ASSERT_NE(drivePage, nullptr);
    auto* details = drivePage->findChild<QGroupBox*>(QStringLiteral("groupDetails"));
    ASSERT_NE(details, nullptr);

    // Connected after the window's own slot, so this sees what the pages were just given.
    struct Seen {
        const Device* device;
        bool detailsShown;
    };
    QVector<Seen> whileEmpty;
    // The lambda only records emissions with index -1, which a QComboBox sends when it has been
    // emptied; other index changes during the rebuild are ignored.
    const auto connection =
        QObject::connect(devices(), QOverload<int>::of(&QComboBox::currentIndexChanged), [&](int index) {
            if (index == -1)
                whileEmpty.append({Drevik3Internals::currentDevice(*window), !details->isHidden()});
        });
    rescan();
    // The lambda holds references to whileEmpty and details; disconnecting here keeps later
    // emissions, such as those during the window's teardown, from reaching them after this test
    // body ends.
    QObject::disconnect(connection);

    // The rescan found the dock again: an empty list must not stand for its first entry.
    ASSERT_FALSE(whileEmpty.isEmpty()) << "the list was never empty during the rebuild";
    for (const Seen& seen : whileEmpty) {
        EXPECT_EQ(seen.device, nullptr);
        EXPECT_FALSE(seen.detailsShown);
    }
    // The comparison is by pointer, so the window must hold the manager's own device, not a copy
    // of it.
    EXPECT_EQ(Drevik3Internals::currentDevice(*window), Drevik3Internals::manager(*window)->GetDevicePtr(0));
    EXPECT_FALSE(details->isHidden());
}

TEST_F(WindowTest, EntryTextsFollowNameDriveAndVolumes)
{
    loadMachineText(oneDockMachine("QC4S-000123", "SIM HDD 500", "D1"));
    open();
    DeviceIoManager* manager = Drevik3Internals::manager(*window);
    struct Case {
        const char* what;
        bool maker;
        bool drive;
        int volumes;
        const char* text;
    };
    const Case cases[] = {
        {"two volumes", true, true, 2, "Quarn Corran 4 SAS | EVIDENCE (E:), Local Disk (G:)"},
        {"one volume", true, true, 1, "Quarn Corran 4 SAS | EVIDENCE (E:)"},
        {"no mounted volume", true, true, 0, "Quarn Corran 4 SAS | "},
        {"no drive", true, false, 2, "Quarn Corran 4 SAS"},
        {"not the maker's", false, true, 2, "EVIDENCE (E:), Local Disk (G:)"},
    };
    // Each case edits the first device in place and calls rescanDone directly rather than rescan,
    // so no new scan replaces the edited fields before the list is rebuilt.
    for (const Case& c : cases) {
        Device* d = manager->GetDevicePtr(0);
        ASSERT_NE(d, nullptr);
        d->dock.isQuarnDevice = c.maker;
        d->driveInfo.valid = c.drive;
        d->driveInfo.drive.volumeCount = c.volumes;
        window->rescanDone();
        EXPECT_EQ(deviceTexts(), QStringList{c.text}) << c.what;
    }
}

TEST_F(WindowTest, ADockWithoutADriveIsShownOnTheProductPage)
{
    // No maker product among the drives, so the uploader library is asked and finds a dock alone.
    loadMachineText(R"json({ "volumes": [], "disks": [], "bridgeChips": { "docks": [
        { "attached": "usb", "chipType": 20, "productId": 36, "productName": "Isen 3 (USB 3.0)",
          "serialNumber": "IS3-000451", "vendorName": "Quarn", "usbVendorId": 12122, "firmware": "FW f_10_0005" } ] } })json");
    open();
    // With no drive behind the dock, the entry has no " | " part, the same as the "no drive" case
    // above.
    EXPECT_EQ(deviceTexts(), QStringList{"Isen 3 (USB 3.0)"});
    EXPECT_EQ(stack()->currentIndex(), TabProduct);
    EXPECT_EQ(tree()->currentItem()->text(0), "Product");
}

TEST_F(WindowTest, RejectedDevicesAreReportedWithTheirReasons)
{
    // Builds one disk of a maker's dock with the given product-info fields. Disk n gets drive
    // serial "S<n>", so each disk stays distinct.
    const auto dock = [](int disk, const std::string& fields) {
        return R"({ "number": )" + std::to_string(disk) + R"(, "busType": 7,
          "identify": { "model": "SIM HDD 250", "serial": "S)" + std::to_string(disk) +
               R"(", "firmware": "1.0", "sectors": 488397168 },
          "productInfo": { "version": 4, )" + fields + " } }";
    };
    std::string volumes, disks;
    // Only the first dock is accepted. The second has product ID 64, shown below in hex as 40. The
    // third has vendor ID 4660 and no serial, so its text ends in "SAS " with no serial in
    // parentheses. The fourth has product ID 153, shown as 99.
    const std::string fields[] = {
        R"("name": "Corran 4 SAS", "vendor": "Quarn", "usbVendorId": 12122, "usbProductId": 49, "serial": "QC-1")",
        R"("name": "Glimra SAS", "vendor": "Quarn", "usbVendorId": 12122, "usbProductId": 64, "serial": "GS-0001")",
        R"("name": "Corran 4 SAS", "vendor": "Quarn", "usbVendorId": 4660, "usbProductId": 49)",
        R"("name": "Corran 4 SAS", "vendor": "Quarn", "usbVendorId": 12122, "usbProductId": 153, "serial": "NK-7")",
    };
    for (int i = 0; i < 4; ++i) {
        const std::string letter(1, char('E' + i));
        // Volume letters run E to H, each on disk i+1; only the accepted first dock's E: reaches
        // the list, shown as "Local Disk" since it has no label.
        volumes += std::string(i ? "," : "") + R"({ "letter": ")" + letter + R"(", "type": "fixed", "disks": [)" +
                   std::to_string(i + 1) + "] }";
        disks += std::string(i ? "," : "") + dock(i + 1, fields[i]);
    }
    loadMachineText(R"({ "volumes": [)" + volumes + R"(], "disks": [)" + disks + "] }");

    DialogScript script;
    bool scanDialogUp = false;
    // The handler records whether the scan dialog was still visible when the box appeared, then
    // closes the box with OK so the scan can finish.
    script.act([&](QMessageBox& box) {
        scanDialogUp = scanDialog() && scanDialog()->isVisible();
        box.button(QMessageBox::Ok)->click();
    });
    open();
    ASSERT_EQ(script.boxes.size(), 1u);
    const SeenBox& box = script.boxes[0];
    EXPECT_EQ(box.title, "Incompatible Devices");
    EXPECT_EQ(box.text, "Some devices detected are not compatible with Drevik.");
    // Accepted docks are left out, and each rejected one ends with a blank line. The product ID 49
    // of the third dock prints as 31, the same hex form as the others.
    EXPECT_EQ(box.detailedText.toStdString(),
              std::string("Glimra SAS (GS-0001)\nProduct ID: 40\nReason: Product not supported by Drevik. Try using Quarn "
              "Tunevale.\n\n"
              "Quarn Corran 4 SAS \nProduct ID: 31\nReason: Non-Quarn device.\n\n"
              "Quarn Corran 4 SAS (NK-7)\nProduct ID: 99\nReason: Unrecognized Quarn product.\n\n"));
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.parent, nullptr);
    EXPECT_EQ(box.buttons, (QStringList{"OK", "Show Details..."}));
    // The box comes while the scan's dialog is still up; the accepted dock is listed as usual.
    EXPECT_TRUE(scanDialogUp);
    // Only the first dock survives, so its volume E: is the one listed.
    EXPECT_EQ(deviceTexts(), QStringList{"Quarn Corran 4 SAS | Local Disk (E:)"});
}

} // namespace

namespace {

TEST_F(WindowTest, ARejectionWithoutAReasonSaysSo)
{
    // The uploader library's dock gives no vendor text, so the support test names no reason.
    loadMachineText(R"({ "volumes": [], "disks": [], "bridgeChips": { "docks": [
        { "attached": "usb", "chipType": 20, "productId": 36, "productName": "Isen 3",
          "serialNumber": "IS3-1", "usbVendorId": 12122 } ] } })");
    DialogScript script;
    script.press(QMessageBox::Ok);
    open();
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].detailedText.toStdString(), "Isen 3 (IS3-1)\nProduct ID: 24\nReason: Reason unknown.\n\n");
    // With the only dock rejected, the list shows its placeholder text and the window turns to the
    // About page.
    EXPECT_EQ(deviceTexts(), QStringList{"No devices found."});
    EXPECT_EQ(stack()->currentIndex(), TabAbout);
}

} // namespace

namespace {

TEST_F(WindowTest, TheDemoMachineListsEveryKindOfDevice)
{
    loadMachine(QStringLiteral(DEMO_MACHINE));
    DialogScript script;
    script.press(QMessageBox::Ok);
    open();
    // The system disk and the SATA drive of another maker are not the maker's products.
    EXPECT_EQ(deviceTexts(), (QStringList{"Quarn Corran 4 SAS | EVIDENCE (E:), Local Disk (G:)",
                                          "USB Tamblet | CASE-0042 (K:)", "Isen 3 (USB 3.0) | ISEN-CASE (M:)"}));
    // The dock without a readable product block was completed in place from the uploader library.
    const Device bridged = Drevik3Internals::manager(*window)->GetDevice(2);
    // The bridged device's serial still comes from the uploader library, as the next check shows.
    EXPECT_FALSE(bridged.fromBridgeLibrary);
    EXPECT_EQ(fieldText(bridged.dock.serialNumber), "IS3-000451");
    EXPECT_TRUE(bridged.driveInfo.valid);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].detailedText.toStdString(),
              "Quarn Corran 4 SAS (QC4S-990001)\nProduct ID: 31\nReason: Non-Quarn device.\n\n");
}

TEST_F(WindowTest, TheHpaDcoMachineOffersItsDocksBehaviorForChangeAndSavesIt)
{
    loadMachine(QStringLiteral(HPA_DCO_MACHINE));
    open();
    ASSERT_EQ(deviceTexts(), QStringList{"Isen 3 (USB 3.0)"});
    // The dock starts in mode 0, which the page shows as "leave in place".
    ASSERT_EQ(Drevik3Internals::manager(*window)->GetDevice(0).dock.hpaDcoMode, 0);
    tree()->setCurrentItem(tree()->topLevelItem(TabHpaDco));
    ASSERT_EQ(stack()->currentIndex(), TabHpaDco);
    QWidget* page = stack()->currentWidget();
    // The object name is matched exactly as the page's form spells it.
    auto* permanentlyUnhideHpa = page->findChild<QRadioButton*>("radioPermUnideHpa");
    auto* save = page->findChild<QPushButton*>("buttonSave");
    ASSERT_TRUE(permanentlyUnhideHpa && save);
    EXPECT_TRUE(page->findChild<QFrame*>("frameHpaDco")->isVisible());
    EXPECT_FALSE(page->findChild<QLabel*>("message")->isVisible()) << "no view-only or unsupported message";
    EXPECT_TRUE(page->findChild<QRadioButton*>("radioLeaveInPlace")->isChecked());
    EXPECT_TRUE(permanentlyUnhideHpa->isEnabled());
    EXPECT_TRUE(save->isVisible());

    // Choosing a different behavior enables Save; with the initial choice still checked the save
    // is not tested.
    permanentlyUnhideHpa->click();
    ASSERT_TRUE(save->isEnabled());
    DialogScript script;
    // The answer is queued before the click so the box that ends the save is closed as soon as it
    // appears.
    script.press(QMessageBox::Ok);
    save->click();
    // The save's box does not come within click(), so the test waits for it instead of checking
    // right away.
    ASSERT_TRUE(waitUntil([&] { return !script.boxes.empty(); }, "the box that ends the save"));
    EXPECT_EQ(script.boxes[0].title.toStdString(), "Save Successful") << qPrintable(script.boxes[0].text);
    EXPECT_EQ(page->findChild<QLabel*>("saveStatus")->text().toStdString(), "Changes saved to device.");
    // The next scan reads the saved behavior back from the dock.
    rescan();
    // The mode read back differs from the 0 seen before the save, which shows the choice reached
    // the dock and was not only kept in the page.
    EXPECT_EQ(Drevik3Internals::manager(*window)->GetDevice(0).dock.hpaDcoMode, 2);
}

} // namespace
