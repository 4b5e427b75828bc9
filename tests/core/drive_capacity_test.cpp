// The capacity figures of a drive record.
#include "DriveCapacity.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Sentinel for an unknown figure: all bits set, the same value a stored -1 turns into when it is
// cast to quint64. So the -1 passed to drive() and the kUnknown in the expected columns mean the
// same thing.
constexpr quint64 kUnknown = ~quint64(0);

// Zero-initialized receiver for every output of driveCapacityBreakdown, so an output the function
// leaves unwritten reads as 0 rather than garbage.
struct Figures {
    quint64 max = 0, visible = 0, hpa = 0, dco = 0, unused = 0;
    qint32 sectorSize = 0;
};

Figures breakdown(const DriveInfo& drive)
{
    Figures f;
    // Passes every output pointer. The NullOutputsAreSkipped and ANullDriveWritesNothing tests
    // cover the null cases separately.
    driveCapacityBreakdown(&drive, &f.max, &f.visible, &f.hpa, &f.dco, &f.unused, &f.sectorSize);
    return f;
}

// Builds a valid DriveInfo from raw figures in sectors, where -1 stands for unknown. Each entry of
// `volumes` becomes one volume of that many bytes.
DriveInfo drive(qint64 max, qint64 visible, qint64 hpa, qint64 dco, quint32 sectorSize = 512,
                std::initializer_list<qint64> volumes = {})
{
    DriveInfo d;
    d.valid = true;
    d.maxCapacity = max;
    d.visibleCapacity = visible;
    d.hpaSize = hpa;
    d.dcoSize = dco;
    d.geometry.Geometry.BytesPerSector = sectorSize;
    for (qint64 bytes : volumes) {
        // volumeCount is the next free slot and is bumped in the same expression, so volumes fill
        // the table from slot 0 in list order.
        VolumeElt& v = d.drive.volumes[d.drive.volumeCount++];
        // volumeCount has already been incremented here, so the first volume gets 'E' + 1.
        v.letter = static_cast<char>('E' + d.drive.volumeCount);
        v.totalBytes = bytes;
    }
    return d;
}

// Each case gives the expected visible and unused sectors. Unused is max - visible - hpa - dco:
// 1000000 - 900000 - 90000 - 10 = 9990. It is kUnknown when any part is unknown or the parts
// exceed the maximum: 999990 + 0 + 20 > 1000000. When visible is unknown, it is the sum of the
// known volume sizes divided by the sector size, truncated: (1000000000 + 500000000) / 512 =
// 2929687.5, so 2929687. With sizes {1024, -1, 2048} that gives 3072 / 512 = 6.
TEST(DriveCapacity, Cases)
{
    const struct {
        const char* what;
        DriveInfo drive;
        quint64 visible;
        quint64 unused;
    } cases[] = {
        {"all four known", drive(1000000, 900000, 99990, 10), 900000, 0},
        {"some space unused", drive(1000000, 900000, 90000, 10), 900000, 9990},
        {"visible from the volumes, truncated", drive(-1, -1, -1, -1, 512, {1000000000, 500000000}), 2929687, kUnknown},
        {"visible unknown, no volumes", drive(1000000, -1, 0, 0), kUnknown, kUnknown},
        {"hpa unknown", drive(1000000, 900000, -1, 10), 900000, kUnknown},
        {"dco unknown", drive(1000000, 900000, 99990, -1), 900000, kUnknown},
        {"stored visible wins over the volumes", drive(1000000, 800000, 200000, 0, 512, {4096}), 800000, 0},
        {"derived visible with known parts", drive(3000, -1, 1000, 0, 512, {1024000}), 2000, 0},
        // Mended cases.
        {"sector size 0", drive(-1, -1, -1, -1, 0, {1000000000}), kUnknown, kUnknown},
        {"negative sector size", drive(-1, -1, -1, -1, 0x80000000u, {1000000000}), kUnknown, kUnknown},
        {"unknown volume sizes are not summed", drive(-1, -1, -1, -1, 512, {1024, -1, 2048}), 6, kUnknown},
        {"no volume size known", drive(-1, -1, -1, -1, 512, {-1, -1}), kUnknown, kUnknown},
        {"unknown maximum", drive(-1, 900000, 0, 0), 900000, kUnknown},
        {"parts exceed the maximum", drive(1000000, 999990, 0, 20), 999990, kUnknown},
        {"visible alone exceeds the maximum", drive(1000, 2000, 0, 0), 2000, kUnknown},
        {"parts that fill the maximum exactly", drive(1000, 990, 0, 10), 990, 0},
    };
    for (const auto& c : cases) {
        const Figures f = breakdown(c.drive);
        // Max, HPA, DCO and sector size are expected back unchanged, including -1 coming back as
        // kUnknown. Only visible and unused are derived.
        EXPECT_EQ(f.max, quint64(c.drive.maxCapacity)) << c.what;
        EXPECT_EQ(f.hpa, quint64(c.drive.hpaSize)) << c.what;
        EXPECT_EQ(f.dco, quint64(c.drive.dcoSize)) << c.what;
        // The case 0x80000000u reads back through qint32 as a negative sector size, and the
        // expected visible value is then kUnknown, as it is for size 0.
        EXPECT_EQ(f.sectorSize, qint32(c.drive.geometry.Geometry.BytesPerSector)) << c.what;
        EXPECT_EQ(f.visible, c.visible) << c.what;
        EXPECT_EQ(f.unused, c.unused) << c.what;
    }
}

TEST(DriveCapacity, OnlyTheFirstVolumeCountSlotsCount)
{
    // 512 + 1024 bytes = 1536 / 512 = 3 sectors. The 1 MiB written into slot 2 must not be added
    // because slot 2 lies past volumeCount.
    DriveInfo d = drive(-1, -1, -1, -1, 512, {512, 1024});
    d.drive.volumes[2].totalBytes = 1 << 20;  // beyond volumeCount
    EXPECT_EQ(breakdown(d).visible, 3u);
    d.drive.volumeCount = 40;  // more than the table holds: read no further than its 32 slots
    for (VolumeElt& v : d.drive.volumes)
        v.totalBytes = 512;
    // 32 slots × 512 bytes / 512 = 32, so the count is capped at the table size.
    EXPECT_EQ(breakdown(d).visible, 32u);
}

TEST(DriveCapacity, AVolumeTotalThatWouldOverflowLeavesVisibleUnknown)
{
    // Two of these sum to 2^64 - 2, which still fits in quint64. The third pushes the sum past
    // 2^64, so visible is expected to stay unknown instead of wrapping.
    const DriveInfo d = drive(-1, -1, -1, -1, 512, {0x7FFFFFFFFFFFFFFF, 0x7FFFFFFFFFFFFFFF, 0x7FFFFFFFFFFFFFFF});
    EXPECT_EQ(breakdown(d).visible, kUnknown);
}

TEST(DriveCapacity, NullOutputsAreSkipped)
{
    const DriveInfo d = drive(1000000, 900000, 99990, 10, 4096);
    // Outputs start at 1 so the checks tell a written 0 apart from an untouched value.
    quint64 visible = 1, unused = 1;
    driveCapacityBreakdown(&d, nullptr, &visible, nullptr, nullptr, &unused, nullptr);
    EXPECT_EQ(visible, 900000u);
    EXPECT_EQ(unused, 0u);

    qint32 sectorSize = 0;
    driveCapacityBreakdown(&d, nullptr, nullptr, nullptr, nullptr, nullptr, &sectorSize);
    EXPECT_EQ(sectorSize, 4096);
}

TEST(DriveCapacity, ANullDriveWritesNothing)
{
    // Every output starts at 7. With a null drive each one must still read 7 afterwards.
    quint64 max = 7, visible = 7, hpa = 7, dco = 7, unused = 7;
    qint32 sectorSize = 7;
    driveCapacityBreakdown(nullptr, &max, &visible, &hpa, &dco, &unused, &sectorSize);
    for (quint64 v : {max, visible, hpa, dco, unused})
        EXPECT_EQ(v, 7u);
    EXPECT_EQ(sectorSize, 7);
}

} // namespace
