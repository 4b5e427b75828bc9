// ATA pass-through: the two CDB forms and their order, the result rules, the bus type and the
// conversion of byte-swapped product information.
#include "AtaPassThrough.h"
#include "DriveEnumeration.h"
#include "quarnlib_test_util.h"

#include <cstring>
#include <vector>

namespace {

using Cdbs = std::vector<std::vector<uint8_t>>;

// The expected command blocks, each in a sixteen-byte and a twelve-byte form. The cases compare
// them byte for byte with what the simulated disk logged, so any change to a byte the library
// sends has to be made here as well.
const std::vector<uint8_t> kIdentify16 = {0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0};
const std::vector<uint8_t> kIdentify12 = {0xA1, 0x08, 0x0E, 0, 1, 0, 0, 0, 0, 0xEC, 0, 0};
// These differ from the IDENTIFY pair only in the byte that is zero there, because
// AtaIdentifyDevice is called with kProductInfoFeature instead of 0.
const std::vector<uint8_t> kProductInfo16 = {0x85, 0x08, 0x0E, 0, 0x5A, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0};
const std::vector<uint8_t> kProductInfo12 = {0xA1, 0x08, 0x0E, 0x5A, 1, 0, 0, 0, 0, 0xEC, 0, 0};
const std::vector<uint8_t> kSmart16 = {0x85, 0x08, 0x0E, 0, 0xD0, 0, 1, 0, 0, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0};
const std::vector<uint8_t> kSmart12 = {0xA1, 0x08, 0x0E, 0xD0, 1, 0, 0x4F, 0xC2, 0, 0xB0, 0, 0};

class PassThrough : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // Every test in this fixture starts from the machine that passthrough.json describes,
        // loaded after the base set-up.
        loadMachine("passthrough.json");
    }
};

// Opens the volume by its letter and closes the handle when it leaves scope, unless the open
// failed. An ASSERT that ends a loop iteration early still releases the handle.
struct Volume {
    HANDLE h;
    explicit Volume(char letter) : h(OpenDrive(letter)) {}
    ~Volume()
    {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};

enum class Command { Identify, ProductInfo, Smart };

// `cdbs` is the exact sequence that disk `disk` must log. It has one entry when the long form is
// accepted and two when the short form was tried after it.
struct Case {
    const char* name;
    char letter;
    uint32_t disk;
    Command command;
    bool succeeds;
    Cdbs cdbs;
};

TEST_F(PassThrough, LongFormFirstShortFormOnlyAfterItFailed)
{
    // Case "bridge takes 12 only" logs the sixteen-byte block and then the twelve-byte one, and
    // succeeds. Case "bridge takes none" logs both and fails. A one-entry list proves that the
    // short form was never sent.
    const Case cases[] = {
        {"bridge takes both", 'E', 1, Command::Identify, true, {kIdentify16}},
        {"bridge takes 12 only", 'F', 2, Command::Identify, true, {kIdentify16, kIdentify12}},
        {"bridge takes 16 only", 'G', 3, Command::Identify, true, {kIdentify16}},
        {"bridge takes none", 'H', 4, Command::Identify, false, {kIdentify16, kIdentify12}},
        {"non-zero SCSI status", 'K', 5, Command::Identify, false, {kIdentify16, kIdentify12}},
        {"product information", 'E', 1, Command::ProductInfo, true, {kProductInfo16}},
        {"product information, 12 only", 'F', 2, Command::ProductInfo, true, {kProductInfo16, kProductInfo12}},
        {"SMART", 'E', 1, Command::Smart, true, {kSmart16}},
        {"SMART, 12 only", 'F', 2, Command::Smart, true, {kSmart16, kSmart12}},
        {"SMART refused", 'L', 6, Command::Smart, false, {kSmart16, kSmart12}},
        {"SMART, non-zero SCSI status", 'K', 5, Command::Smart, false, {kSmart16, kSmart12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Command logs accumulate across calls. Without the reload, a later case on disk 1 (volume
        // E) would also see the blocks from the earlier cases.
        loadMachine("passthrough.json");  // fresh command logs
        Volume v(c.letter);
        ASSERT_NE(v.h, INVALID_HANDLE_VALUE);
        uint8_t out[512];
        // The 0xCC fill lets a failure be checked for leaving the buffer untouched. Only the first
        // and last bytes are checked.
        std::memset(out, 0xCC, sizeof out);
        bool ok = false;
        switch (c.command) {
        case Command::Identify:
            ok = AtaIdentifyDevice(v.h, 0, out);
            break;
        case Command::ProductInfo:
            ok = AtaIdentifyDevice(v.h, kProductInfoFeature, out);
            break;
        case Command::Smart:
            ok = AtaSmartReadData(v.h, out);
            break;
        }
        EXPECT_EQ(ok, c.succeeds);
        EXPECT_EQ(zmsim::commandLog(c.disk), c.cdbs);
        if (!ok) {
            EXPECT_EQ(out[0], 0xCC) << "a failed command leaves the caller's buffer alone";
            EXPECT_EQ(out[511], 0xCC);
        } else if (c.command == Command::Smart) {
            EXPECT_EQ(out[2], 9) << "the first attribute entry";
        } else {
            EXPECT_EQ(out[0], 0x40) << "IDENTIFY word 0";
        }
    }
}

TEST_F(PassThrough, IdentifyWaitsTenSecondsSmartOne)
{
    // The drive answers after 1.5 s.
    Volume v('M');
    uint8_t out[512];
    // The drive answers after 1.5 s. IDENTIFY waits long enough and succeeds on the long form
    // alone.
    EXPECT_TRUE(AtaIdentifyDevice(v.h, 0, out));
    EXPECT_FALSE(AtaSmartReadData(v.h, out));
    // SMART gives up before the answer. The timed-out long form counts as a failure, so the short
    // form follows it, and that times out too.
    EXPECT_EQ(zmsim::commandLog(7), (Cdbs{kIdentify16, kSmart16, kSmart12}));
}

TEST_F(PassThrough, BusTypeOfTheAdapter)
{
    struct BusCase {
        char letter;
        int32_t bus;
    };
    // Each letter's adapter bus type comes from passthrough.json.
    for (const BusCase& c : {BusCase{'E', 7}, BusCase{'F', 4}, BusCase{'L', 11}}) {
        Volume v(c.letter);
        EXPECT_EQ(QueryBusType(v.h), c.bus) << c.letter;
    }
    // An invalid handle yields 0 instead of an error, so 0 stands for "unknown".
    EXPECT_EQ(QueryBusType(INVALID_HANDLE_VALUE), 0) << "a failed query gives 0";
}

TEST(SwapProductInfo, CountingBlockLandsInTheNativeLayout)
{
    ProductInfoBuffer block;
    // Each byte holds its own offset, so after the swap every position shows which source byte
    // landed there.
    for (int i = 0; i < 256; ++i)
        block[i] = static_cast<uint8_t>(i);
    SwapProductInfo(block);

    auto bytes = [&block](size_t offset, size_t count) { return std::vector<uint8_t>(block + offset, block + offset + count); };
    EXPECT_EQ(bytes(0, 2), (std::vector<uint8_t>{1, 0})) << "the signature is a text pair";
    // Sixteen-bit fields (offsets 2 and 144) end as they were, while text pairs are exchanged.
    EXPECT_EQ(bytes(2, 2), (std::vector<uint8_t>{2, 3})) << "16-bit fields end as they arrived";
    EXPECT_EQ(bytes(144, 2), (std::vector<uint8_t>{144, 145}));
    EXPECT_EQ(bytes(4, 4), (std::vector<uint8_t>{5, 4, 7, 6})) << "texts are exchanged pairwise";
    EXPECT_EQ(bytes(134, 2), (std::vector<uint8_t>{135, 134})) << "so are single bytes";
    // In four-byte fields the two 16-bit halves trade places and each half keeps its byte order.
    // For example, offset 68 becomes 70, 71, 68, 69.
    for (size_t offset : {68, 72, 148, 188, 192, 196}) {
        const uint8_t o = static_cast<uint8_t>(offset);
        EXPECT_EQ(bytes(offset, 4), (std::vector<uint8_t>{uint8_t(o + 2), uint8_t(o + 3), o, uint8_t(o + 1)})) << offset;
    }
    // In eight-byte fields the four 16-bit words are reversed. Offset 108 becomes 114, 115, 112,
    // 113, 110, 111, 108, 109.
    for (size_t offset : {108, 116, 124}) {
        const uint8_t o = static_cast<uint8_t>(offset);
        EXPECT_EQ(bytes(offset, 8), (std::vector<uint8_t>{uint8_t(o + 6), uint8_t(o + 7), uint8_t(o + 4), uint8_t(o + 5),
                                                          uint8_t(o + 2), uint8_t(o + 3), o, uint8_t(o + 1)}))
            << offset;
    }
    // The final pair is exchanged like text.
    EXPECT_EQ(bytes(254, 2), (std::vector<uint8_t>{255, 254}));
}

}  // namespace
