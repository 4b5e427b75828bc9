// Requests go through DeviceIoControl with real request records, as the libraries send them.
#include "sim_test_util.h"

#include <zmplatform/simulation.h>
#include <zmplatform/windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Each answer gets its own fill byte, and the product info has its own size of 256 bytes, so an
// answer taken from the wrong source shows up as a mismatch.
const std::vector<uint8_t> kIdentify = patternBytes(512, 0x11);
const std::vector<uint8_t> kProductInfo = patternBytes(256, 0x5A);
const std::vector<uint8_t> kSmart = patternBytes(512, 0x33);
const std::vector<uint8_t> kSelfPage = patternBytes(512, 0x44);
const std::vector<uint8_t> kDigestPage = patternBytes(512, 0x66);

// The machine as JSON: volumes by letter, each on a list of disk numbers, and disks with the bytes
// they answer and the failures they are set to show. Disk 3 lies behind E:, F:, G: and the spanned
// S:, which also covers disk 4. The hex fields are spliced in from the patterns above.
std::string machineText()
{
    return R"({
      "volumes": [
        { "letter": "C", "type": "fixed", "disks": [0], "label": "System", "totalBytes": 1000, "freeBytes": 400 },
        { "letter": "D", "type": "cdrom", "disks": [] },
        { "letter": "E", "type": "fixed", "disks": [3], "label": "EVIDENCE", "totalBytes": 5000, "freeBytes": 1234, "readOnly": true },
        { "letter": "F", "type": "cdrom", "disks": [3] },
        { "letter": "G", "type": "removable", "disks": [3], "freeSpaceFails": true },
        { "letter": "H", "type": "fixed", "disks": [4] },
        { "letter": "K", "type": "fixed", "disks": [5] },
        { "letter": "P", "type": "fixed", "disks": [7] },
        { "letter": "S", "type": "fixed", "disks": [3, 4], "label": "SPANNED" },
        { "letter": "T", "type": "fixed", "disks": [6] },
        { "letter": "Z", "type": "remote", "disks": [] }
      ],
      "disks": [
        { "number": 0, "busType": 11, "identify": { "model": "SYSTEM DISK", "serial": "S0", "firmware": "F1", "sectors": 1000000 } },
        { "number": 3, "busType": 7, "bytesPerSector": 4096,
          "identifyHex": ")" + toHex(kIdentify) + R"(",
          "productInfoHex": ")" + toHex(kProductInfo) + R"(",
          "smartHex": ")" + toHex(kSmart) + R"(",
          "geometry": { "cylinders": 1000, "tracksPerCylinder": 255, "sectorsPerTrack": 63 } },
        { "number": 4, "busType": 4, "passThrough": "cdb12", "identifyHex": ")" + toHex(kIdentify) + R"(",
          "smartHex": ")" + toHex(kSmart) + R"(", "smartRefused": true },
        { "number": 5, "busType": 7, "scsiStatus": 8, "identifyHex": ")" + toHex(kIdentify) + R"(" },
        { "number": 6, "busType": 7, "passThrough": "none", "geometryFails": true,
          "tamblet": { "selfPageHex": ")" + toHex(kSelfPage) + R"(",
                       "digestPageHex": ")" + toHex(kDigestPage) + R"(", "neverAnswers": true } },
        { "number": 7, "busType": 7, "productInfoHex": ")" + toHex(kProductInfo) + R"(" }
      ],
      "registry": { "HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\Mail": "Mailer" }
    })";
}

/// Closes a handle when the test leaves its scope.
struct VolumeHandle {
    HANDLE h;
    // Opens for reading and writing with both shares allowed. OPEN_EXISTING makes a path the
    // machine lacks fail rather than create anything.
    explicit VolumeHandle(const wchar_t* path)
        : h(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr))
    {
    }
    ~VolumeHandle()
    {
        // A failed open holds INVALID_HANDLE_VALUE and is never closed. Every handle that did open
        // is closed here, which keeps TearDown's count of open handles at zero.
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};

/// The 96-byte request header and the data area, laid out as both libraries build it.
struct RequestBlock {
    // One allocation: the 96-byte header first, then the 512-byte data area right after it, which
    // the header's data pointer points into.
    std::unique_ptr<uint8_t[]> memory{new uint8_t[96 + 512]};
    SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER* header() { return reinterpret_cast<SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER*>(memory.get()); }
    uint8_t* data() { return memory.get() + 96; }

    RequestBlock(std::initializer_list<uint8_t> cdb, ULONG timeoutSeconds = 10)
    {
        // The header starts zeroed and the data area filled with 0xCC, so a request that transfers
        // nothing leaves the first data byte at 0xCC.
        std::memset(memory.get(), 0, 96);
        std::memset(data(), 0xCC, 512);
        SCSI_PASS_THROUGH_DIRECT& s = header()->sptd;
        s.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
        s.TargetId = 1;
        // The CDB length is taken from the list: 16 or 12 for the forms used here.
        s.CdbLength = static_cast<UCHAR>(cdb.size());
        // Sense data starts at offset 60 and takes 24 bytes, ending at 84, inside the 96 bytes
        // that are sent.
        s.SenseInfoLength = 24;
        s.DataIn = SCSI_IOCTL_DATA_IN;
        s.DataTransferLength = 512;
        // TimeOutValue is in seconds. The write-blocker tests vary it to force or avoid a
        // time-out.
        s.TimeOutValue = timeoutSeconds;
        s.DataBuffer = data();
        s.SenseInfoOffset = 60;
        std::copy(cdb.begin(), cdb.end(), s.Cdb);
    }

    BOOL send(HANDLE h, DWORD* returned)
    {
        // Only the 96-byte header goes in and comes out. The data moves through the direct pointer
        // into the area after it.
        return DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH_DIRECT, memory.get(), 96, memory.get(), 96, returned, nullptr);
    }
    std::vector<uint8_t> dataBytes() { return std::vector<uint8_t>(data(), data() + 512); }
    // Reads fixed-format sense data: the sense key is the low four bits of byte 2, and the
    // additional sense code is byte 12.
    uint8_t senseKey() { return memory[60 + 2] & 0x0F; }
    uint8_t senseAsc() { return memory[60 + 12]; }
};

// Each request comes in a 16-byte and a 12-byte form. A disk whose pass-through takes only 12-byte
// commands refuses the 16-byte ones.
const std::initializer_list<uint8_t> kIdentify16 = {0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0};
const std::initializer_list<uint8_t> kIdentify12 = {0xA1, 0x08, 0x0E, 0, 1, 0, 0, 0, 0, 0xEC, 0, 0};
const std::initializer_list<uint8_t> kProductInfo16 = {0x85, 0x08, 0x0E, 0, 0x5A, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0};
const std::initializer_list<uint8_t> kProductInfo12 = {0xA1, 0x08, 0x0E, 0x5A, 1, 0, 0, 0, 0, 0xEC, 0, 0};
const std::initializer_list<uint8_t> kSmart16 = {0x85, 0x08, 0x0E, 0, 0xD0, 0, 1, 0, 0, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0};
const std::initializer_list<uint8_t> kSmart12 = {0xA1, 0x08, 0x0E, 0xD0, 1, 0, 0x4F, 0xC2, 0, 0xB0, 0, 0};

// Every test runs on machineText with the time scale at 0.001, so scaledMilliseconds turns 60000
// into 60. Every test must close each handle it opens, as VolumeHandle does.
class DeviceIo : public ::testing::Test {
protected:
    void SetUp() override
    {
        zmsim::setTimeScale(0.001);
        ASSERT_EQ(zmsim::loadMachineText(machineText(), "device-io.json"), "");
    }
    void TearDown() override { EXPECT_EQ(zmsim::openHandleCount(), 0u); }
};

TEST_F(DeviceIo, PassThroughAnswersTheMachineBytes)
{
    // The product info is 256 bytes while the request reads 512, so the expected answer is the
    // pattern followed by 256 zeros.
    std::vector<uint8_t> productAnswer = kProductInfo;
    productAnswer.resize(512, 0);
    struct Case {
        const char* name;
        const wchar_t* volume;
        std::initializer_list<uint8_t> cdb;
        std::vector<uint8_t> expected;
    };
    // G: reaches disk 3 just as E: does. H:'s disk 4 has no product info, so the product-info
    // request gets its IDENTIFY bytes. P:'s disk 7 has product info but no IDENTIFY bytes, and
    // still answers the product-info request.
    const Case cases[] = {
        {"identify 16", L"\\\\?\\E:", kIdentify16, kIdentify},
        {"identify 12", L"\\\\.\\E:", kIdentify12, kIdentify},
        {"product info 16", L"\\\\?\\E:", kProductInfo16, productAnswer},
        {"product info 12", L"\\\\?\\G:", kProductInfo12, productAnswer},
        {"product info on a plain drive", L"\\\\?\\H:", kProductInfo12, kIdentify},
        {"product info of a dock whose drive gives no IDENTIFY data", L"\\\\?\\P:", kProductInfo16, productAnswer},
        {"smart 16", L"\\\\?\\E:", kSmart16, kSmart},
        {"smart 12", L"\\\\?\\E:", kSmart12, kSmart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VolumeHandle v(c.volume);
        ASSERT_NE(v.h, INVALID_HANDLE_VALUE);
        RequestBlock block(c.cdb);
        DWORD returned = 0;
        ASSERT_TRUE(block.send(v.h, &returned));
        // Success means status 0, a nonzero returned count, and the whole 512-byte area replaced
        // by the machine's answer.
        EXPECT_EQ(block.header()->sptd.ScsiStatus, 0);
        EXPECT_GT(returned, 0u);
        EXPECT_EQ(block.dataBytes(), c.expected);
    }
}

TEST_F(DeviceIo, RefusedCommandsComeBackAsCheckConditionOrStatus)
{
    struct Case {
        const char* name;
        const wchar_t* volume;
        std::initializer_list<uint8_t> cdb;
        uint8_t status;
        uint8_t senseKey;
        uint8_t asc;
    };
    // The causes are set in machineText. H:'s disk 4 passes only 12-byte commands and is set to
    // refuse SMART. K:'s disk 5 answers status 8. T:'s disk 6 has no pass-through. P:'s disk 7 has
    // no IDENTIFY bytes.
    const Case cases[] = {
        {"cdb12 bridge refuses the 16-byte form", L"\\\\?\\H:", kIdentify16, 2, 0x05, 0x20},
        {"smart refused", L"\\\\?\\H:", kSmart12, 2, 0x0B, 0x00},
        {"configured status", L"\\\\?\\K:", kIdentify16, 8, 0, 0},
        {"bridge without pass-through", L"\\\\?\\T:", kIdentify12, 2, 0x05, 0x20},
        {"no identify data", L"\\\\?\\C:", kSmart16, 2, 0x0B, 0x00},
        {"identify of a drive that gives none", L"\\\\?\\P:", kIdentify16, 2, 0x0B, 0x00},
        {"unknown operation code", L"\\\\?\\E:", {0x12, 0, 0, 0, 96, 0}, 2, 0x05, 0x20},
        {"vendor command on a plain drive", L"\\\\?\\E:", {0x21, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 0x05, 0x20},
        {"write-blocker page that is absent", L"\\\\?\\T:", {0x21, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 0x05, 0x24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VolumeHandle v(c.volume);
        RequestBlock block(c.cdb);
        DWORD returned = 0;
        // The call itself succeeds; the refusal shows only in the status and sense bytes.
        ASSERT_TRUE(block.send(v.h, &returned));
        EXPECT_EQ(block.header()->sptd.ScsiStatus, c.status);
        EXPECT_EQ(block.data()[0], 0xCC) << "no data may be transferred";
        // Only status 2, the check condition in the test's name, carries sense data to compare.
        // Status 8 is checked by its value alone.
        if (c.status == 2) {
            EXPECT_EQ(block.senseKey(), c.senseKey);
            EXPECT_EQ(block.senseAsc(), c.asc);
        }
    }
}

TEST_F(DeviceIo, WriteBlockerAnswersItsPagesAndTimesOutWhenItNeverAnswers)
{
    VolumeHandle v(L"\\\\?\\T:");
    RequestBlock self({0x21, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 5);
    DWORD returned = 0;
    ASSERT_TRUE(self.send(v.h, &returned));
    EXPECT_EQ(self.header()->sptd.ScsiStatus, 0);
    EXPECT_EQ(self.dataBytes(), kSelfPage);

    // Disk 6 is set never to answer the digest. This request therefore fails with
    // ERROR_SEM_TIMEOUT instead of returning, and moves no data.
    RequestBlock digest({0x21, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 60);
    EXPECT_FALSE(digest.send(v.h, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SEM_TIMEOUT));
    EXPECT_EQ(digest.data()[0], 0xCC);
}

TEST_F(DeviceIo, DigestArrivesAfterItsDelay)
{
    // A machine of its own, whose disk 2 answers the digest only after 2000 ms. The 60-second
    // request below waits it out.
    ASSERT_EQ(zmsim::loadMachineText(R"({
      "volumes": [ { "letter": "F", "type": "fixed", "disks": [2] } ],
      "disks": [ { "number": 2, "busType": 7,
                   "tamblet": { "digestPageHex": ")" + toHex(kDigestPage) + R"(", "digestDelayMs": 2000 } } ] })"),
              "");
    VolumeHandle v(L"\\\\?\\F:");
    RequestBlock digest({0x21, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 60);
    DWORD returned = 0;
    ASSERT_TRUE(digest.send(v.h, &returned));
    EXPECT_EQ(digest.dataBytes(), kDigestPage);
    // A delay longer than the request's time-out is a time-out.
    RequestBlock impatient({0x21, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1);
    EXPECT_FALSE(impatient.send(v.h, &returned));
}

TEST_F(DeviceIo, SenseAreaOutsideTheBlockIsRefused)
{
    VolumeHandle e(L"\\\\?\\E:");
    RequestBlock block(kIdentify16);
    block.header()->sptd.SenseInfoOffset = 0xFFFFFFF0u;  // offset plus length wraps around 32 bits
    DWORD returned = 0;
    // In 32 bits, 0xFFFFFFF0 + 24 comes to 8, which is below 96. The call must still fail with
    // ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(block.send(e.h, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(DeviceIo, CountsAndLogsTheCommandsOfEachDisk)
{
    // Both requests go to disk 4 through H:. The 16-byte form is refused there, yet it is counted
    // and logged like the accepted one, in the order sent and with its CDB bytes as sent.
    VolumeHandle h(L"\\\\?\\H:");
    RequestBlock first(kIdentify16), second(kIdentify12);
    DWORD returned = 0;
    first.send(h.h, &returned);
    second.send(h.h, &returned);
    EXPECT_EQ(zmsim::commandCount(4), 2u);
    // Counts are kept per disk: disk 3 got nothing here and shows none.
    EXPECT_EQ(zmsim::commandCount(3), 0u);
    const auto log = zmsim::commandLog(4);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], std::vector<uint8_t>(kIdentify16));
    EXPECT_EQ(log[1], std::vector<uint8_t>(kIdentify12));
}

TEST_F(DeviceIo, BusTypeArrivesAtOffset24)
{
    struct Case {
        const wchar_t* volume;
        uint8_t bus;
    };
    // The expected bus types are the ones set on disks 0, 3 and 4 in machineText.
    for (const Case& c : {Case{L"\\\\?\\C:", 11}, Case{L"\\\\?\\E:", 7}, Case{L"\\\\?\\H:", 4}}) {
        VolumeHandle v(c.volume);
        STORAGE_PROPERTY_QUERY query = {};
        query.PropertyId = StorageAdapterProperty;
        query.QueryType = PropertyStandardQuery;
        uint8_t out[512];
        std::memset(out, 0xCC, sizeof out);
        DWORD returned = 0;
        // Only 32 bytes come back of the 512 offered.
        ASSERT_TRUE(DeviceIoControl(v.h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, out, sizeof out,
                                    &returned, nullptr));
        EXPECT_EQ(out[24], c.bus);
        EXPECT_EQ(returned, 32u);
    }
}

TEST_F(DeviceIo, DiskExtentsGeometryAndDeviceNumber)
{
    // G: is a removable volume on disk 3 alone, so it has a single extent.
    VolumeHandle g(L"\\\\?\\G:");
    VOLUME_DISK_EXTENTS extents;
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(g.h, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &extents, sizeof extents,
                                &returned, nullptr));
    EXPECT_EQ(extents.NumberOfDiskExtents, 1u);
    EXPECT_EQ(extents.Extents[0].DiskNumber, 3u);

    DISK_GEOMETRY_EX geometry;
    ASSERT_TRUE(DeviceIoControl(g.h, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof geometry,
                                &returned, nullptr));
    EXPECT_EQ(returned, 40u);
    EXPECT_EQ(geometry.Geometry.BytesPerSector, 4096u);
    EXPECT_EQ(geometry.Geometry.Cylinders.QuadPart, 1000);
    // The size comes from the geometry: 1000 cylinders × 255 tracks × 63 sectors × 4096 bytes =
    // 65802240000.
    EXPECT_EQ(geometry.DiskSize.QuadPart, 1000LL * 255 * 63 * 4096);

    STORAGE_DEVICE_NUMBER number;
    ASSERT_TRUE(DeviceIoControl(g.h, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &returned,
                                nullptr));
    EXPECT_EQ(number.DeviceNumber, 3u);
    EXPECT_EQ(number.PartitionNumber, 2u);  // E: and G: share disk 3; the CD-ROM F: is no partition

    VolumeHandle d(L"\\\\?\\D:");
    // D: opens even though it sits on no disk; only the extents request fails.
    ASSERT_NE(d.h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeviceIoControl(d.h, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &extents, sizeof extents,
                                 &returned, nullptr))
        << "a CD-ROM on no disk has no extents";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));

    VolumeHandle t(L"\\\\?\\T:");
    // Disk 6 is set to fail the geometry request.
    EXPECT_FALSE(DeviceIoControl(t.h, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof geometry,
                                 &returned, nullptr));

    VolumeHandle c(L"\\\\?\\C:");
    ASSERT_TRUE(DeviceIoControl(c.h, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof geometry,
                                &returned, nullptr));
    // Disk 0 gives no sector size, so its 1000000 IDENTIFY sectors are counted at 512 bytes each,
    // 512000000 bytes in all.
    EXPECT_EQ(geometry.DiskSize.QuadPart, 1000000LL * 512) << "derived from the IDENTIFY capacity";
}

TEST_F(DeviceIo, SpannedVolumeFailsTheExtentsRequest)
{
    VolumeHandle s(L"\\\\?\\S:");
    ASSERT_NE(s.h, INVALID_HANDLE_VALUE);
    VOLUME_DISK_EXTENTS extents;
    DWORD returned = 0;
    EXPECT_FALSE(DeviceIoControl(s.h, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &extents, sizeof extents,
                                 &returned, nullptr));
    // The buffer holds one extent, but the volume has two, on disks 3 and 4. The call fails with
    // ERROR_MORE_DATA and still reports the count.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(extents.NumberOfDiskExtents, 2u);
    RequestBlock block(kIdentify16);
    EXPECT_FALSE(block.send(s.h, &returned)) << "a spanned volume has no one disk to send to";
}

TEST_F(DeviceIo, DrivesTypesLabelsAndFreeSpace)
{
    const DWORD mask = GetLogicalDrives();
    // One bit per letter, counting from A as bit 0. C is bit 2, K bit 10, P bit 15, S bit 18, T
    // bit 19 and Z bit 25: one bit for each volume in machineText.
    EXPECT_EQ(mask, (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 10) | (1u << 15) |
                        (1u << 18) | (1u << 19) | (1u << 25));
    struct TypeCase {
        const wchar_t* root;
        UINT type;
    };
    for (const TypeCase& c : {TypeCase{L"C:\\", DRIVE_FIXED}, TypeCase{L"D:\\", DRIVE_CDROM},
                              TypeCase{L"G:\\", DRIVE_REMOVABLE}, TypeCase{L"Z:\\", DRIVE_REMOTE},
                              TypeCase{L"Q:\\", DRIVE_NO_ROOT_DIR}, TypeCase{L"bogus", DRIVE_NO_ROOT_DIR}})
        EXPECT_EQ(GetDriveTypeW(c.root), c.type) << (c.root[0] ? static_cast<char>(c.root[0]) : '?');

    wchar_t label[32];
    // Filled with '#' so that a label written without its terminator would show up in the
    // comparison.
    std::wmemset(label, L'#', 32);
    DWORD flags = 0;
    ASSERT_TRUE(GetVolumeInformationW(L"E:\\", label, 32, nullptr, nullptr, &flags, nullptr, 0));
    EXPECT_EQ(std::wstring(label), L"EVIDENCE");
    EXPECT_TRUE(flags & FILE_READ_ONLY_VOLUME);
    ASSERT_TRUE(GetVolumeInformationW(L"C:\\", label, 32, nullptr, nullptr, &flags, nullptr, 0));
    EXPECT_FALSE(flags & FILE_READ_ONLY_VOLUME);
    // H: has no label in machineText and answers an empty string. Z: is remote, and the request
    // fails.
    ASSERT_TRUE(GetVolumeInformationW(L"H:\\", label, 32, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(std::wstring(label), L"");
    EXPECT_FALSE(GetVolumeInformationW(L"Z:\\", label, 32, nullptr, nullptr, nullptr, nullptr, 0));

    ULARGE_INTEGER total, free;
    ASSERT_TRUE(GetDiskFreeSpaceExW(L"E:\\", nullptr, &total, &free));
    EXPECT_EQ(total.QuadPart, 5000u);
    EXPECT_EQ(free.QuadPart, 1234u);
    // G:'s volume is set to fail the free-space request.
    EXPECT_FALSE(GetDiskFreeSpaceExW(L"G:\\", nullptr, &total, &free));
}

TEST_F(DeviceIo, OpeningAndClosingHandles)
{
    struct Case {
        const wchar_t* path;
        bool opens;
    };
    // Volume paths open with either prefix and in either case, and disk 3 also opens as a physical
    // drive. A letter with no volume, the remote Z:, a trailing backslash, a missing disk, a bare
    // letter and a bare prefix all fail.
    const Case cases[] = {
        {L"\\\\?\\E:", true}, {L"\\\\.\\e:", true}, {L"\\\\.\\PhysicalDrive3", true},
        {L"\\\\?\\Q:", false}, {L"\\\\?\\Z:", false}, {L"\\\\?\\E:\\", false},
        {L"\\\\.\\PhysicalDrive9", false}, {L"E:", false}, {L"\\\\?\\", false},
    };
    for (const Case& c : cases) {
        VolumeHandle v(c.path);
        EXPECT_EQ(v.h != INVALID_HANDLE_VALUE, c.opens) << std::string(c.path, c.path + std::wcslen(c.path));
    }
    // Opened outside VolumeHandle, so it is closed by hand. A second close fails, and the closed
    // handle is refused with ERROR_INVALID_HANDLE.
    HANDLE h = CreateFileW(L"\\\\?\\E:", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h)) << "a handle closes once";
    DWORD returned = 0;
    STORAGE_DEVICE_NUMBER number;
    EXPECT_FALSE(DeviceIoControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &returned,
                                 nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(DeviceIo, RegistryDefaultValuesComeFromTheMachine)
{
    EXPECT_EQ(zmplatform::registryDefaultValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\Mail"), "Mailer");
    // The key is matched without regard to case. A key the machine lacks gives an empty string.
    EXPECT_EQ(zmplatform::registryDefaultValue("hkey_local_machine\\software\\clients\\mail"), "Mailer");
    EXPECT_EQ(zmplatform::registryDefaultValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Nothing"), "");
}

TEST(EmptyMachine, HasNoDrives)
{
    // With no volumes and no disks, no drive bit is set and there is nothing to open.
    zmsim::loadEmptyMachine();
    EXPECT_EQ(GetLogicalDrives(), 0u);
    EXPECT_EQ(CreateFileW(L"\\\\?\\C:", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

TEST(TimeScale, ScalesWaits)
{
    zmsim::setTimeScale(0.01);
    // 60000 ms at a scale of 0.01 comes to 600 ms; at a scale of 1 a wait is unchanged.
    EXPECT_EQ(zmplatform::scaledMilliseconds(60000), 600);
    zmsim::setTimeScale(1);
    EXPECT_EQ(zmplatform::scaledMilliseconds(1000), 1000);
}

TEST(TimeScale, ObserverSeesEachSleepUnscaledUntilItIsEmptied)
{
    // The observer gets each requested duration unscaled, even at scale 0. Passing an empty
    // function stops it, so the 500 ms sleep is not recorded.
    zmsim::setTimeScale(0);
    std::vector<DWORD> asked;
    zmsim::observeSleeps([&asked](DWORD milliseconds) { asked.push_back(milliseconds); });
    Sleep(250);
    Sleep(1000);
    zmsim::observeSleeps({});
    Sleep(500);
    zmsim::setTimeScale(1);
    EXPECT_EQ(asked, (std::vector<DWORD>{250, 1000}));
}

}  // namespace
