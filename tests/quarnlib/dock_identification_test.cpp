// Identification of one disk: product-information blocks of every version and layout, product
// codes in drive models, HPA/DCO sizes, bays, model texts and SMART attributes.
#include "DriveEnumeration.h"
#include "quarnlib_test_util.h"

#include <cstring>
#include <vector>

namespace {

class Identification : public ManagerTest {};

/// What a test expects of a recognised dock; -1 and empty texts as in the record presets.
struct DockExpectation {
    // name labels the case in SCOPED_TRACE; letter picks the volume that is identified.
    const char* name;
    char letter;
    int32_t bufferVersion;
    const char* dockName;
    const char* zmCode;
    int32_t productId;
    const char* vendorName;
    int32_t fireWireVendorId, usbVendorId;
    const char* serial;
    const char* firmware;
    int32_t readWriteMode;
    int32_t chipIdHi, chipIdLo;
    int32_t chipType;
    // maxCapacity is -1 where the block gives no capacity, as for the version 0 docks below.
    int64_t maxCapacity;
    int32_t busType;
};

TEST_F(Identification, ProductInformationOfEveryVersion)
{
    loadMachine("docks.json");
    // Versions 0, 1, 2 and 4 are covered; a version 1 block with a product id reads back as 2, and
    // a block with a code but no name as 0.
    const DockExpectation cases[] = {
        {"version 4, catalog display", 'E', 4, "Quarn Corran 4 SAS", "ZM031", 0x31, "Quarn Labs", 42268, 12122,
         "QC4S-000123", "f_10_0007", 1, 1, 0x12345678, 2, 976773168, 7},
        {"version 0: the product text is a catalog name", 'G', 0, "Quarn Corran Rack 8", "ZM036", 0x36, "Quarn",
         kQuarnFireWireVendorId, kQuarnUsbVendorId, "", "", -1, -1, -1, 3, -1, 4},
        {"version 1, no display: the block's name", 'H', 1, "Sorvik SX", "ZM053", 0x53, "Quarn",
         kQuarnFireWireVendorId, 12122, "SX-0042", "2.01", 0, -1, -1, 3, 488397168, 7},
        {"version 1 with a product id counts as 2", 'I', 2, "Sorvik SX Forensic", "ZM054", 0x54, "Quarn", 42268,
         12122, "", "", 0, 2, 7, 3, 0, 7},
        {"version 2 found by its name field", 'J', 2, "Quarn Twinkeel Dock", "ZM055", 0x55, "Quarn", 0, 0, "", "", 0,
         0, 99, 3, 0, 7},
        {"a code without a name is version 0", 'K', 0, "Quarn Isen 3", "ZM024", 0x24, "Quarn", kQuarnFireWireVendorId,
         kQuarnUsbVendorId, "", "", -1, -1, -1, 3, -1, 7},
    };
    for (const DockExpectation& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceInfo out;
        // index is set before the call and checked after it, showing identification leaves it
        // untouched.
        out.index = 5;
        ASSERT_TRUE(identify(c.letter, out)) << mgr().GetLastError();
        const DockInfo& d = out.dock;
        EXPECT_EQ(out.index, 5);
        EXPECT_TRUE(d.isQuarnDevice);
        EXPECT_TRUE(out.driveInfo.valid);
        EXPECT_EQ(out.busType, c.busType);
        EXPECT_EQ(d.bufferVersion, c.bufferVersion);
        EXPECT_EQ(fieldText(d.name), c.dockName);
        EXPECT_EQ(fieldText(d.zmCode), c.zmCode);
        EXPECT_EQ(d.productId, c.productId);
        EXPECT_EQ(fieldText(d.vendorName), c.vendorName);
        EXPECT_EQ(d.fireWireVendorId, c.fireWireVendorId);
        EXPECT_EQ(d.usbVendorId, c.usbVendorId);
        EXPECT_EQ(fieldText(d.serialNumber), c.serial);
        EXPECT_EQ(fieldText(d.firmwareVersion), c.firmware);
        EXPECT_EQ(d.readWriteMode, c.readWriteMode);
        EXPECT_EQ(d.chipIdHi, c.chipIdHi);
        EXPECT_EQ(d.chipIdLo, c.chipIdLo);
        EXPECT_EQ(d.chipType, c.chipType);
        EXPECT_EQ(out.driveInfo.maxCapacity, c.maxCapacity);
        // Fields read only from version 4 blocks must stay at their presets for every older block.
        if (c.bufferVersion < 4) {
            EXPECT_EQ(d.hpaDcoMode, -1);
            EXPECT_EQ(d.fanKickOnThreshold, -1);
            EXPECT_EQ(out.driveInfo.startsStops, -1);
            EXPECT_EQ(fieldText(d.chipModel), "") << "read only from version 4";
        }
        EXPECT_EQ(fieldText(d.firmwareHash), "");
        // The drive serial comes from IDENTIFY rather than the dock block, so it starts with D
        // even where the dock serial is empty.
        EXPECT_EQ(fieldText(out.driveInfo.drive.serialNumber).substr(0, 1), "D") << "the drive's own IDENTIFY data";
    }
}

TEST_F(Identification, VersionFourFields)
{
    loadMachine("docks.json");
    DeviceInfo out;
    ASSERT_TRUE(identify('E', out));
    const DockInfo& d = out.dock;
    const DriveInfo& drive = out.driveInfo;
    // pin and chipModel are fixed-width fields without a terminator, so they are compared by
    // length.
    EXPECT_EQ(std::string(d.pin, 4), "4821");
    EXPECT_EQ(d.fanKickOnThreshold, 45);
    EXPECT_EQ(d.enclosureAlarmThreshold, 55);
    EXPECT_EQ(d.driveWarningThreshold, 50);
    EXPECT_EQ(d.driveAlarmThreshold, 60);
    EXPECT_EQ(d.systemWarningEnabled, 1);
    EXPECT_EQ(d.systemAlarmEnabled, 0);
    EXPECT_EQ(d.raidWarningEnabled, 1);
    EXPECT_EQ(d.raidAlarmEnabled, 0) << "only the byte 1 is on";
    EXPECT_EQ(std::string(d.chipModel, 6), "936QSE") << "six characters fill the field";
    EXPECT_EQ(d.hpaDcoMode, 2);
    EXPECT_EQ(drive.startsStops, 1200);
    EXPECT_EQ(drive.powerCycles, 345);
    EXPECT_EQ(drive.badSectors, 3);
    EXPECT_EQ(d.blockFlag132, 7);
    EXPECT_EQ(d.blockFlag133, 9);
    // Both sizes are 0 because the maximum, visible and drive capacities are all 976773168.
    EXPECT_EQ(drive.hpaSize, 0);
    EXPECT_EQ(drive.dcoSize, 0);
    EXPECT_EQ(drive.visibleCapacity, 976773168);
    EXPECT_EQ(drive.drive.capacity, 976773168);
    EXPECT_EQ(fieldText(drive.drive.model), "HDD 500");
    EXPECT_EQ(drive.temperature[0], 41);
    EXPECT_EQ(drive.health[0], 0);
    EXPECT_EQ(drive.temperature[1], 38);
    EXPECT_EQ(drive.health[1], 1);
    // Bay 2 reports temperature 0, which gives health -1 under the 1-to-99 rule tested further
    // down.
    EXPECT_EQ(drive.temperature[2], 0);
    EXPECT_EQ(drive.health[2], -1);
}

TEST_F(Identification, NativeAndByteSwappedBlocksGiveTheSameRecord)
{
    loadMachine("docks.json");
    DeviceInfo native, swapped;
    // E holds the block in its stored byte order and F the byte-swapped form of the same data.
    ASSERT_TRUE(identify('E', native));
    ASSERT_TRUE(identify('F', swapped));
    const DockInfo& a = native.dock;
    const DockInfo& b = swapped.dock;
    EXPECT_EQ(a.isQuarnDevice, b.isQuarnDevice);
    EXPECT_EQ(a.bufferVersion, b.bufferVersion);
    EXPECT_EQ(a.chipType, b.chipType);
    // Text fields are compared with memcmp over their whole size, so bytes after the text must
    // match too.
    EXPECT_EQ(0, std::memcmp(a.zmCode, b.zmCode, sizeof a.zmCode));
    EXPECT_EQ(a.productId, b.productId);
    EXPECT_EQ(0, std::memcmp(a.name, b.name, sizeof a.name));
    EXPECT_EQ(0, std::memcmp(a.vendorName, b.vendorName, sizeof a.vendorName));
    EXPECT_EQ(a.fireWireVendorId, b.fireWireVendorId);
    EXPECT_EQ(a.usbVendorId, b.usbVendorId);
    EXPECT_EQ(0, std::memcmp(a.serialNumber, b.serialNumber, sizeof a.serialNumber));
    EXPECT_EQ(0, std::memcmp(a.firmwareVersion, b.firmwareVersion, sizeof a.firmwareVersion));
    EXPECT_EQ(a.chipIdHi, b.chipIdHi);
    EXPECT_EQ(a.chipIdLo, b.chipIdLo);
    EXPECT_EQ(a.blockFlag132, b.blockFlag132);
    EXPECT_EQ(a.blockFlag133, b.blockFlag133);
    EXPECT_EQ(a.readWriteMode, b.readWriteMode);
    EXPECT_EQ(a.hpaDcoMode, b.hpaDcoMode);
    EXPECT_EQ(0, std::memcmp(a.chipModel, b.chipModel, sizeof a.chipModel));
    EXPECT_EQ(0, std::memcmp(a.pin, b.pin, sizeof a.pin));
    EXPECT_EQ(a.fanKickOnThreshold, b.fanKickOnThreshold);
    EXPECT_EQ(a.enclosureAlarmThreshold, b.enclosureAlarmThreshold);
    EXPECT_EQ(a.driveWarningThreshold, b.driveWarningThreshold);
    EXPECT_EQ(a.driveAlarmThreshold, b.driveAlarmThreshold);
    EXPECT_EQ(a.systemWarningEnabled, b.systemWarningEnabled);
    EXPECT_EQ(a.systemAlarmEnabled, b.systemAlarmEnabled);
    EXPECT_EQ(a.raidWarningEnabled, b.raidWarningEnabled);
    EXPECT_EQ(a.raidAlarmEnabled, b.raidAlarmEnabled);
    const DriveInfo& x = native.driveInfo;
    const DriveInfo& y = swapped.driveInfo;
    EXPECT_EQ(x.maxCapacity, y.maxCapacity);
    EXPECT_EQ(x.visibleCapacity, y.visibleCapacity);
    EXPECT_EQ(x.hpaSize, y.hpaSize);
    EXPECT_EQ(x.dcoSize, y.dcoSize);
    EXPECT_EQ(0, std::memcmp(x.temperature, y.temperature, sizeof x.temperature));
    EXPECT_EQ(0, std::memcmp(x.health, y.health, sizeof x.health));
    EXPECT_EQ(x.startsStops, y.startsStops);
    EXPECT_EQ(x.powerCycles, y.powerCycles);
    EXPECT_EQ(x.badSectors, y.badSectors);
    // Checked last so that two equal but wrong records cannot pass.
    EXPECT_EQ(a.productId, 0x31) << "and both are the right record";
}

TEST_F(Identification, HpaAndDcoWithoutWrapAround)
{
    loadMachine("hpa-dco.json");
    struct Case {
        const char* name;
        char letter;
        int64_t dco, hpa;
    };
    // E traces as dco = 1000 - (899 + 1) = 100 and hpa = (899 + 1) - 800 = 100; F, with visible
    // 1000 and boundary 999, gives 0 for both.
    const Case cases[] = {
        {"max 1000, visible 800, boundary 899", 'E', 100, 100},
        {"max 1000, visible 1000, boundary 999", 'F', 0, 0},
        {"boundary above the maximum", 'G', 0, 100},
        {"boundary at the maximum", 'H', 0, 200},
        {"boundary all ones", 'I', 0, 200},
        {"visible above the maximum", 'J', 0, 0},
        {"visible near 2^64 would wrap the sum", 'K', 100, 0},
    };
    // The later cases put the boundary or the visible size at or beyond the maximum; none may
    // yield a negative or wrapped size, and maxCapacity stays 1000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceInfo out;
        ASSERT_TRUE(identify(c.letter, out)) << mgr().GetLastError();
        EXPECT_EQ(out.driveInfo.dcoSize, c.dco);
        EXPECT_EQ(out.driveInfo.hpaSize, c.hpa);
        EXPECT_EQ(out.driveInfo.maxCapacity, 1000);
        // Every disk in this machine carries a version 1 block.
        EXPECT_EQ(out.dock.bufferVersion, 1);
    }
}

TEST_F(Identification, BayHealthOnlyForTemperaturesOneTo99)
{
    loadMachine("hpa-dco.json");
    struct Case {
        char letter;
        int32_t temperature[4];
        int32_t health[4];
    };
    // Only temperatures 1 to 99 get a health value; 0, 100 and 255 all map to -1.
    const Case cases[] = {
        {'E', {0, 100, 1, 99}, {-1, -1, 1, 0}},
        {'F', {255, 45, 0, 0}, {-1, 1, -1, -1}},
    };
    for (const Case& c : cases) {
        DeviceInfo out;
        ASSERT_TRUE(identify(c.letter, out));
        for (int bay = 0; bay < 4; ++bay) {
            EXPECT_EQ(out.driveInfo.temperature[bay], c.temperature[bay]) << c.letter << " bay " << bay;
            EXPECT_EQ(out.driveInfo.health[bay], c.health[bay]) << c.letter << " bay " << bay;
        }
    }
}

TEST_F(Identification, ProductCodesInDriveModels)
{
    loadMachine("zm-codes.json");
    struct Case {
        const char* name;
        char letter;
        bool succeeds;
        bool quarn;
        const char* dockName;
        int32_t productId;
        const char* driveVendor;
        const char* driveModel;
        const char* error;
    };
    // One product code gives different results by bus: a dock on some, a plain drive on another,
    // and a model made only of the code becomes the model with an empty vendor.
    const Case cases[] = {
        {"ZM089 on SATA", 'E', true, true, "Halvor Module", 0x89, "Unknown", "HM1 MODULE", "No error."},
        {"ZM089 on FireWire is a plain drive", 'F', true, false, "", -1, "Unknown", "HM1 MODULE", "No error."},
        {"ZM089 alone on USB", 'G', true, true, "Halvor Module", 0x89, "", "ZM089", "No error."},
        {"a code without an entry", 'H', false, false, "", -1, "", "", "GetDeviceInfo: Failed to match ZM code."},
        {"a plain drive", 'I', true, false, "", -1, "SIM", "HDD 1TB", "No error."},
        {"a SCSI adapter", 'J', false, false, "", -1, "", "", "GetDeviceInfo: Invalid bus type. Expected USB, FireWire, or SATA."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last error is sticky, so the manager is recreated for each case to tie the expected
        // text to this identification alone.
        zmSingleton<DeviceInfoMgr>::Destroy();
        DeviceInfo out;
        EXPECT_EQ(identify(c.letter, out), c.succeeds);
        EXPECT_EQ(mgr().GetLastError(), c.error);
        if (!c.succeeds)
            continue;
        EXPECT_EQ(out.dock.isQuarnDevice, c.quarn);
        EXPECT_EQ(fieldText(out.dock.name), c.dockName);
        EXPECT_EQ(out.dock.productId, c.productId);
        EXPECT_EQ(fieldText(out.driveInfo.drive.vendor), c.driveVendor);
        EXPECT_EQ(fieldText(out.driveInfo.drive.model), c.driveModel);
        EXPECT_TRUE(out.driveInfo.valid);
        if (c.quarn) {
            EXPECT_EQ(fieldText(out.dock.zmCode), "ZM089");
            EXPECT_EQ(fieldText(out.dock.vendorName), "Quarn");
            EXPECT_EQ(out.dock.usbVendorId, kQuarnUsbVendorId);
            EXPECT_EQ(out.dock.fireWireVendorId, kQuarnFireWireVendorId);
            // A dock found through a code in the drive model has no product block, so
            // bufferVersion stays at -1.
            EXPECT_EQ(out.dock.bufferVersion, -1);
        } else {
            // A plain drive keeps the vendor id presets.
            EXPECT_EQ(out.dock.usbVendorId, -1);
        }
    }
}

TEST_F(Identification, FailuresAndTheirTexts)
{
    struct Case {
        const char* name;
        const char* machine;
        char letter;
        bool quarnOnly;
        const char* error;
        bool reset;  // the record is back at its presets
    };
    const Case cases[] = {
        {"unknown block", "docks.json", 'L', false, "GetDeviceInfo: Not a supported Quarn device.", false},
        {"plain drive, makers only", "docks.json", 'P', true, "GetDeviceInfo: Could not get Quarn product information.", true},
        {"no IDENTIFY", "passthrough.json", 'H', false, "GetDeviceInfo: Could not get drive information.", false},
        {"SCSI status", "passthrough.json", 'K', false, "GetDeviceInfo: Could not get drive information.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadMachine(c.machine);
        DeviceInfo out;
        out.index = 3;
        // The third argument, false, leaves SMART off; the fourth turns on the makers-only
        // rejection used by the P case.
        EXPECT_FALSE(identify(c.letter, out, false, c.quarnOnly));
        EXPECT_EQ(mgr().GetLastError(), c.error);
        // Every failure leaves index untouched.
        EXPECT_EQ(out.index, 3);
        if (c.reset) {
            EXPECT_EQ(out.busType, 0);
            EXPECT_FALSE(out.driveInfo.valid);
            EXPECT_EQ(out.driveInfo.drive.diskNumber, -1);
        }
    }

    loadMachine("docks.json");
    // The manager is recreated so the handle error below is the only text set.
    zmSingleton<DeviceInfoMgr>::Destroy();
    DriveElt missing;
    // The record is marked valid, but its only letter, Q, has no volume on this machine.
    missing.valid = true;
    missing.volumes[0].letter = 'Q';
    DeviceInfo out;
    out.index = 4;
    EXPECT_FALSE(mgr().GetDeviceInfo(missing, out, false, false));
    EXPECT_EQ(mgr().GetLastError(), "GetDeviceInfo: Could not get handle to drive.");
    EXPECT_EQ(out.index, 4);
    // Even this early failure resets the record while keeping index.
    EXPECT_EQ(out.driveInfo.drive.diskNumber, -1) << "reset";

    zmSingleton<DeviceInfoMgr>::Destroy();
    DriveElt notRead;
    // A default DriveElt holds no volume letter, so GetDeviceInfo stops before setting any text.
    EXPECT_FALSE(mgr().GetDeviceInfo(notRead, out, false, false));
    EXPECT_EQ(mgr().GetLastError(), "No error.") << "a drive without volumes fails without a text";
}

TEST_F(Identification, SmartRefusedStillIdentifies)
{
    loadMachine("passthrough.json");
    DeviceInfo out;
    // The third argument asks for SMART; L refuses it, yet identification still succeeds.
    ASSERT_TRUE(identify('L', out, true));
    EXPECT_FALSE(out.driveInfo.smartValid);
    EXPECT_EQ(out.driveInfo.smart.powerOnHours, 0xFFFFFFFFu);
    EXPECT_EQ(mgr().GetLastError(), "GetDeviceInfo: Could not get SMART information.");

    ASSERT_TRUE(identify('E', out, true));
    EXPECT_TRUE(out.driveInfo.smartValid);
    EXPECT_EQ(out.driveInfo.smart.powerOnHours, 1234u);
    // E's SMART answer fills powerOnHours but leaves temperature at 0xFFFFFFFF.
    EXPECT_EQ(out.driveInfo.smart.temperature, 0xFFFFFFFFu);
}

/// IDENTIFY data as the identification reads it, its text words already exchanged.
struct IdentifyBlock {
    // Zeroed so any word a test does not set reads as 0.
    IdentifyData data = {};
    // Model, serial and firmware go at byte offsets 54, 20 and 46, filling 40, 20 and 8 bytes.
    IdentifyBlock(const std::string& model, const std::string& serial, const std::string& firmware)
    {
        put(54, 40, model);
        put(20, 20, serial);
        put(46, 8, firmware);
    }
    void put(size_t offset, size_t size, const std::string& text)
    {
        // Text shorter than the field is padded with spaces; longer text is cut at size.
        for (size_t i = 0; i < size; ++i)
            data[offset + i] = static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
    }
    void word(size_t w, uint16_t value)
    {
        // Words are stored low byte first, so word(60, 0xFFFF) sets bytes 120 and 121.
        data[2 * w] = static_cast<uint8_t>(value);
        data[2 * w + 1] = static_cast<uint8_t>(value >> 8);
    }
};

TEST_F(Identification, ModelTextSplits)
{
    struct Case {
        std::string model;
        const char* vendor;
        const char* driveModel;
    };
    // The first word becomes the vendor when a space follows it; upper-case ST maps to Seagate, a
    // leading product code to Unknown, and any other single word leaves the vendor empty.
    const Case cases[] = {
        {"ABC X100", "ABC", "X100"},
        {"ST3500418AS", "Seagate", "ST3500418AS"},
        {"ZM089 HM1", "Unknown", "HM1"},
        {"WDC WD5000AAKS-00TMA0", "WDC", "WD5000AAKS-00TMA0"},
        {"  FUJITSU MHZ2160BH G1", "FUJITSU", "MHZ2160BH G1"},
        {"SAMSUNG", "", "SAMSUNG"},
        {"S1000", "", "S1000"},
        {"TS1000", "", "TS1000"},
        {"st3500", "", "st3500"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 X", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", "X"},
        {"", "", ""},
    };
    // In the long case the 36-character first word is cut to 31 bytes, so vendor[31] remains the
    // terminator.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // Only the outer spaces of the serial and firmware are trimmed; the space inside "SN 1"
        // stays.
        IdentifyBlock block(c.model, "  SN 1  ", "FW1     ");
        DriveElt drive;
        mgr().ParseIdentifyData(drive, block.data);
        EXPECT_EQ(fieldText(drive.vendor), c.vendor);
        EXPECT_EQ(fieldText(drive.model), c.driveModel);
        EXPECT_EQ(fieldText(drive.serialNumber), "SN 1");
        EXPECT_EQ(fieldText(drive.firmwareRevision), "FW1");
        EXPECT_EQ(drive.vendor[31], '\0');
    }
}

TEST_F(Identification, CapacityFrom28Or48BitCountsOnlyWhenUnknown)
{
    IdentifyBlock block("ABC X", "S", "F");
    // Words 60 and 61 give the 28-bit count 0x0FFF << 16 | 0xFFFF = 0x0FFFFFFF.
    block.word(60, 0xFFFF);
    block.word(61, 0x0FFF);
    // Words 100 to 102 give the 48-bit count 0x0003_2222_1111, used only once word 86 bit 10
    // (0x0400) is set.
    block.word(100, 0x1111);
    block.word(101, 0x2222);
    block.word(102, 0x0003);
    DriveElt drive;
    mgr().ParseIdentifyData(drive, block.data);
    EXPECT_EQ(drive.capacity, 0x0FFFFFFF) << "28-bit count without word 86 bit 10";

    block.word(86, 0x0400);
    // DriveElt() brings capacity back to its unknown preset, so the next parse fills it.
    drive = DriveElt();
    mgr().ParseIdentifyData(drive, block.data);
    EXPECT_EQ(drive.capacity, 0x000322221111LL);

    drive.capacity = 42;
    mgr().ParseIdentifyData(drive, block.data);
    EXPECT_EQ(drive.capacity, 42) << "a known capacity stays";
}

TEST_F(Identification, SmartAttributeTable)
{
    // Zeroed so unused slots carry id 0.
    SmartReadData answer = {};
    auto entry = [&answer](int slot, uint8_t id, uint64_t raw) {
        // Entries start two bytes in and are 12 bytes wide; the id is byte 0 and the six raw
        // bytes, low first, are bytes 5 to 10.
        uint8_t* e = answer + 2 + slot * 12;
        e[0] = id;
        for (int b = 0; b < 6; ++b)
            e[5 + b] = static_cast<uint8_t>(raw >> (8 * b));
    };
    entry(0, 1, 0x01FADB76);
    entry(1, 9, 0x19110000B370ULL);
    entry(2, 194, 0x0000001400220022ULL & 0xFFFFFFFFFFFFULL);
    entry(3, 184, 77);   // not one of the 22
    entry(4, 0, 55);     // an empty entry
    entry(5, 12, 550);
    entry(29, 12, 551);  // the later value wins
    entry(6, 228, 0xFFFF);
    SMART_DATA out;
    out.spinUpTime = 7;  // absent attributes keep what the caller put there
    DeviceInfoMgr::ParseSmartAttributes(out, answer);
    // Only the low 16 bits are kept: 0x01FADB76 gives 0xDB76, and the temperature raw
    // 0x001400220022 gives 0x0022.
    EXPECT_EQ(out.rawReadErrorRate, 0xDB76u);
    EXPECT_EQ(out.powerOnHours, 0xB370u);
    EXPECT_EQ(out.temperature, 0x0022u);
    EXPECT_EQ(out.powerCycleCount, 551u);
    EXPECT_EQ(out.powerOffRetractCount, 0xFFFFu);
    EXPECT_EQ(out.spinUpTime, 7u);
    // No entry has id 5, so reallocatedSectors stays at its 0xFFFFFFFF preset.
    EXPECT_EQ(out.reallocatedSectors, 0xFFFFFFFFu);
}

TEST_F(Identification, VersionZeroProductTextStopsAtTheEndOfTheBlock)
{
    // A catalog name of 252 characters, and a block whose product text fills bytes 4..255 with no
    // terminator, followed in memory by more of the same characters.
    const std::string longName(252, 'A');
    // The catalog gives productId 18, which reads back as 0x18, so that number is taken as
    // hexadecimal.
    const std::string doc = "<catalog><device><productId>18</productId><zmCode>ZM018</zmCode><names>" + longName +
                            "</names></device></catalog>";
    ASSERT_TRUE(ParseDeviceCatalog(doc.c_str()));
    // 512 bytes of 'A' mean a parser reading past the block would see a text longer than the
    // 252-character catalog name.
    std::vector<uint8_t> memory(512, 'A');
    // The same two leading bytes as the hand-built block in the next test.
    memory[0] = 0xEC;
    memory[1] = 0x5A;
    const ProductInfoBuffer& block = *reinterpret_cast<const ProductInfoBuffer*>(memory.data());
    DeviceInfo out;
    ASSERT_TRUE(mgr().ParseProductInfo(out, block));
    // The match shows the text was cut at the block's end, and a block with only a product text
    // counts as version 0.
    EXPECT_EQ(out.dock.bufferVersion, 0);
    EXPECT_EQ(out.dock.productId, 0x18);
}

TEST_F(Identification, BlockWithoutKnownTextsMatchesNothing)
{
    ProductInfoBuffer block = {0xEC, 0x5A};
    std::memcpy(block + 4, "-ZM031", 6);  // the first byte must be a letter or digit
    std::memcpy(block + 16, "Corran 4 SAS", 12);
    block[12] = 1;
    DeviceInfo out;
    ASSERT_TRUE(mgr().ParseProductInfo(out, block)) << "the name field alone finds the entry";
    EXPECT_EQ(out.dock.productId, 0x31);
    // Changing the name's first byte leaves neither a code nor a name to match, so parsing fails.
    block[16] = ' ';
    EXPECT_FALSE(mgr().ParseProductInfo(out, block));
}

}  // namespace
