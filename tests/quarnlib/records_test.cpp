// The shared records: presets and the layout both deliverables compile against.
#include <quarnlib/quarnlib.h>

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// A default-built record presets unknown numbers to -1, flags to false or zero, and texts to
// empty.
TEST(Records, FreshDeviceInfoHoldsThePresets)
{
    const DeviceInfo d;
    EXPECT_EQ(d.index, 0);
    EXPECT_EQ(d.busType, 0);
    EXPECT_FALSE(d.isUsbTamblet);

    const DockInfo& k = d.dock;
    EXPECT_FALSE(k.isQuarnDevice);
    EXPECT_EQ(k.bufferVersion, -1);
    EXPECT_EQ(k.chipType, 0);
    EXPECT_EQ(k.productId, -1);
    EXPECT_EQ(k.fireWireVendorId, -1);
    EXPECT_EQ(k.usbVendorId, -1);
    EXPECT_EQ(k.chipIdHi, -1);
    EXPECT_EQ(k.chipIdLo, -1);
    EXPECT_EQ(k.blockFlag132, 0);
    EXPECT_EQ(k.blockFlag133, 0);
    EXPECT_EQ(k.readWriteMode, -1);
    EXPECT_EQ(k.hpaDcoMode, -1);
    for (int32_t v : {k.fanKickOnThreshold, k.enclosureAlarmThreshold, k.driveWarningThreshold, k.driveAlarmThreshold,
                      k.systemWarningEnabled, k.systemAlarmEnabled, k.raidWarningEnabled, k.raidAlarmEnabled})
        EXPECT_EQ(v, -1);
    // An empty text means a zero first byte; bytes after it are not checked here.
    for (const char* text : {k.zmCode, k.name, k.vendorName, k.serialNumber, k.firmwareVersion, k.firmwareHash})
        EXPECT_STREQ(text, "");
    // These two fields are compared at full width, since they carry no terminator of their own:
    // all six and all four bytes must be zero.
    EXPECT_EQ(std::string(k.chipModel, sizeof k.chipModel), std::string(6, '\0'));
    EXPECT_EQ(std::string(k.pin, sizeof k.pin), std::string(4, '\0'));

    const DriveInfo& r = d.driveInfo;
    EXPECT_FALSE(r.valid);
    EXPECT_FALSE(r.smartValid);
    for (int64_t v : {r.maxCapacity, r.visibleCapacity, r.hpaSize, r.dcoSize})
        EXPECT_EQ(v, -1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.temperature[i], -1);
        EXPECT_EQ(r.health[i], -1);
    }
    EXPECT_EQ(r.startsStops, -1);
    EXPECT_EQ(r.powerCycles, -1);
    EXPECT_EQ(r.badSectors, -1);
    // Reads SMART_DATA as 22 consecutive 32-bit words; this holds only while the size stays 88,
    // which the next test checks.
    const auto* smart = reinterpret_cast<const uint32_t*>(&r.smart);
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(smart[i], 0xFFFFFFFFu) << "SMART value " << i;
    EXPECT_EQ(r.geometry.Geometry.BytesPerSector, 0u) << "zeroed, never indeterminate";
    EXPECT_EQ(r.geometry.DiskSize.QuadPart, 0);

    const DriveElt& e = r.drive;
    EXPECT_FALSE(e.valid);
    EXPECT_EQ(e.diskNumber, -1);
    EXPECT_EQ(e.volumeCount, 0);
    EXPECT_EQ(e.capacity, -1);
    EXPECT_EQ(e.usbVendorId, 0);
    EXPECT_EQ(e.usbProductId, 0);
    for (const char* text : {e.vendor, e.model, e.serialNumber, e.firmwareRevision})
        EXPECT_STREQ(text, "");
    // Every volume slot is checked, not just the first volumeCount of them.
    for (const VolumeElt& v : e.volumes) {
        EXPECT_EQ(v.letter, 0);
        EXPECT_STREQ(v.label, "");
        EXPECT_EQ(v.totalBytes, -1);
        EXPECT_EQ(v.usedBytes, -1);
        EXPECT_EQ(v.freeBytes, -1);
    }
}

TEST(Records, FieldWidthsAndOrder)
{
    // The widths of the fixed texts are part of the interface.
    EXPECT_EQ(sizeof(DockInfo::zmCode), 6u);
    EXPECT_EQ(sizeof(DockInfo::name), 100u);
    EXPECT_EQ(sizeof(DockInfo::serialNumber), 21u);
    EXPECT_EQ(sizeof(DockInfo::firmwareVersion), 13u);
    EXPECT_EQ(sizeof(DockInfo::firmwareHash), 33u);
    EXPECT_EQ(sizeof(DriveElt::vendor), 32u);
    EXPECT_EQ(sizeof(DriveElt::model), 41u);
    EXPECT_EQ(sizeof(DriveElt::serialNumber), 21u);
    EXPECT_EQ(sizeof(DriveElt::firmwareRevision), 9u);
    EXPECT_EQ(sizeof(VolumeElt::label), 32u);
    // This code field is ten bytes wide, while the one in DockInfo is six.
    EXPECT_EQ(sizeof(QuarnDevInfo::zmCode), 10u);
    EXPECT_EQ(sizeof(QuarnBool), 4u);
    EXPECT_EQ(sizeof(SMART_DATA), 88u);
    // 84 is 21 × 4, so this member is the last of the 22 words.
    EXPECT_EQ(offsetof(SMART_DATA, powerOffRetractCount), 84u);
    EXPECT_EQ(sizeof(DriveInfo::geometry), 40u);
    // A six-character chip model is followed directly by the PIN: readers must stop at six.
    EXPECT_EQ(offsetof(DockInfo, pin), offsetof(DockInfo, chipModel) + 6);
    // Only relative order is fixed here, not exact offsets.
    EXPECT_LT(offsetof(DeviceInfo, dock), offsetof(DeviceInfo, driveInfo));
    EXPECT_LT(offsetof(DriveInfo, smart), offsetof(DriveInfo, geometry));
    EXPECT_LT(offsetof(DriveElt, usbProductId), offsetof(DriveElt, capacity));
}

TEST(Records, MakerConstants)
{
    EXPECT_EQ(kQuarnUsbVendorId, 0x2F5A);
    EXPECT_EQ(kQuarnFireWireVendorId, 0x00A51C);
    // Each id must fit its bus's width: 16 bits for USB, 24 bits for FireWire.
    EXPECT_LE(kQuarnUsbVendorId, 0xFFFF);
    EXPECT_LE(kQuarnFireWireVendorId, 0xFFFFFF);
}

}  // namespace
