// Which drives the window asks for SMART values once a scan is taken in.
#include "app_test_util.h"

#include <DialogScript.h>

#include <cstdint>
#include <iterator>
#include <vector>

namespace {

/// SMART READ DATA among the commands a simulated disk received, in either pass-through form.
int smartReadsOf(uint32_t disk)
{
    // Counts logged commands that match either layout. The three checked bytes sit at different
    // offsets in the 16-byte and the 12-byte form.
    int reads = 0;
    for (const std::vector<uint8_t>& cdb : zmsim::commandLog(disk)) {
        const bool ata16 = cdb.size() == 16 && cdb[0] == 0x85 && cdb[4] == 0xD0 && cdb[14] == 0xB0;
        const bool ata12 = cdb.size() == 12 && cdb[0] == 0xA1 && cdb[3] == 0xD0 && cdb[9] == 0xB0;
        // The sizes differ, so a command matches at most one layout and adds at most 1.
        reads += ata16 || ata12;
    }
    return reads;
}

/// Disk k carries the volume with letter 'D' + k and SMART values with a temperature.
std::string smartMachine()
{
    // Every disk gets the same SMART list, so a skipped read shows up only in the command log,
    // never as missing data.
    const char* smart = R"("smart": [ { "id": 194, "raw": 40 }, { "id": 9, "raw": 1200 } ])";
    const auto drive = [](int disk) {
        return R"("identify": { "model": "SIM HDD 500", "serial": "D)" + std::to_string(disk) +
               R"(", "firmware": "1.0", "sectors": 976773168 })";
    };
    // Builds one disk object from its identify data, the given productInfo fields and the shared
    // SMART list.
    const auto dock = [&](int disk, const std::string& block) {
        return R"({ "number": )" + std::to_string(disk) + R"(, "busType": 7, )" + drive(disk) + R"(, "productInfo": { )" +
               block + " }, " + smart + " }";
    };
    const std::string corran =
        R"("product": "ZM031", "name": "Corran 4 SAS", "vendor": "Quarn", "usbVendorId": 12122, "usbProductId": 49, )";
    std::string volumes;
    // Letters are 'D' + disk with disk starting at 1, so disk 1 gets E and disk 6 gets J.
    for (int disk = 1; disk <= 6; ++disk)
        volumes += std::string(disk > 1 ? ", " : "") + R"({ "letter": ")" + std::string(1, char('D' + disk)) +
                   R"(", "type": "fixed", "disks": [)" + std::to_string(disk) + "] }";
    // Disks 1 to 4 carry productInfo blocks with version 2, no version, 3 and 5. Disk 5 has no
    // identify, only a tamblet description. Disk 6 has another busType and only a model string.
    return R"({ "volumes": [ )" + volumes + R"( ], "disks": [ )" +
           dock(1, R"("version": 2, "product": "ZM018", "name": "Dovra 2", "vendor": "Quarn", "usbVendorId": 12122, )"
                   R"("usbProductId": 24, "serial": "DV2-1")") +
           ", " + dock(2, R"("product": "Isen 3 USB3")") + ", " + dock(3, corran + R"("version": 3, "serial": "QC-3")") +
           ", " + dock(4, corran + R"("version": 5, "serial": "QC-5")") + R"(,
        { "number": 5, "busType": 7, )" + smart + R"(, "tamblet": {
          "self": { "vendorId": 12122, "productId": 256, "manufacturer": "Quarn", "product": "USB Tamblet",
                    "serial": "TB3-000117", "hardwareRevision": 258 },
          "device": { "vendorId": 4660, "productId": 22136, "manufacturer": "SIMDRIVE", "product": "SIM HDD 500",
                      "serial": "SD500-0042", "hardwareRevision": 2561 } } },
        { "number": 6, "busType": 11, "identify": { "model": "ZM089 HM1 MODULE", "serial": "D6", "firmware": "1.0",
          "sectors": 250069680 }, )" + smart + " } ] }";
}

TEST_F(WindowTest, SmartIsReadOnlyWhereTheProductDoesNotReportIt)
{
    loadMachineText(smartMachine());
    DialogScript script;
    open();
    EXPECT_TRUE(script.boxes.empty());

    struct Row {
        const char* what;
        uint32_t disk;
        int bufferVersion;
        bool read;
    };
    // The rows follow disk numbers 1 to 6, so device index disk − 1 lines up with each row. A
    // bufferVersion of -1 marks a device without a block, and 0 marks disk 2's block, which has no
    // version field.
    const Row rows[] = {
        {"dock with a version 2 block", 1, 2, true},
        {"dock with a version 0 block", 2, 0, true},
        {"dock with a version 3 block", 3, 3, false},
        {"dock with a version 5 block", 4, 5, false},
        {"write-blocker unit", 5, -1, false},
        {"drive module known by the code in its model, without a block", 6, -1, true},
    };
    DeviceIoManager* manager = Drevik3Internals::manager(*window);
    // The count check guards the index lookup below, since a missing or extra device would shift
    // every row.
    ASSERT_EQ(manager->GetDeviceCount(), int(std::size(rows))) << "every disk is one of the listed devices";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Only the read after the scan asks for SMART: the scan itself leaves it out.
        EXPECT_EQ(smartReadsOf(row.disk), row.read ? 1 : 0);
        // This lookup relies on devices being listed in disk order, and the next assertion
        // confirms that order.
        const Device device = manager->GetDevice(int(row.disk) - 1);
        ASSERT_EQ(device.driveInfo.drive.diskNumber, int(row.disk));
        EXPECT_EQ(device.dock.bufferVersion, row.bufferVersion);
        EXPECT_EQ(device.isUsbTamblet, row.disk == 5);
        // Only rows where SMART was read require valid values; the other rows make no claim on
        // smartValid.
        if (row.read) {
            EXPECT_TRUE(device.driveInfo.smartValid);
        }
    }
}

} // namespace
