// The HPA/DCO configuration block, the custom data area and the enclosure settings, byte for byte.
#include "bridge_test_util.h"

#include <cstring>

namespace {

/// A manager that has found one dock of the given keys.
void findDock(OxDeviceMgr& mgr, const std::string& dockJson, const std::string& more = "")
{
    // The extra keys go inside the bridgeChips object, in front of the docks list.
    loadMachine(machineWith("{" + more + (more.empty() ? "" : ", ") + "\"docks\": [" + dockJson + "]}"));
    // 4 is the search result of a found, ready dock; anything else fails the calling test at this
    // point.
    ASSERT_EQ(mgr.FindDevice(), 4);
}

std::string lastWrite(const std::string& function)
{
    const auto calls = callsOf(function);
    // Only the most recent call of that function is shown; "(none)" marks that it was never
    // called.
    return calls.empty() ? "(none)" : hexText(calls.back().bytes);
}

std::string areaText(const unsigned char* area, size_t bytes)
{
    // A null area prints as "(no area)", so a missing custom data area can be compared as text.
    return area ? hexText(std::vector<uint8_t>(area, area + bytes)) : "(no area)";
}

}  // namespace

TEST_F(BridgeTest, ConfigBlockModeIsReadFromItsMarkerOrTheErasedPattern)
{
    // The block is 16 bytes, with a marker in bytes 0-3 and the mode in bytes 8-11, read high byte
    // first. After the marker, modes above 3 read as 0 and negative ones pass through.
    struct Case {
        const char* block;
        int mode;
    } const cases[] = {
        {"514F5A31 00000000 00000002 00000000", 2},
        {"514F5A31 00000000 00000003 00000000", 3},
        {"514F5A31 00000000 00000004 00000000", 0},   // above 3
        {"514F5A31 00000000 FFFFFFFE 00000000", -2},  // negative modes pass through
        {"FFFFFFFF FFFFFFFF 00000001 00000000", 1},   // erased block
        {"FFFFFFFF FFFFFFFF 00000009 00000000", 0},
        {"FFFFFFFF FFFFFFFF 01000001 00000000", 0},   // byte 8 breaks the erased pattern
        {"FFFFFFFF FFFFFFFF FFFFFFFE 00000000", 0},   // ... also where bytes 8-11 would read as a negative mode
        {"FFFFFFFF FFFFFF00 00000001 00000000", 0},   // byte 7 breaks it too
        {"514F5A30 00000000 00000002 00000000", 0},   // another marker
        {"00000000 00000000 00000000 00000000", 0},
    };
    for (const Case& c : cases) {
        findDock(mgr(), dock(20, std::string("\"configBlockHex\": \"") + c.block + "\""));
        EXPECT_EQ(mgr().GetHpaDcoMode(), c.mode) << c.block;
        // Each search reads the block exactly once.
        EXPECT_EQ(callsOf("zmOxReadConfigBlock").size(), 1u) << c.block;
    }
}

TEST_F(BridgeTest, UnreadableConfigBlockIsUnknownNotLeaveInPlace)
{
    findDock(mgr(), dock(20, "\"configBlockHex\": \"514F5A31 00000000 00000002 00000000\""),
             "\"exceptions\": [{\"function\": \"zmOxReadConfigBlock\", \"text\": \"Read Failed\"}]");
    // A raising read gives −1 instead of the mode stored in the block.
    EXPECT_EQ(mgr().GetHpaDcoMode(), -1);
}

TEST_F(BridgeTest, ChipTwentyWritesTheBlock)
{
    struct Case {
        int mode;
        const char* written;
        int readBack;
    } const cases[] = {
        {3, "51 4F 5A 31 00 00 00 00 00 00 00 03 00 00 00 00", 3},
        {1, "51 4F 5A 31 00 00 00 00 00 00 00 01 00 00 00 00", 1},
        {4, "51 4F 5A 31 00 00 00 00 00 00 00 00 00 00 00 00", 0},
        {7, "51 4F 5A 31 00 00 00 00 00 00 00 00 00 00 00 00", 0},
        {-1, "51 4F 5A 31 00 00 00 00 00 00 00 00 00 00 00 00", 0},
    };
    for (const Case& c : cases) {
        findDock(mgr(), dock(20, "\"configBlockHex\": \"514F5A31 00000000 00000002 00000000\""));
        EXPECT_TRUE(mgr().SetHpaDcoMode(c.mode, nullptr)) << c.mode;
        EXPECT_EQ(lastWrite("zmOxWriteConfigBlock"), c.written) << c.mode;
        // On chip 20 the mode goes only through the block write; no upload happens.
        EXPECT_EQ(callsOf("zmOxUploadConfig").size(), 0u) << c.mode;
        // The dock keeps what was written: a new search in the same process reads it back.
        ASSERT_EQ(mgr().FindDevice(), 4);
        EXPECT_EQ(mgr().GetHpaDcoMode(), c.readBack) << c.mode;
    }
}

TEST_F(BridgeTest, OtherChipsReadTheModeFromTheCustomData)
{
    struct Case {
        const char* custom;
        int mode;
    } const cases[] = {
        {"305A4F51 00000001", 0}, {"305A4F51 00000002", 1}, {"305A4F51 00000004", 2},
        {"305A4F51 00000008", 3}, {"305A4F51 00000010", 0}, {"514F5A30 00000008", 0},
        {"305A4F00 00000008", 0},  // the marker's last byte counts
    };
    for (const Case& c : cases) {
        findDock(mgr(), dock(18, std::string("\"customDataHex\": \"") + c.custom + "\""));
        EXPECT_EQ(mgr().GetHpaDcoMode(), c.mode) << c.custom;
    }
    findDock(mgr(), dock(18));
    // A dock with no custom data gives 0 here, not −1.
    EXPECT_EQ(mgr().GetHpaDcoMode(), 0);
}

TEST_F(BridgeTest, OtherChipsWriteTheCustomDataAndUploadOnce)
{
    const std::string rest = "1122334455667788";
    findDock(mgr(), dock(16, "\"customDataHex\": \"AABBCCDD EEFF0011 " + rest + "\""));
    EXPECT_TRUE(mgr().SetHpaDcoMode(2, nullptr));
    // Bytes 0-7 are replaced by the marker and bit 0x04 for mode 2; bytes 8-15 keep their old
    // values.
    EXPECT_EQ(areaText(mgr().GetCustomData(), 16), "30 5A 4F 51 00 00 00 04 11 22 33 44 55 66 77 88");
    const auto uploads = callsOf("zmOxUploadConfig");
    ASSERT_EQ(uploads.size(), 1u);
    // Only the first 16 uploaded bytes are compared; they must equal the area the manager now
    // holds.
    EXPECT_EQ(hexText(std::vector<uint8_t>(uploads[0].bytes.begin(), uploads[0].bytes.begin() + 16)),
              "30 5A 4F 51 00 00 00 04 11 22 33 44 55 66 77 88");
    EXPECT_EQ(callsOf("zmOxWriteConfigBlock").size(), 0u);
    ASSERT_EQ(mgr().FindDevice(), 4);
    // A new search reads back the mode that was written.
    EXPECT_EQ(mgr().GetHpaDcoMode(), 2);
}

TEST_F(BridgeTest, FailedWritesAreReportedAsFailures)
{
    struct Case {
        const char* name;
        std::string dockJson;
        const char* failing;  // function that raises, or ""
        size_t uploads;
    } const cases[] = {
        {"block write raises", dock(20), "zmOxWriteConfigBlock", 0},
        {"upload raises", dock(18, "\"customDataHex\": \"00\""), "zmOxUploadConfig", 1},
        {"no custom data area", dock(18), "", 0},
    };
    for (const Case& c : cases) {
        const std::string exceptions = *c.failing ? std::string("\"exceptions\": [{\"function\": \"") + c.failing +
                                                        "\", \"text\": \"Write Failed\"}]"
                                                  : "";
        findDock(mgr(), c.dockJson, exceptions);
        EXPECT_FALSE(mgr().SetHpaDcoMode(1, nullptr)) << c.name;
        EXPECT_EQ(callsOf("zmOxUploadConfig").size(), c.uploads) << c.name;
    }
    // Without any information object nothing is written.
    zmSingleton<OxDeviceMgr>::Destroy();
    loadMachine(machineWith("{\"docks\": [" + dock(18, "\"customDataHex\": \"00\"") + "]}"));
    // A manager that has never searched holds no information object, so it returns false without
    // calling the library at all.
    EXPECT_FALSE(mgr().SetHpaDcoMode(1, nullptr));
    EXPECT_TRUE(zmsim::bridgeChipCalls().empty());
}

TEST_F(BridgeTest, EnclosureSettingsFromTheCustomData)
{
    // Byte 4 is signed, so 0xC8 gives −56. Bytes 5-7 give 50, 45 and 55. The flag byte 0x50 sets
    // the two warnings, and bytes 10-11 give the PIN as lower-case hex, "ab0f".
    findDock(mgr(), dock(18, "\"customDataHex\": \"51 4F 5A 30 C8 32 2D 37 50 00 AB 0F\""));
    EXPECT_EQ(mgr().GetFanKickOnThreshold(), -56);
    EXPECT_EQ(mgr().GetEnclosureAlarmThreshold(), 50);
    EXPECT_EQ(mgr().GetDriveWarningThreshold(), 45);
    EXPECT_EQ(mgr().GetDriveAlarmThreshold(), 55);
    EXPECT_TRUE(mgr().IsSystemWarningEnabled());
    EXPECT_FALSE(mgr().IsSystemAlarmEnabled());
    EXPECT_TRUE(mgr().IsRaidWarningEnabled());
    EXPECT_FALSE(mgr().IsRaidAlarmEnabled());
    EXPECT_EQ(mgr().GetPin(), "ab0f");

    // Here the flag byte is 0xA0, which sets the two alarm flags, and the PIN bytes 09 F1 keep
    // their leading zero as "09f1".
    findDock(mgr(), dock(18, "\"customDataHex\": \"00000000 00000000 A0 00 09 F1\""));
    EXPECT_EQ(mgr().GetPin(), "09f1");
    EXPECT_FALSE(mgr().IsSystemWarningEnabled());
    EXPECT_TRUE(mgr().IsSystemAlarmEnabled());
    EXPECT_TRUE(mgr().IsRaidAlarmEnabled());

    findDock(mgr(), dock(18));
    // Without custom data every threshold reads −1, every flag reads false and the PIN is empty.
    EXPECT_EQ(mgr().GetCustomData(), nullptr);
    EXPECT_EQ(mgr().GetFanKickOnThreshold(), -1);
    EXPECT_EQ(mgr().GetEnclosureAlarmThreshold(), -1);
    EXPECT_EQ(mgr().GetDriveWarningThreshold(), -1);
    EXPECT_EQ(mgr().GetDriveAlarmThreshold(), -1);
    EXPECT_FALSE(mgr().IsSystemWarningEnabled());
    EXPECT_FALSE(mgr().IsSystemAlarmEnabled());
    EXPECT_FALSE(mgr().IsRaidWarningEnabled());
    EXPECT_FALSE(mgr().IsRaidAlarmEnabled());
    EXPECT_EQ(mgr().GetPin(), "");
}
