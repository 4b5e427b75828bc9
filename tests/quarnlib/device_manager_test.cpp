// The manager: what a scan lists and counts, the sticky last-error text, and SMART on demand.
#include "quarnlib_test_util.h"

#include <vector>

namespace {

class Manager : public ManagerTest {};

TEST_F(Manager, ScanListsDocksAndDrivesInDiskOrder)
{
    loadMachine("docks.json");
    // The eight letters below come back; L is left out because its product block is not
    // recognised, so the scan returns 8 rather than 9.
    ASSERT_EQ(mgr().FindDevices(QuarnFalse, QuarnFalse, QuarnFalse), 8);
    const std::vector<DeviceInfo>& devices = mgr().Devices();
    const char letters[] = {'E', 'F', 'G', 'H', 'I', 'J', 'K', 'P'};  // L's block is unknown
    ASSERT_EQ(devices.size(), std::size(letters));
    for (size_t i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(letters[i]);
        // index is the position in the kept list, so P, which follows the dropped L, still gets 7.
        EXPECT_EQ(devices[i].index, static_cast<int32_t>(i));
        EXPECT_EQ(devices[i].driveInfo.drive.volumes[0].letter, letters[i]);
        EXPECT_EQ(devices[i].dock.isQuarnDevice, letters[i] != 'P');
        EXPECT_TRUE(devices[i].driveInfo.valid);
        // The first option is QuarnFalse, so no SMART is read and smartValid stays false for every
        // record.
        EXPECT_FALSE(devices[i].driveInfo.smartValid);
        EXPECT_GT(devices[i].driveInfo.geometry.DiskSize.QuadPart, 0) << "read during identification";
    }
    EXPECT_EQ(mgr().QuarnDeviceCount(), 7);
    EXPECT_EQ(mgr().DriveOnlyCount(), 1);
    // L's failure text survives even though P, found after it, is kept; a successful
    // identification does not clear the text.
    EXPECT_EQ(mgr().GetLastError(), "GetDeviceInfo: Not a supported Quarn device.");
}

TEST_F(Manager, MakersOnlyDropsPlainDrives)
{
    loadMachine("docks.json");
    // With the third option on, P is rejected instead of being kept as a plain drive, leaving the
    // 7 docks.
    EXPECT_EQ(mgr().FindDevices(QuarnFalse, QuarnFalse, QuarnTrue), 7);
    EXPECT_EQ(mgr().QuarnDeviceCount(), 7);
    EXPECT_EQ(mgr().DriveOnlyCount(), 0);
    // P is identified after L, so its rejection text replaces L's as the last error.
    EXPECT_EQ(mgr().GetLastError(), "GetDeviceInfo: Could not get Quarn product information.");
    // Indexes are numbered over kept records only, so they run 0 to 6 with no hole where L or P
    // would be.
    for (size_t i = 0; i < mgr().Devices().size(); ++i)
        EXPECT_EQ(mgr().Devices()[i].index, static_cast<int32_t>(i));
}

TEST_F(Manager, TwoVolumesOfOneDiskMakeOneRecord)
{
    loadMachine("enumeration.json");
    // Volumes E and G share disk 4, so three disks give three records, not four.
    ASSERT_EQ(mgr().FindDevices(QuarnFalse, QuarnFalse, QuarnFalse), 3);
    const DeviceInfo& usb = mgr().Devices()[2];
    EXPECT_EQ(usb.busType, 7);
    EXPECT_EQ(usb.driveInfo.drive.diskNumber, 4);
    EXPECT_EQ(usb.driveInfo.drive.volumeCount, 2);
    EXPECT_EQ(usb.driveInfo.drive.volumes[0].letter, 'E');
    EXPECT_EQ(usb.driveInfo.drive.volumes[1].letter, 'G');
    EXPECT_EQ(fieldText(usb.driveInfo.drive.model), "HDD 500");
    // None of these disks is a recognised dock, so all three count as drive-only.
    EXPECT_EQ(mgr().DriveOnlyCount(), 3);
}

TEST_F(Manager, NoUsbFireWireOrSataDiskGivesNothing)
{
    // loadMachineText returns an empty string on success; C sits on a disk with bus type 10, and D
    // is a CD-ROM with no disk.
    ASSERT_EQ(zmsim::loadMachineText(R"({
      "volumes": [ { "letter": "C", "type": "fixed", "disks": [0] }, { "letter": "D", "type": "cdrom", "disks": [] } ],
      "disks": [ { "number": 0, "busType": 10, "identify": { "model": "SAS DISK", "sectors": 1000 } } ] })"),
              "");
    // Bus type 10 is rejected and the CD-ROM letter never reaches identification, so nothing is
    // listed even with the first two options on.
    EXPECT_EQ(mgr().FindDevices(QuarnTrue, QuarnTrue, QuarnFalse), 0);
    EXPECT_EQ(mgr().QuarnDeviceCount(), 0);
    EXPECT_EQ(mgr().DriveOnlyCount(), 0);
    EXPECT_EQ(mgr().GetLastError(), "GetDeviceInfo: Invalid bus type. Expected USB, FireWire, or SATA.");

    // A machine with no volumes at all also lists nothing.
    zmsim::loadEmptyMachine();
    EXPECT_EQ(mgr().FindDevices(QuarnFalse, QuarnFalse, QuarnFalse), 0);
}

TEST_F(Manager, SmartRefusalKeepsTheDriveAndLeavesItsText)
{
    loadMachine("passthrough.json");
    // H fails IDENTIFY, K answers with a SCSI status, M is too slow for SMART; L refuses SMART.
    ASSERT_EQ(mgr().FindDevices(QuarnTrue, QuarnFalse, QuarnFalse), 5);
    struct Case {
        char letter;
        bool smartValid;
    };
    const Case cases[] = {{'E', true}, {'F', true}, {'G', true}, {'L', false}, {'M', false}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const DeviceInfo& d = mgr().Devices()[i];
        EXPECT_EQ(d.driveInfo.drive.volumes[0].letter, cases[i].letter);
        EXPECT_EQ(d.driveInfo.smartValid, cases[i].smartValid) << cases[i].letter;
        // When SMART fails, powerOnHours keeps its 0xFFFFFFFF preset.
        EXPECT_EQ(d.driveInfo.smart.powerOnHours, cases[i].smartValid ? 1234u : 0xFFFFFFFFu);
    }
    // The SMART failure becomes the last error even though the drives stay listed.
    EXPECT_EQ(mgr().GetLastError(), "GetDeviceInfo: Could not get SMART information.");
}

TEST_F(Manager, OptionsCountOnlyAsQuarnTrue)
{
    loadMachine("passthrough.json");
    // Passing 2 shows the options are compared against QuarnTrue rather than tested for non-zero.
    mgr().FindDevices(static_cast<QuarnBool>(2), QuarnFalse, static_cast<QuarnBool>(2));
    EXPECT_EQ(mgr().DriveOnlyCount(), 5) << "plain drives stay: 2 is not QuarnTrue";
    // The byte checked is at index 14 in a 16-byte command and at index 9 otherwise; 0xB0 there
    // would mark a SMART request.
    for (const auto& cdb : zmsim::commandLog(1))
        EXPECT_NE(cdb.size() == 16 ? cdb[14] : cdb[9], 0xB0) << "no SMART was asked";
    const auto log = zmsim::commandLog(1);
    // Without SMART only three commands reach this log, in the order the message gives.
    ASSERT_EQ(log.size(), 3u) << "the write-blocker probe, IDENTIFY and the product information";
    // The first logged command must begin with 0x21, which pins the write-blocker probe as the
    // first command sent.
    EXPECT_EQ(log[0][0], 0x21);
}

TEST_F(Manager, CommandsOfOneDockPerScan)
{
    loadMachine("docks.json");
    mgr().FindDevices(QuarnFalse, QuarnFalse, QuarnFalse);
    EXPECT_EQ(zmsim::commandCount(1), 3u) << "the write-blocker probe, IDENTIFY and the product information";
    // Reloading the machine restarts the command count, so the second scan's total is 4 rather
    // than 7.
    loadMachine("docks.json");
    mgr().FindDevices(QuarnTrue, QuarnFalse, QuarnFalse);
    EXPECT_EQ(zmsim::commandCount(1), 4u) << "and SMART READ DATA";
}

TEST_F(Manager, LastErrorIsStickyUntilTheManagerIsRecreated)
{
    // A freshly built manager reports "No error.".
    EXPECT_EQ(mgr().GetLastError(), "No error.");
    loadMachine("docks.json");
    mgr().FindDevices(QuarnFalse, QuarnFalse, QuarnFalse);
    ASSERT_EQ(mgr().GetLastError(), "GetDeviceInfo: Not a supported Quarn device.");

    loadMachine("enumeration.json");
    // The second load replaces the machine; its single disk with bus type 11 identifies as a plain
    // drive.
    ASSERT_EQ(zmsim::loadMachineText(R"({ "volumes": [ { "letter": "C", "type": "fixed", "disks": [0] } ],
      "disks": [ { "number": 0, "busType": 11, "identify": { "model": "SIM SSD", "sectors": 1000 } } ] })"),
              "");
    EXPECT_EQ(mgr().FindDevices(QuarnFalse, QuarnFalse, QuarnFalse), 1);
    EXPECT_EQ(mgr().Devices().size(), 1u) << "a scan replaces the list";
    // A scan with no failures leaves the earlier failure text in place.
    EXPECT_EQ(mgr().GetLastError(), "GetDeviceInfo: Not a supported Quarn device.") << "a clean scan keeps it";

    // Destroying the singleton is the only way shown to clear the text; the next mgr() call gives
    // a manager with an empty list and zero counts.
    zmSingleton<DeviceInfoMgr>::Destroy();
    EXPECT_EQ(mgr().GetLastError(), "No error.");
    EXPECT_TRUE(mgr().Devices().empty());
    EXPECT_EQ(mgr().QuarnDeviceCount(), 0);
}

TEST_F(Manager, SmartOnDemand)
{
    ASSERT_EQ(zmsim::loadMachineText(R"({
      "volumes": [ { "letter": "E", "type": "fixed", "disks": [1] }, { "letter": "F", "type": "fixed", "disks": [2] } ],
      "disks": [
        { "number": 1, "busType": 7, "passThrough": "cdb12", "identify": { "model": "X", "sectors": 1 },
          "smart": [ { "id": 194, "raw": 262182 }, { "id": 5, "raw": 3 } ] },
        { "number": 2, "busType": 7, "smartRefused": true, "identify": { "model": "X", "sectors": 1 },
          "smart": [ { "id": 194, "raw": 30 } ] } ] })"),
              "");
    // powerOnHours is preset to 77 so the test can show that attributes missing from the answer
    // leave the caller's value alone.
    SMART_DATA values;
    values.powerOnHours = 77;
    // E takes 12-byte pass-through commands; its attributes 194 and 5 fill temperature and
    // reallocatedSectors.
    ASSERT_TRUE(mgr().GetSmartData('E', values));
    // 262182 is 0x40026; only its low 16 bits, 0x26, are kept.
    EXPECT_EQ(values.temperature, 0x26u) << "low 16 bits of 0x40026";
    EXPECT_EQ(values.reallocatedSectors, 3u);
    EXPECT_EQ(values.powerOnHours, 77u) << "absent attributes keep the caller's value";

    SMART_DATA untouched;
    // F refuses SMART, so the call fails and leaves the struct at its 0xFFFFFFFF presets.
    EXPECT_FALSE(mgr().GetSmartData('F', untouched));
    EXPECT_EQ(untouched.temperature, 0xFFFFFFFFu);
    // Q is not a volume of this machine, so this call fails as well.
    EXPECT_FALSE(mgr().GetSmartData('Q', untouched));
    EXPECT_EQ(mgr().GetLastError(), "No error.") << "on-demand SMART leaves the text alone";
}

}  // namespace
