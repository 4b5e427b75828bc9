// Write-blocker units in the scan and the firmware digest request, through the exported functions.
#include <quarnlib/quarnlib.h>

#include <zmplatform/simulation.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds the same path as testMachinePath, which this file does not include.
std::string machine(const char* name)
{
    return std::string(DREVIK_MACHINES_DIR) + "/test/" + name;
}

// No manager is reset here; each test goes through the exported functions, and TearDown closes the
// library before counting open handles.
class TambletScan : public ::testing::Test {
protected:
    void SetUp() override { zmsim::setTimeScale(0.001); }
    void TearDown() override
    {
        quarnlib_Close();
        EXPECT_EQ(zmsim::openHandleCount(), 0u) << "no unit object keeps a handle past its call";
    }
};

TEST_F(TambletScan, UnitsAreDescribedFromTheirPages)
{
    ASSERT_EQ(zmsim::loadMachineFile(machine("tamblet-two-units.json")), "");
    // Three devices: the two units and one plain drive, split as the next two counts show.
    ASSERT_EQ(quarnlib_devel_FindDevices(QuarnFalse, QuarnFalse, QuarnFalse), 3);
    EXPECT_EQ(quarnlib_devel_QuarnDeviceCount(), 2);
    EXPECT_EQ(quarnlib_devel_DriveOnlyCount(), 1);

    struct Case {
        int32_t dev;
        int32_t disk;
        int32_t readWriteMode;
        const char* serial;
        const char* firmware;
        int32_t productId;
        int32_t driveVendorId;
        int32_t driveProductId;
        const char* driveModel;
        const char* driveSerial;
        const char* driveFirmware;
    };
    // Devices 1 and 2 are the units on disks 1 and 5; device 0 is the plain drive on disk 0,
    // checked after the loop.
    const Case cases[] = {
        // Status 0 is write-blocked; revision 0x0102 is "0102".
        {1, 1, 1, "TB3-000117", "0102", 256, 4660, 22136, "SIMULATED HDD 2TB", "SD2T-0001", "0a01"},
        {2, 5, 0, "TB2-000042", "0001", 86, 4660, 4661, "SIMULATED HDD 500", "SD500-0042", "0010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disk);
        DeviceInfo d;
        ASSERT_EQ(quarnlib_devel_GetDeviceInfo(c.dev, &d), QuarnTrue);
        EXPECT_EQ(d.index, c.dev);
        EXPECT_TRUE(d.isUsbTamblet);
        EXPECT_TRUE(d.dock.isQuarnDevice);
        EXPECT_EQ(d.busType, 7);
        EXPECT_EQ(d.driveInfo.drive.diskNumber, c.disk);
        EXPECT_EQ(d.dock.readWriteMode, c.readWriteMode);
        EXPECT_STREQ(d.dock.name, "USB Tamblet");
        EXPECT_STREQ(d.dock.vendorName, "Quarn");
        EXPECT_STREQ(d.dock.serialNumber, c.serial);
        EXPECT_STREQ(d.dock.firmwareVersion, c.firmware);
        EXPECT_EQ(d.dock.usbVendorId, kQuarnUsbVendorId);
        EXPECT_EQ(d.dock.productId, c.productId);
        EXPECT_TRUE(d.driveInfo.valid);
        EXPECT_EQ(d.driveInfo.drive.usbVendorId, c.driveVendorId);
        EXPECT_EQ(d.driveInfo.drive.usbProductId, c.driveProductId);
        EXPECT_STREQ(d.driveInfo.drive.vendor, "SIMDRIVE");
        EXPECT_STREQ(d.driveInfo.drive.model, c.driveModel);
        EXPECT_STREQ(d.driveInfo.drive.serialNumber, c.driveSerial);
        EXPECT_STREQ(d.driveInfo.drive.firmwareRevision, c.driveFirmware);
        // What the pages do not give keeps its preset.
        EXPECT_EQ(d.dock.bufferVersion, -1);
        EXPECT_STREQ(d.dock.zmCode, "");
        EXPECT_EQ(d.dock.fireWireVendorId, -1);
        EXPECT_EQ(d.driveInfo.drive.capacity, -1);
        EXPECT_FALSE(d.driveInfo.smartValid);
        EXPECT_EQ(d.driveInfo.drive.volumeCount, 1);
    }
    DeviceInfo plain;
    ASSERT_EQ(quarnlib_devel_GetDeviceInfo(0, &plain), QuarnTrue);
    EXPECT_FALSE(plain.isUsbTamblet);
    EXPECT_EQ(plain.driveInfo.drive.diskNumber, 0);
}

TEST_F(TambletScan, ProductTextIsTrimmedOtherTextsTakenAsTheyCome)
{
    // The unit's product and manufacturer texts and its serial are padded with blanks, the drive's
    // manufacturer has characters above U+00FF, and its serial is 25 characters long.
    ASSERT_EQ(zmsim::loadMachineText(R"({
      "volumes": [ { "letter": "E", "type": "fixed", "disks": [1] } ],
      "disks": [ { "number": 1, "busType": 7, "tamblet": {
        "self": { "vendorId": 12122, "productId": 86, "manufacturer": " Quarn ", "product": " \tUSB Tamblet  ",
                  "serial": " S1 ", "writeBlockStatus": 3 },
        "device": { "vendorId": 1, "productId": 2, "manufacturer": "SIM\u0144\u0152",
                    "serial": "ABCDEFGHIJKLMNOPQRSTUVWXY" } } } ] })"),
              "");
    ASSERT_EQ(quarnlib_devel_FindDevices(QuarnFalse, QuarnFalse, QuarnFalse), 1);
    DeviceInfo d;
    ASSERT_EQ(quarnlib_devel_GetDeviceInfo(0, &d), QuarnTrue);
    // Only the product text is trimmed; the manufacturer and serial keep their blanks.
    EXPECT_STREQ(d.dock.name, "USB Tamblet");
    EXPECT_STREQ(d.dock.vendorName, " Quarn ");
    EXPECT_STREQ(d.dock.serialNumber, " S1 ");
    EXPECT_EQ(d.dock.readWriteMode, 0) << "any status but 0 reads as read/write";
    // U+0144 keeps 0x44 and U+0152 keeps 0x52, so "SIM" gains "DR".
    EXPECT_STREQ(d.driveInfo.drive.vendor, "SIMDR") << "the low byte of each code unit";
    // The serial field is 21 bytes, so 20 of the 25 characters are kept.
    EXPECT_STREQ(d.driveInfo.drive.serialNumber, "ABCDEFGHIJKLMNOPQRST") << "cut to the field less one";
}

TEST_F(TambletScan, LookalikesAreIdentifiedTheOrdinaryWayOrLeftOut)
{
    // Units the library refuses are not counted; the one device left is the plain drive on disk 8.
    ASSERT_EQ(zmsim::loadMachineFile(machine("tamblet-refused.json")), "");
    const int32_t count = quarnlib_devel_FindDevices(QuarnFalse, QuarnFalse, QuarnFalse);
    ASSERT_EQ(count, 1) << "only the plain USB drive answers IDENTIFY";
    DeviceInfo d;
    ASSERT_EQ(quarnlib_devel_GetDeviceInfo(0, &d), QuarnTrue);
    EXPECT_FALSE(d.isUsbTamblet);
    EXPECT_EQ(d.driveInfo.drive.diskNumber, 8);
}

TEST_F(TambletScan, FirmwareDigest)
{
    ASSERT_EQ(zmsim::loadMachineFile(machine("tamblet-two-units.json")), "");
    struct Case {
        const char* name;
        int32_t disk;
        char letter;
        uint64_t size;
        bool nullOut;
        QuarnBool result;
        std::string text;
    };
    // Size 40 holds the 32 hex digits and the terminator; size 10 keeps 9 digits and size 1 only
    // the terminator. A null buffer still reports success, and a disk that is not a unit fails yet
    // still fills 32 '0' characters.
    const Case cases[] = {
        {"whole text", 1, 'E', 40, false, QuarnTrue, "00ab0123456789abcdeffedcba987654"},
        {"cut to size less one", 1, 'E', 10, false, QuarnTrue, "00ab01234"},
        {"size 1: only the terminator", 1, 'E', 1, false, QuarnTrue, ""},
        {"no buffer", 1, 'E', 40, true, QuarnTrue, ""},
        {"after the unit's delay", 5, 'K', 40, false, QuarnTrue, "3c5f0a9e7b21d4c88e6f1a2b3d4c5e6f"},
        {"not a unit", 0, 'C', 40, false, QuarnFalse, std::string(32, '0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char out[64];
        // The 'x' filler shows any byte the call writes past its terminator.
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(quarnlib_devel_GetUsbTambletFirmwareHash(c.disk, c.letter, c.nullOut ? nullptr : out, c.size),
                  c.result);
        if (!c.nullOut) {
            EXPECT_EQ(std::string(out), c.text);
            // For the size-10 case the terminator is at 9, so out[10] must still be 'x'.
            EXPECT_EQ(out[c.text.size() + 1], 'x') << "nothing past the terminator";
        }
    }
    char out[8];
    std::memset(out, 'x', sizeof out);
    // A zero size reports success and leaves the buffer untouched.
    EXPECT_EQ(quarnlib_devel_GetUsbTambletFirmwareHash(1, 'E', out, 0), QuarnTrue);
    EXPECT_EQ(out[0], 'x') << "size 0 writes nothing";
}

TEST_F(TambletScan, UnitThatNeverAnswersGivesZerosAfterTheWholeWait)
{
    ASSERT_EQ(zmsim::loadMachineText(R"({
      "volumes": [ { "letter": "E", "type": "fixed", "disks": [1] } ],
      "disks": [ { "number": 1, "busType": 7, "tamblet": {
        "self": { "vendorId": 12122, "productId": 256 }, "digest": "00ab0123456789abcdeffedcba987654",
        "neverAnswers": true } } ] })"),
              "");
    std::vector<DWORD> pauses;
    // Records each pause the library asks for; clearing the observer afterwards keeps later tests
    // from feeding this vector.
    zmsim::observeSleeps([&pauses](DWORD milliseconds) { pauses.push_back(milliseconds); });
    char out[40];
    EXPECT_EQ(quarnlib_devel_GetUsbTambletFirmwareHash(1, 'E', out, sizeof out), QuarnFalse);
    zmsim::observeSleeps({});
    EXPECT_EQ(std::string(out), std::string(32, '0'));
    // With no answer, the call ends only after 60 one-second pauses and then leaves the zero
    // digest in the buffer.
    EXPECT_EQ(pauses, std::vector<DWORD>(60, 1000)) << "asked 60 times, a second apart, before giving up";
    // The call returned only after the worker's command had ended: the unit saw the one digest command.
    const auto log = zmsim::commandLog(1);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back()[1], 0x0C);
}

}  // namespace
