// The exported functions, called as an outside program calls them, over small machine files.
#include <quarnlib/quarnlib.h>

#include <zmplatform/simulation.h>

#include <gtest/gtest.h>

#include "../support/LocaleScope.h"
#include "../support/RunProgram.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Byte value pre-filled into every out buffer, so any byte still equal to it after a call was not
// written by that call. Each untouched constant below repeats it over 4 or 8 bytes.
constexpr uint8_t kFill = 0xCC;

std::string machine(const char* name)
{
    // Builds a path under the test folder of DREVIK_MACHINES_DIR, which the build defines. For
    // example, machine("exports.json") gives DREVIK_MACHINES_DIR + "/test/exports.json".
    return std::string(DREVIK_MACHINES_DIR) + "/test/" + name;
}

/// The three devices of exports.json: a version-5 dock, a plain drive, a version-4 dock.
class Exports : public ::testing::Test {
protected:
    // Order matters here: the machine must be loaded before the catalog opens, and the scan needs
    // the open catalog (ExportsLifecycle shows a scan without it). ASSERT in SetUp keeps the test
    // body from running if any step fails.
    void SetUp() override
    {
        ASSERT_EQ(zmsim::loadMachineFile(machine("exports.json")), "");
        ASSERT_EQ(quarnlib_Open(), 1);
        // Requiring exactly three devices keeps the Dev indices below in step with the scan order.
        ASSERT_EQ(quarnlib_devel_FindDevices(QuarnFalse, QuarnFalse, QuarnTrue), 3);
    }
    // Close empties the device list (ExportsLifecycle sees a count of 0 afterwards), so each test
    // scans afresh in SetUp.
    void TearDown() override { quarnlib_Close(); }
};

// Device indices in scan order. kNoDevice is one past the last device, so it drives every getter
// down its out-of-range path.
enum Dev : int32_t { kDock5 = 0, kPlain = 1, kDock4 = 2, kNoDevice = 3 };

// Builds the string with an explicit length, so embedded zero bytes take part in comparisons
// instead of ending the string.
std::string bytes(const char* data, size_t size)
{
    return std::string(data, size);
}

// Each table row checks a 32-bit getter three ways: its result code, the value it writes, and its
// refusal of a null out pointer.
TEST_F(Exports, NumberGetters)
{
    using Getter = std::function<int32_t(int32_t, uint32_t*)>;
    struct Case {
        const char* name;
        Getter get;
        int32_t dev;
        int32_t result;
        uint32_t value;  // kFill bytes when nothing may be written
    };
    const uint32_t untouched = 0xCCCCCCCCu;
    // The rows show two ways a getter can fail. Buffer version and read/write mode still write
    // 0xFFFFFFFF while returning 0. The other getters leave the value at untouched.
    const Case cases[] = {
        {"buffer version", quarnlib_Dock_GetBufferVersion, kDock5, 1, 5},
        {"buffer version unknown, still written", quarnlib_Dock_GetBufferVersion, kPlain, 0, 0xFFFFFFFFu},
        {"buffer version bad device", quarnlib_Dock_GetBufferVersion, kNoDevice, 0, untouched},
        {"read/write mode", quarnlib_Dock_GetReadWriteMode, kDock5, 1, 1},
        {"read/write mode unknown, still written", quarnlib_Dock_GetReadWriteMode, kPlain, 0, 0xFFFFFFFFu},
        {"read/write mode negative device", quarnlib_Dock_GetReadWriteMode, -1, 0, untouched},
        {"fan kick-on", quarnlib_Dock_GetFanKickOnThreshold, kDock5, 1, 45},
        {"fan kick-on unknown", quarnlib_Dock_GetFanKickOnThreshold, kPlain, 0, untouched},
        {"enclosure alarm", quarnlib_Dock_GetEnclosureAlarmThreshold, kDock5, 1, 55},
        {"drive warning", quarnlib_Dock_GetDriveWarningThreshold, kDock5, 1, 50},
        {"drive alarm", quarnlib_Dock_GetDriveAlarmThreshold, kDock5, 1, 60},
        {"drive alarm unknown", quarnlib_Dock_GetDriveAlarmThreshold, kPlain, 0, untouched},
        {"HPA/DCO mode", quarnlib_Dock_GetHpaDcoMode, kDock5, 1, 2},
        {"HPA/DCO mode 0", quarnlib_Dock_GetHpaDcoMode, kDock4, 1, 0},
        {"HPA/DCO mode unknown", quarnlib_Dock_GetHpaDcoMode, kPlain, 0, untouched},
        {"disk number", quarnlib_Drive_GetPhysicalDriveNumber, kPlain, 1, 2},
        {"disk number bad device", quarnlib_Drive_GetPhysicalDriveNumber, kNoDevice, 0, untouched},
        {"temperature bay 0", quarnlib_Drive_GetTemperature, kDock5, 1, 41},
        {"temperature unknown", quarnlib_Drive_GetTemperature, kPlain, 0, untouched},
        {"health bay 0", quarnlib_Drive_GetHealth, kDock5, 1, 0},
        {"starts/stops", quarnlib_Drive_GetStartsStops, kDock5, 1, 1200},
        {"power cycles", quarnlib_Drive_GetPowerCycles, kDock5, 1, 345},
        {"bad sectors", quarnlib_Drive_GetBadSectors, kDock5, 1, 3},
        {"bad sectors unknown", quarnlib_Drive_GetBadSectors, kPlain, 0, untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before each case, so a value written by an earlier case cannot pass for this one.
        uint32_t value = untouched;
        EXPECT_EQ(c.get(c.dev, &value), c.result);
        EXPECT_EQ(value, c.value);
        // A null pointer must give 0 even where the row succeeds. For example, buffer version on
        // kDock5 returns 1 above but 0 here.
        EXPECT_EQ(c.get(c.dev, nullptr), 0) << "null pointer";
    }
}

// Checks bay-indexed temperature and health side by side, because a bay can pass one getter and
// fail the other.
TEST_F(Exports, BayGetters)
{
    struct Case {
        int32_t dev;
        int32_t bay;
        int32_t tempResult;
        uint32_t temp;
        int32_t healthResult;
        uint32_t health;
    };
    const uint32_t untouched = 0xCCCCCCCCu;
    // The rows cover bays 0 and 1, which read normally, and bay 2, whose temperature is 0 and
    // whose health fails. They also cover bays -1 and 4, a bay on the plain drive, kNoDevice, and
    // device -1.
    const Case cases[] = {
        {kDock5, 0, 1, 41, 1, 0},
        {kDock5, 1, 1, 38, 1, 1},
        {kDock5, 2, 1, 0, 0, untouched},  // temperature byte 0: the bay's health is unknown
        {kDock5, -1, 0, untouched, 0, untouched},
        {kDock5, 4, 0, untouched, 0, untouched},
        {kPlain, 3, 0, untouched, 0, untouched},
        {kNoDevice, 0, 0, untouched, 0, untouched},
        {-1, 1, 0, untouched, 0, untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dev) + "/" + std::to_string(c.bay));
        // Both values start as fill, so a failing getter that writes anything is caught.
        uint32_t temp = untouched, health = untouched;
        EXPECT_EQ(quarnlib_DriveN_GetTemperature(c.dev, c.bay, &temp), c.tempResult);
        EXPECT_EQ(temp, c.temp);
        EXPECT_EQ(quarnlib_DriveN_GetHealth(c.dev, c.bay, &health), c.healthResult);
        EXPECT_EQ(health, c.health);
        // The null-pointer checks run even for bays that succeed with a real pointer.
        EXPECT_EQ(quarnlib_DriveN_GetTemperature(c.dev, c.bay, nullptr), 0) << "null pointer";
        EXPECT_EQ(quarnlib_DriveN_GetHealth(c.dev, c.bay, nullptr), 0) << "null pointer";
    }
}

// Same table pattern over the 64-bit getters, with untouched widened to eight fill bytes.
TEST_F(Exports, CapacityGetters)
{
    using Getter = std::function<int32_t(int32_t, uint64_t*)>;
    struct Case {
        const char* name;
        Getter get;
        int32_t dev;
        int32_t result;
        uint64_t value;
    };
    const uint64_t untouched = 0xCCCCCCCCCCCCCCCCull;
    // Visible capacity is the only one here that also succeeds on the plain drive. On kDock5 it is
    // the IDENTIFY sector count 976773168, not the maximum 1000.
    const Case cases[] = {
        {"maximum", quarnlib_Drive_GetMaxCapacity, kDock5, 1, 1000},
        {"maximum unknown", quarnlib_Drive_GetMaxCapacity, kPlain, 0, untouched},
        {"visible is the IDENTIFY capacity", quarnlib_Drive_GetVisibleCapacity, kDock5, 1, 976773168},
        {"visible of a plain drive", quarnlib_Drive_GetVisibleCapacity, kPlain, 1, 1953525168},
        {"HPA", quarnlib_Drive_GetHpaSize, kDock5, 1, 100},
        {"DCO", quarnlib_Drive_GetDcoSize, kDock5, 1, 100},
        {"DCO unknown", quarnlib_Drive_GetDcoSize, kPlain, 0, untouched},
        {"DCO bad device", quarnlib_Drive_GetDcoSize, kNoDevice, 0, untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t value = untouched;
        EXPECT_EQ(c.get(c.dev, &value), c.result);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(c.get(c.dev, nullptr), 0);
    }
}

TEST_F(Exports, SwitchesAndForensicFlag)
{
    using Getter = std::function<int32_t(int32_t, int32_t*)>;
    struct Case {
        const char* name;
        Getter get;
        int32_t dev;
        int32_t result;
        int32_t value;
    };
    const int32_t untouched = static_cast<int32_t>(0xCCCCCCCCu);
    // The forensic row on kPlain writes 0 yet returns 0, which is why value and result are
    // compared separately rather than inferred from each other.
    const Case cases[] = {
        {"system warning on", quarnlib_Dock_SystemWarningEnabled, kDock5, 1, 1},
        {"system alarm off", quarnlib_Dock_SystemAlarmEnabled, kDock5, 1, 0},
        {"RAID warning on", quarnlib_Dock_RaidWarningEnabled, kDock5, 1, 1},
        {"RAID alarm byte 2 is off", quarnlib_Dock_RaidAlarmEnabled, kDock5, 1, 0},
        {"switch unknown", quarnlib_Dock_RaidAlarmEnabled, kPlain, 0, untouched},
        {"not forensic", quarnlib_Dock_IsForensic, kDock5, 1, 0},
        {"forensic", quarnlib_Dock_IsForensic, kDock4, 1, 1},
        {"no name: written 0, result 0", quarnlib_Dock_IsForensic, kPlain, 0, 0},
        {"bus USB", quarnlib_GetBusType, kDock5, 1, 0},
        {"bus SATA for an eSATA dock", quarnlib_GetBusType, kDock4, 1, 2},
        {"bus bad device", quarnlib_GetBusType, kNoDevice, 0, untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t value = untouched;
        // The result is checked before the value, so a mismatch in either is reported on its own.
        EXPECT_EQ(c.get(c.dev, &value), c.result);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(c.get(c.dev, nullptr), 0);
    }
}

// Text getters must act like strncpy. They copy at most len bytes, pad with zeros up to len when
// the text is shorter, add no terminator when the text fills len, and never write past len.
TEST_F(Exports, TextGettersCopyBoundedLikeStrncpy)
{
    using Getter = std::function<int32_t(int32_t, char*, size_t)>;
    struct Case {
        const char* name;
        Getter get;
        int32_t dev;
        size_t len;
        int32_t result;
        std::string written;  // the first `len` bytes; the rest of the buffer stays 0xCC
    };
    using namespace std::string_literals;
    // For example, "code" with len 8 writes ZM031 plus three zeros, while "code cut" with len 3
    // writes ZM0 and no terminator. Some failing calls still copy: the plain drive's empty name is
    // padded and the version-4 PIN is written, both with result 0.
    const Case cases[] = {
        {"code", quarnlib_Dock_GetZmCode, kDock5, 8, 1, "ZM031\0\0\0"s},
        {"code cut", quarnlib_Dock_GetZmCode, kDock5, 3, 1, "ZM0"},
        {"no code", quarnlib_Dock_GetZmCode, kPlain, 2, 0, "\0\0"s},
        {"name from the catalog display", quarnlib_Dock_GetName, kDock5, 20, 1, "Quarn Corran 4 SAS\0\0"s},
        {"plain drive: empty name copied, result 0", quarnlib_Dock_GetName, kPlain, 3, 0, "\0\0\0"s},
        {"vendor", quarnlib_Dock_GetVendorName, kDock5, 11, 1, "Quarn Labs\0"s},
        {"vendor defaults to the maker", quarnlib_Dock_GetVendorName, kDock4, 6, 1, "Quarn\0"s},
        {"product id", quarnlib_Dock_GetProductId, kDock5, 10, 1, "0089\0"s},
        {"product id cut to three", quarnlib_Dock_GetProductId, kDock5, 3, 1, "008"},
        {"product id unknown", quarnlib_Dock_GetProductId, kPlain, 10, 0, ""},
        {"FireWire vendor", quarnlib_Dock_GetFireWireVendorId, kDock5, 10, 1, "00A51C\0"s},
        {"USB vendor", quarnlib_Dock_GetUsbVendorId, kDock5, 10, 1, "2F5A\0"s},
        {"USB vendor unknown", quarnlib_Dock_GetUsbVendorId, kPlain, 10, 0, ""},
        {"chip id high", quarnlib_Dock_GetChipIdHi, kDock5, 10, 1, "01\0"s},
        {"chip id low", quarnlib_Dock_GetChipIdLo, kDock5, 10, 1, "12345678\0"s},
        {"chip id low cut", quarnlib_Dock_GetChipIdLo, kDock5, 4, 1, "1234"},
        {"serial", quarnlib_Dock_GetSerialNumber, kDock5, 12, 1, "QC4S-000123\0"s},
        {"firmware", quarnlib_Dock_GetFirmwareVersion, kDock5, 9, 1, "f_10_0007"},
        {"chip model of six never runs into the PIN", quarnlib_Dock_GetOxfordChipModel, kDock5, 10, 1,
         "936QSE\0\0\0\0"s},
        {"chip model cut", quarnlib_Dock_GetOxfordChipModel, kDock5, 2, 1, "93"},
        {"chip model, nothing copied", quarnlib_Dock_GetOxfordChipModel, kDock5, 0, 0, ""},
        {"chip model short", quarnlib_Dock_GetOxfordChipModel, kDock4, 4, 1, "934\0"s},
        {"PIN of a version-5 dock", quarnlib_Dock_GetPin, kDock5, 10, 1, "4821"},
        {"PIN before version 5: copied, result 0", quarnlib_Dock_GetPin, kDock4, 10, 0, "0000"},
        {"drive model", quarnlib_Drive_GetModelNumber, kPlain, 6, 1, "X100\0\0"s},
        {"drive serial", quarnlib_Drive_GetSerialNumber, kPlain, 10, 1, "PLAIN-0002"},
        {"drive firmware", quarnlib_Drive_GetFirmwareRevision, kPlain, 5, 1, "2.10\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 64-byte buffer is larger than any len in the table, so a write past the bound lands
        // in fill bytes where it can be seen.
        std::array<char, 64> buffer;
        buffer.fill(static_cast<char>(kFill));
        EXPECT_EQ(c.get(c.dev, buffer.data(), c.len), c.result);
        // bytes() keeps the zero padding inside the comparison.
        EXPECT_EQ(bytes(buffer.data(), c.written.size()), c.written);
        // ASSERT ends the case at the first stray byte instead of reporting each later one.
        for (size_t i = c.written.size(); i < buffer.size(); ++i)
            ASSERT_EQ(static_cast<uint8_t>(buffer[i]), kFill) << "byte " << i << " written past the bound";
        // Refill so the bad-device call is judged against a fresh buffer.
        buffer.fill(static_cast<char>(kFill));
        // Unlike the failing rows above that still pad, a bad device must not write even one byte.
        EXPECT_EQ(c.get(kNoDevice, buffer.data(), c.len), 0);
        EXPECT_EQ(static_cast<uint8_t>(buffer[0]), kFill) << "bad device writes nothing";
        // A null buffer must fail even with a nonzero len.
        EXPECT_EQ(c.get(c.dev, nullptr, c.len), 0);
    }
}

TEST_F(Exports, VolumesAndLetters)
{
    char letters[40];
    std::memset(letters, kFill, sizeof letters);
    // With 26 slots kDock5 gives its two letters followed by 24 zeros, and byte 26 stays fill.
    EXPECT_EQ(quarnlib_Drive_GetLogicalDriveLetters(kDock5, letters, 26), 1);
    EXPECT_EQ(bytes(letters, 26), "EF" + std::string(24, '\0'));
    EXPECT_EQ(static_cast<uint8_t>(letters[26]), kFill);

    std::memset(letters, kFill, sizeof letters);
    // Asking for 40 slots checks the upper clip. Bytes 26 to 31 may hold padding, but byte 32 must
    // remain fill.
    EXPECT_EQ(quarnlib_Drive_GetLogicalDriveLetters(kDock5, letters, 40), 1);
    EXPECT_EQ(static_cast<uint8_t>(letters[32]), kFill) << "never more than 32 slots";

    // Below one slot nothing is written, so the caller's own byte is not taken for a letter.
    letters[0] = 'Q';
    // Zero and negative lengths both return 0 and leave the 'Q' in place.
    EXPECT_EQ(quarnlib_Drive_GetLogicalDriveLetters(kDock5, letters, 0), 0);
    EXPECT_EQ(quarnlib_Drive_GetLogicalDriveLetters(kDock5, letters, -5), 0);
    EXPECT_EQ(letters[0], 'Q');
    // A bad device and a null buffer each fail with a valid length of 4.
    EXPECT_EQ(quarnlib_Drive_GetLogicalDriveLetters(kNoDevice, letters, 4), 0);
    EXPECT_EQ(quarnlib_Drive_GetLogicalDriveLetters(kDock5, nullptr, 4), 0);

    struct Case {
        int32_t dev;
        int32_t vol;
        size_t len;
        int32_t result;
        std::string written;
    };
    using namespace std::string_literals;
    // kDock5's volume 1 reads "Local Disk", the text the outside-caller test expects for a volume
    // without a label. kPlain's label has 31 characters, so with len 40 only 32 bytes arrive, the
    // last one a zero. Volume 32 is past the 32 slots.
    const Case cases[] = {
        {kDock5, 0, 10, 1, "DOCKVOL\0\0\0"s},
        {kDock5, 1, 12, 1, "Local Disk\0\0"s},
        {kPlain, 0, 40, 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234\0"s},  // bound 32
        {kPlain, 0, 5, 1, "ABCDE"},
        {kDock5, 2, 10, 0, ""},  // empty slot
        {kDock5, 32, 10, 0, ""},
        {kDock5, -1, 10, 0, ""},
        {kNoDevice, 0, 10, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dev) + "/" + std::to_string(c.vol));
        char label[64];
        std::memset(label, kFill, sizeof label);
        EXPECT_EQ(quarnlib_Drive_GetVolumeName(c.dev, c.vol, label, c.len), c.result);
        EXPECT_EQ(bytes(label, c.written.size()), c.written);
        // Only the byte right after the expected part is checked. In the 40-byte case that is byte
        // 32, the clip.
        EXPECT_EQ(static_cast<uint8_t>(label[c.written.size()]), kFill);
        // The null-buffer check runs for every row, including the ones that succeed.
        EXPECT_EQ(quarnlib_Drive_GetVolumeName(c.dev, c.vol, nullptr, c.len), 0) << "null pointer";
    }
}

TEST_F(Exports, SmartRecordsAndCounts)
{
    SMART_DATA smart;
    // Zeroed first, so any nonzero field afterwards proves the call wrote it.
    std::memset(static_cast<void*>(&smart), 0, sizeof smart);
    EXPECT_EQ(quarnlib_Drive_GetSmartData(kDock5, &smart), 1);
    EXPECT_EQ(smart.temperature, 40u);
    // powerOnHours keeps only the low 16 bits of the raw value. For example, 70000 & 0xFFFF is
    // 4464.
    EXPECT_EQ(smart.powerOnHours, 70000u & 0xFFFFu);
    // 0xFFFFFFFF here cannot come from the zeroed record, so the call must have written it.
    EXPECT_EQ(smart.reallocatedSectors, 0xFFFFFFFFu);
    std::memset(static_cast<void*>(&smart), 0, sizeof smart);
    // kDock4 returns 0 for SMART, yet the next line still finds 0xFFFFFFFF in place of the zero
    // preset.
    EXPECT_EQ(quarnlib_Drive_GetSmartData(kDock4, &smart), 0) << "SMART refused";
    EXPECT_EQ(smart.temperature, 0xFFFFFFFFu) << "the values are copied all the same";
    EXPECT_EQ(quarnlib_Drive_GetSmartData(kNoDevice, &smart), 0);
    EXPECT_EQ(quarnlib_Drive_GetSmartData(kDock5, nullptr), 0);

    // The total of three splits into two maker devices and one drive-only device, matching the Dev
    // enum.
    EXPECT_EQ(quarnlib_GetDeviceCount(), 3);
    EXPECT_EQ(quarnlib_devel_QuarnDeviceCount(), 2);
    EXPECT_EQ(quarnlib_devel_DriveOnlyCount(), 1);

    DeviceInfo record;
    record.index = 77;
    // Index 3 is past the list, so the call fails and record.index keeps its 77 preset.
    EXPECT_EQ(quarnlib_devel_GetDeviceInfo(3, &record), QuarnFalse);
    EXPECT_EQ(record.index, 77) << "left unchanged";
    EXPECT_EQ(quarnlib_devel_GetDeviceInfo(0, nullptr), QuarnFalse);
    // kDock4's record carries its list index 2 and its drive serial.
    ASSERT_EQ(quarnlib_devel_GetDeviceInfo(kDock4, &record), QuarnTrue);
    EXPECT_EQ(record.index, 2);
    EXPECT_STREQ(record.driveInfo.drive.serialNumber, "D3SERIAL");

    char text[64];
    // Fill first, so the check on the last byte shows the text is padded with zeros all the way to
    // the 64-byte bound.
    std::memset(text, kFill, sizeof text);
    quarnlib_GetLastError(text, sizeof text);
    EXPECT_STREQ(text, "GetDeviceInfo: Could not get SMART information.");
    EXPECT_EQ(text[63], 0) << "zero padded to the bound";
    // A null buffer must be accepted; the call returns nothing to check.
    quarnlib_GetLastError(nullptr, 10);
}

// Looks up by drive letter instead of device index.
TEST_F(Exports, OnDemandSmartAndOneDriveLetter)
{
    SMART_DATA smart;  // preset -1
    // Preset so an attribute the drive does not report can be seen keeping this 7.
    smart.spinUpTime = 7;
    EXPECT_EQ(quarnlib_devel_GetSmartData('H', smart), QuarnTrue);
    EXPECT_EQ(smart.powerOnHours, 12040u);
    EXPECT_EQ(smart.spinUpTime, 7u) << "absent attributes keep the caller's value";
    // 'K', a letter the machine has, and 'Q', a letter it does not, both fail.
    EXPECT_EQ(quarnlib_devel_GetSmartData('K', smart), QuarnFalse);
    EXPECT_EQ(quarnlib_devel_GetSmartData('Q', smart), QuarnFalse);

    DriveElt drive;
    DISK_GEOMETRY_EX geometry = {};
    // 'F' is kDock5's second letter and lies on disk 1; the call also fills the geometry passed
    // in.
    ASSERT_EQ(quarnlib_devel_CollectDriveInfo('F', drive, &geometry, QuarnFalse), QuarnTrue);
    EXPECT_EQ(drive.volumes[0].letter, 'F');
    EXPECT_STREQ(drive.volumes[0].label, "Local Disk");
    EXPECT_EQ(drive.diskNumber, 1);
    EXPECT_EQ(geometry.Geometry.BytesPerSector, 512u);
    DriveElt none;
    // A null geometry pointer is accepted (the locale test below passes one and succeeds), so this
    // call fails only because no volume has 'Q'.
    EXPECT_EQ(quarnlib_devel_CollectDriveInfo('Q', none, nullptr, QuarnFalse), QuarnFalse);
}

/// exports.json with its volume letters as `letters` gives them, in the file's order E, F, H, K.
std::string exportsMachineWithLetters(const std::string& letters)
{
    // Reads the whole machine file into text.
    std::ifstream file(machine("exports.json"));
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The letters as exports.json spells them; position i is replaced by letters[i].
    const std::string original = "EFHK";
    for (size_t i = 0; i < original.size(); ++i) {
        // The key looks like "letter": "E", including the quotes.
        const std::string key = std::string("\"letter\": \"") + original[i] + "\"";
        const size_t at = text.find(key);
        // Only the first match of each key changes, and a missing key is skipped. The letter sits
        // two characters before the key's end. For example, the key for E has 13 characters, so it
        // is at position at + 11.
        if (at != std::string::npos)
            text[at + key.size() - 2] = letters[i];
    }
    return text;
}

/// Under Turkish rules the C library maps 'i' to a dotted capital I, which is no drive letter.
const char* const kLocales[] = {"C", "de_DE.UTF-8", "tr_TR.UTF-8"};

TEST(ExportsInEveryLocale, DriveLetterCallsTakeALowerCaseLetterAsItsCapital)
{
    ASSERT_EQ(zmsim::loadMachineText(exportsMachineWithLetters("EFIK")), "");
    for (const char* locale : kLocales) {
        SCOPED_TRACE(locale);
        // The locale is in force for the calls of this iteration; active is false when the system
        // lacks it.
        const LocaleScope scope(locale);
        ASSERT_TRUE(scope.active) << "missing locale; LOCPATH must name the build's locales folder";
        for (char letter : {'I', 'i'}) {
            SCOPED_TRACE(std::string("letter ") + letter);
            SMART_DATA smart;
            // Either case of the letter must reach the renamed volume, which reports the same
            // 12040 power-on hours the H volume gave above.
            EXPECT_EQ(quarnlib_devel_GetSmartData(letter, smart), QuarnTrue);
            EXPECT_EQ(smart.powerOnHours, 12040u);
            DriveElt drive;
            EXPECT_EQ(quarnlib_devel_CollectDriveInfo(letter, drive, nullptr, QuarnFalse), QuarnTrue);
            // The renamed volume is on disk 2, the plain drive, and carries its 31-character
            // label.
            EXPECT_EQ(drive.diskNumber, 2);
            EXPECT_STREQ(drive.volumes[0].label, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
        }
    }
}

// Scans the machine twice per locale, once written with capital letters and once with lowercase
// letters, and requires identical listings.
TEST(ExportsInEveryLocale, LowerCaseVolumeLettersScanAsTheirCapitals)
{
    for (const char* locale : kLocales) {
        SCOPED_TRACE(locale);
        const LocaleScope scope(locale);
        ASSERT_TRUE(scope.active) << "missing locale; LOCPATH must name the build's locales folder";
        std::vector<std::string> scans;
        for (const char* letters : {"EFIK", "efik"}) {
            // Each pass loads its own copy of the machine before opening the catalog.
            ASSERT_EQ(zmsim::loadMachineText(exportsMachineWithLetters(letters)), "") << letters;
            // Open and Close around each scan, so the second listing is built only from the newly
            // loaded machine.
            ASSERT_EQ(quarnlib_Open(), 1);
            // The listing string starts with the device count returned by the scan.
            std::string scan = std::to_string(quarnlib_devel_FindDevices(QuarnFalse, QuarnFalse, QuarnTrue));
            for (int32_t dev = 0; dev < quarnlib_GetDeviceCount(); ++dev) {
                // 27 zeroed bytes hold 26 slots plus one terminator that the call never writes, so
                // the string conversion is bounded.
                char found[27] = {};
                quarnlib_Drive_GetLogicalDriveLetters(dev, found, 26);
                scan += std::string(" ") + found;
            }
            quarnlib_Close();
            scans.push_back(scan);
        }
        EXPECT_EQ(scans[0], "3 EF I K");
        EXPECT_EQ(scans[1], scans[0]) << "the machine written in lower case";
    }
}

TEST(ExportsLifecycle, OpenScanCloseAndTheManagerComingBack)
{
    ASSERT_EQ(zmsim::loadMachineFile(machine("exports.json")), "");
    // Close first, so no catalog is loaded whatever earlier tests left behind.
    quarnlib_Close();
    // -1 means the catalog was missing, which is distinct from a scan that found nothing.
    EXPECT_EQ(quarnlib_FindDevices(0), -1) << "no catalog before open";
    EXPECT_EQ(quarnlib_GetDeviceCount(), 0);
    // A maker-only scan without a catalog would list nothing either; that no disk was asked shows none ran.
    for (uint32_t disk : {1u, 2u, 3u})
        EXPECT_EQ(zmsim::commandCount(disk), 0u) << "disk " << disk;
    // The full scan runs without the catalog test; with no catalog no dock is recognised, the plain drive is.
    EXPECT_EQ(quarnlib_devel_FindDevices(QuarnFalse, QuarnFalse, QuarnFalse), 1);
    // Close again before Open, so the catalog load below starts from an empty list.
    quarnlib_Close();

    ASSERT_EQ(quarnlib_Open(), 1);
    // With the catalog loaded, FindDevices lists only the two maker devices and leaves the plain
    // drive out.
    EXPECT_EQ(quarnlib_FindDevices(0), 2) << "maker devices only";
    char text[64];
    quarnlib_GetLastError(text, sizeof text);
    EXPECT_STREQ(text, "GetDeviceInfo: Could not get Quarn product information.");
    // SMART is read only when asked for with exactly 1.
    SMART_DATA smart;
    // The order 0, 2, 1 puts the only SMART-reading scan last, so no earlier scan can leave SMART
    // data behind for a later case.
    for (int32_t readSmart : {0, 2, 1}) {
        SCOPED_TRACE(readSmart);
        ASSERT_EQ(quarnlib_FindDevices(readSmart), 2);
        EXPECT_EQ(quarnlib_Drive_GetSmartData(kDock5, &smart), readSmart == 1 ? 1 : 0);
    }
    // Opening a second time must not drop the devices from the last scan.
    ASSERT_EQ(quarnlib_Open(), 1);
    EXPECT_EQ(quarnlib_GetDeviceCount(), 2) << "opening again reloads the catalog and keeps the list";
    quarnlib_Close();

    // After Close the list is empty.
    EXPECT_EQ(quarnlib_GetDeviceCount(), 0);
    std::memset(text, kFill, sizeof text);
    // A bound of 12 over the 9-character "No error." gives three zero pad bytes, and byte 12 stays
    // fill.
    quarnlib_GetLastError(text, 12);
    EXPECT_EQ(bytes(text, 12), std::string("No error.\0\0\0", 12));
    EXPECT_EQ(static_cast<uint8_t>(text[12]), kFill);
    // A bound of 4 gives "No e" and no terminator.
    quarnlib_GetLastError(text, 4);
    EXPECT_EQ(bytes(text, 4), "No e") << "no terminator when the text fills the bound";
    quarnlib_Close();
}

TEST(ExportsCatalog, LookupsNeedAnOpenCatalog)
{
    quarnlib_Close();
    QuarnDevInfo info;
    // Fill so any write into info can be detected.
    std::memset(&info, kFill, sizeof info);
    // Before Open no product id matches, and info stays unwritten.
    EXPECT_EQ(quarnlib_devel_IsValidProductId(31, info), QuarnFalse);
    EXPECT_EQ(static_cast<uint8_t>(info.zmCode[0]), kFill) << "untouched without a match";

    ASSERT_EQ(quarnlib_Open(), 1);
    // Product 31 is the catalog entry whose code and display text kDock5 reports in the
    // text-getter test.
    ASSERT_EQ(quarnlib_devel_IsValidProductId(31, info), QuarnTrue);
    EXPECT_EQ(info.productId, 31);
    EXPECT_STREQ(info.zmCode, "ZM031");
    EXPECT_STREQ(info.display, "Quarn Corran 4 SAS");
    EXPECT_STREQ(info.displayEsata, "Corran 4 SAS eSATA");
    EXPECT_TRUE(info.appDrevik);
    EXPECT_TRUE(info.appTunevale);

    std::memset(&info, kFill, sizeof info);
    // With hint 0, the string is matched against the whole catalog and finds product 54, whose
    // display text is empty.
    ASSERT_EQ(quarnlib_devel_IsValidDeviceString("Sorvik SXF", info, 0), QuarnTrue);
    EXPECT_EQ(info.productId, 54);
    EXPECT_STREQ(info.display, "");
    EXPECT_EQ(quarnlib_devel_IsValidDeviceString("Sorvik SXF", info, 31), QuarnFalse) << "the hint limits the search";
    // A null string and an unknown product id both fail.
    EXPECT_EQ(quarnlib_devel_IsValidDeviceString(nullptr, info, 0), QuarnFalse);
    EXPECT_EQ(quarnlib_devel_IsValidProductId(9999, info), QuarnFalse);
    quarnlib_Close();
}

TEST(ExportedSymbols, ExactlyTheFiftySevenFunctions)
{
    // nm lists the library's defined dynamic symbols with C++ names demangled; the build supplies
    // QUARNLIB_PATH.
    const ProgramRun listing = runProgram({"nm", "-D", "--defined-only", "--demangle", QUARNLIB_PATH});
    ASSERT_EQ(listing.exitCode, 0);
    std::set<std::string> names;
    std::istringstream lines(listing.output);
    std::string text;
    while (std::getline(lines, text)) {
        // A trailing carriage return is cut before the line is parsed.
        text.erase(text.find_last_not_of("\r") + 1);
        // "<address> <type> <name>"
        const size_t space = text.find(' ', text.find(' ') + 1);
        names.insert(text.substr(space + 1));
    }
    // Public functions appear as plain C names, devel functions as demangled C++ signatures. The
    // set equality fails on any extra or missing exported symbol.
    const std::set<std::string> expected = {
        "quarnlib_Open", "quarnlib_Close", "quarnlib_FindDevices", "quarnlib_GetLastError",
        "quarnlib_GetDeviceCount", "quarnlib_GetBusType",
        "quarnlib_Dock_GetBufferVersion", "quarnlib_Dock_GetZmCode", "quarnlib_Dock_GetProductId",
        "quarnlib_Dock_GetName", "quarnlib_Dock_GetVendorName", "quarnlib_Dock_GetFireWireVendorId",
        "quarnlib_Dock_GetUsbVendorId", "quarnlib_Dock_GetSerialNumber", "quarnlib_Dock_GetFirmwareVersion",
        "quarnlib_Dock_GetChipIdHi", "quarnlib_Dock_GetChipIdLo", "quarnlib_Dock_IsForensic",
        "quarnlib_Dock_GetReadWriteMode", "quarnlib_Dock_GetPin", "quarnlib_Dock_GetFanKickOnThreshold",
        "quarnlib_Dock_GetEnclosureAlarmThreshold", "quarnlib_Dock_GetDriveWarningThreshold",
        "quarnlib_Dock_GetDriveAlarmThreshold", "quarnlib_Dock_SystemWarningEnabled",
        "quarnlib_Dock_SystemAlarmEnabled", "quarnlib_Dock_RaidWarningEnabled", "quarnlib_Dock_RaidAlarmEnabled",
        "quarnlib_Dock_GetOxfordChipModel", "quarnlib_Dock_GetHpaDcoMode",
        "quarnlib_Drive_GetPhysicalDriveNumber", "quarnlib_Drive_GetLogicalDriveLetters",
        "quarnlib_Drive_GetVolumeName", "quarnlib_Drive_GetModelNumber", "quarnlib_Drive_GetSerialNumber",
        "quarnlib_Drive_GetFirmwareRevision", "quarnlib_Drive_GetMaxCapacity", "quarnlib_Drive_GetVisibleCapacity",
        "quarnlib_Drive_GetHpaSize", "quarnlib_Drive_GetDcoSize", "quarnlib_Drive_GetTemperature",
        "quarnlib_DriveN_GetTemperature", "quarnlib_Drive_GetHealth", "quarnlib_DriveN_GetHealth",
        "quarnlib_Drive_GetSmartData", "quarnlib_Drive_GetStartsStops", "quarnlib_Drive_GetPowerCycles",
        "quarnlib_Drive_GetBadSectors",
        "quarnlib_devel_FindDevices(QuarnBool, QuarnBool, QuarnBool)",
        "quarnlib_devel_QuarnDeviceCount()",
        "quarnlib_devel_DriveOnlyCount()",
        "quarnlib_devel_GetDeviceInfo(int, DeviceInfo*)",
        "quarnlib_devel_GetSmartData(char, SMART_DATA&)",
        "quarnlib_devel_CollectDriveInfo(char, DriveElt&, DISK_GEOMETRY_EX*, QuarnBool)",
        "quarnlib_devel_GetUsbTambletFirmwareHash(int, char, char*, unsigned long)",
        "quarnlib_devel_IsValidDeviceString(char const*, QuarnDevInfo&, int)",
        "quarnlib_devel_IsValidProductId(int, QuarnDevInfo&)",
    };
    // Checks the list itself, because a duplicate name would silently shrink the set.
    EXPECT_EQ(expected.size(), 57u);
    EXPECT_EQ(names, expected);
}

}  // namespace
