// The machine reader builds a dock's product-information block from named fields, in the native
// or the byte-swapped layout, and answers it to IDENTIFY DEVICE with FEATURES 0x5A.
#include <zmplatform/simulation.h>
#include <zmplatform/windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Loads a machine whose disk 1 carries the given productInfo fields and opens volume E. It sends
// IDENTIFY DEVICE (0xEC) with FEATURES 0x5A through SCSI pass-through and returns the first 256
// bytes of the 512-byte answer, after checking that the other 256 bytes are zero.
std::vector<uint8_t> productInfoOf(const std::string& fields)
{
    const std::string machine = R"({ "volumes": [ { "letter": "E", "type": "fixed", "disks": [1] } ],
      "disks": [ { "number": 1, "busType": 7, "identify": { "model": "X", "sectors": 1 }, "productInfo": )" +
                                fields + " } ] }";
    EXPECT_EQ(zmsim::loadMachineText(machine, "pi.json"), "");
    HANDLE h = CreateFileW(L"\\\\?\\E:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    // Layout: a 96-byte header followed by 512 data bytes. The sense area at offset 60 with length
    // 24 ends at 84, inside the header.
    std::unique_ptr<uint8_t[]> block(new uint8_t[96 + 512]());
    auto& s = reinterpret_cast<SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER*>(block.get())->sptd;
    s.Length = sizeof s;
    s.CdbLength = 12;
    s.SenseInfoLength = 24;
    s.DataIn = SCSI_IOCTL_DATA_IN;
    s.DataTransferLength = 512;
    s.TimeOutValue = 10;
    s.DataBuffer = block.get() + 96;
    s.SenseInfoOffset = 60;
    // An ATA PASS-THROUGH(12) command block. Byte 3 is FEATURES 0x5A, byte 4 a sector count of 1,
    // and byte 9 the command 0xEC. Bytes 1 and 2 select PIO data-in with the length taken from the
    // sector count.
    const uint8_t cdb[12] = {0xA1, 0x08, 0x0E, 0x5A, 1, 0, 0, 0, 0, 0xEC, 0, 0};
    std::memcpy(s.Cdb, cdb, sizeof cdb);
    DWORD returned = 0;
    EXPECT_TRUE(DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH_DIRECT, block.get(), 96, block.get(), 96, &returned, nullptr));
    CloseHandle(h);
    std::vector<uint8_t> answer(block.get() + 96, block.get() + 96 + 512);
    EXPECT_EQ(std::vector<uint8_t>(answer.begin() + 256, answer.end()), std::vector<uint8_t>(256, 0));
    answer.resize(256);
    return answer;
}

std::vector<uint8_t> at(const std::vector<uint8_t>& block, size_t offset, size_t count)
{
    return std::vector<uint8_t>(block.begin() + offset, block.begin() + offset + count);
}

using B = std::vector<uint8_t>;

// The %s lets a test insert the "layout" key in front. Several numbers are chosen so their bytes
// are easy to read: 287454020 is 0x11223344, 12122 is 0x2F5A, 72623859790382856 is
// 0x0102030405060708, 4660 is 0x1234 and 16909060 is 0x01020304. dcoBoundary is the largest 64-bit
// value.
const char* const kFields = R"({ %s"version": 4, "product": "ZM031", "name": "Dock", "vendor": "V",
    "fireWireVendorId": 287454020, "usbVendorId": 12122, "serial": "S1", "firmware": "F1",
    "maxSectors": 72623859790382856, "visibleSectors": 5, "dcoBoundary": 18446744073709551615,
    "flag132": 1, "flag133": 2, "writeBlockState": 1, "bays": [ { "temperature": 40, "health": 1 } ],
    "usbProductId": 4660, "chipIdHi": 9, "chipIdLo": 16909060, "pin": "1234",
    "fanKickOnThreshold": 45, "raidAlarm": 1, "chipModel": "936QSE", "hpaDcoMode": 3,
    "startsStops": 1, "powerCycles": 2, "badSectors": 3 })";

// The expanded text stays well under 1024 bytes, so snprintf does not truncate it.
std::string fields(const char* layout)
{
    char text[1024];
    std::snprintf(text, sizeof text, kFields, layout);
    return text;
}

// In the native layout, numbers are little-endian: fireWireVendorId at 68 reads 44 33 22 11 and
// maxSectors at 108 reads 08 down to 01.
TEST(ProductInfoBuilder, NativeLayout)
{
    const B b = productInfoOf(fields(""));
    // The first two bytes echo the command 0xEC and the feature 0x5A.
    EXPECT_EQ(at(b, 0, 2), (B{0xEC, 0x5A}));
    EXPECT_EQ(at(b, 4, 6), (B{'Z', 'M', '0', '3', '1', 0}));
    EXPECT_EQ(at(b, 12, 4), (B{4, 0, 0, 0}));
    EXPECT_EQ(at(b, 16, 5), (B{'D', 'o', 'c', 'k', 0}));
    EXPECT_EQ(at(b, 68, 4), (B{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(at(b, 72, 4), (B{0x5A, 0x2F, 0, 0}));
    EXPECT_EQ(at(b, 108, 8), (B{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(at(b, 124, 8), B(8, 0xFF));
    // flag132 and flag133 at 132 and 133, writeBlockState at 135, then the single bay's
    // temperature 40 and health 1.
    EXPECT_EQ(at(b, 132, 6), (B{1, 2, 0, 1, 40, 1}));
    EXPECT_EQ(at(b, 144, 2), (B{0x34, 0x12}));
    EXPECT_EQ(at(b, 147, 5), (B{9, 4, 3, 2, 1}));
    // The PIN text at 164, fanKickOnThreshold 45 at 168, and raidAlarm at 175.
    EXPECT_EQ(at(b, 164, 12), (B{'1', '2', '3', '4', 45, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(at(b, 178, 7), (B{'9', '3', '6', 'Q', 'S', 'E', 3}));
    EXPECT_EQ(at(b, 188, 12), (B{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
}

// Every 16-bit word has its two bytes exchanged. A number is written big-endian first, so
// 0x11223344 becomes 11 22 33 44 and then 22 11 44 33.
TEST(ProductInfoBuilder, ByteSwappedLayout)
{
    const B b = productInfoOf(fields(R"("layout": "swapped", )"));
    EXPECT_EQ(at(b, 0, 2), (B{0x5A, 0xEC}));
    EXPECT_EQ(at(b, 4, 6), (B{'M', 'Z', '3', '0', 0, '1'})) << "texts arrive pairwise exchanged";
    EXPECT_EQ(at(b, 68, 4), (B{0x22, 0x11, 0x44, 0x33})) << "numbers big-endian, then pairwise exchanged";
    EXPECT_EQ(at(b, 108, 8), (B{2, 1, 4, 3, 6, 5, 8, 7}));
    EXPECT_EQ(at(b, 144, 2), (B{0x34, 0x12})) << "the 16-bit product id arrives as in the native layout";
    EXPECT_EQ(at(b, 134, 2), (B{1, 0})) << "the write-block byte sits in the other half of its word";
}

// Version 0 with no name lets a product of 16 characters run from offset 4 over the version and
// name fields.
TEST(ProductInfoBuilder, VersionZeroNameRunsPastOffset12)
{
    const B b = productInfoOf(R"({ "product": "Corran Rack 8 R2" })");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4])), "Corran Rack 8 R2");
}

// Each bad field names its full key path under disks[0].productInfo. The machine here has only the
// disk, so no volume is needed.
TEST(ProductInfoBuilder, BadFields)
{
    struct Case {
        std::string fields;
        std::string message;
    };
    const Case cases[] = {
        {R"({ "layout": "big" })", "pi.json: disks[0].productInfo.layout: 'big' is not one of native, swapped"},
        {R"({ "colour": 1 })", "pi.json: disks[0].productInfo.colour: unknown key"},
        {R"({ "name": "123456789012345678901234567890123" })", "pi.json: disks[0].productInfo.name: longer than 32 characters"},
        {R"({ "product": "Long product", "version": 1 })",
         "pi.json: disks[0].productInfo.product: longer than 7 characters runs over version and name; give neither with it"},
        {R"({ "usbProductId": 65536 })", "pi.json: disks[0].productInfo.usbProductId: value 65536 outside 0..65535"},
        {R"({ "maxSectors": -1 })", "pi.json: disks[0].productInfo.maxSectors: value -1 outside 0..18446744073709551615"},
        {R"({ "bays": [ {}, {}, {}, {}, {} ] })", "pi.json: disks[0].productInfo.bays: more than 4 bays"},
        {R"({ "bays": [ { "temp": 3 } ] })", "pi.json: disks[0].productInfo.bays[0].temp: unknown key"},
    };
    for (const Case& c : cases) {
        const std::string machine = R"({ "disks": [ { "number": 1, "busType": 7, "productInfo": )" + c.fields + " } ] }";
        EXPECT_EQ(zmsim::loadMachineText(machine, "pi.json"), c.message);
    }
    // productInfoHex and productInfo are rejected together even when the hex has the valid 512
    // digits.
    const std::string both = R"({ "disks": [ { "number": 1, "busType": 7, "productInfoHex": ")" + std::string(512, '0') +
                             R"(", "productInfo": {} } ] })";
    EXPECT_EQ(zmsim::loadMachineText(both, "pi.json"),
              "pi.json: disks[0].productInfo: give either productInfo or productInfoHex, not both");
}

}  // namespace
