// The probe and the vendor command through the platform's SCSI pass-through.
#include "tamblet_test_util.h"

#include "zmTambletDeviceInterface.h"

#include <zmplatform/windows.h>

#include <climits>
#include <cstdlib>
#include <cstring>

using namespace tamblet;

namespace {

// Each test scales simulated delays by 0.001 and, on tear-down, requires that every handle the
// simulator opened was closed again, so a path that leaks a drive handle fails the test that took
// it.
class DeviceInterface : public ::testing::Test {
protected:
    void SetUp() override { zmsim::setTimeScale(0.001); }
    void TearDown() override { EXPECT_EQ(zmsim::openHandleCount(), 0u) << "every handle released"; }
};

/// The drive index of a letter.
int drive(char letter)
{
    // Maps 'A' to 0 and, for example, 'K' to 10; callers pass only upper-case letters.
    return letter - 'A';
}

TEST_F(DeviceInterface, ProbeRecognisesAUnitAndKeepsItsNumbers)
{
    ASSERT_EQ(zmsim::loadMachineFile(testMachine("tamblet-two-units.json")), "");
    DebugCapture capture;
    zmTambletDeviceInterface unit;
    // A fresh unit reports -1 for both numbers until a probe succeeds.
    EXPECT_EQ(unit.GetNtDiskNumber(), -1);
    EXPECT_EQ(unit.GetDriveIndex(), -1);
    ASSERT_TRUE(unit.OpenConnection(5, drive('K')));
    EXPECT_EQ(unit.GetNtDiskNumber(), 5);
    EXPECT_EQ(unit.GetDriveIndex(), drive('K'));
    // A successful probe writes no debug line.
    EXPECT_TRUE(capture.take().empty());
    // The probe is the single command disk 5 received, and its twelve bytes must match exactly.
    EXPECT_EQ(zmsim::commandLog(5), (std::vector<std::vector<uint8_t>>{{0x21, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}));
}

TEST_F(DeviceInterface, RefusedProbesWriteTheirTraceLines)
{
    ASSERT_EQ(zmsim::loadMachineFile(testMachine("tamblet-refused.json")), "");
    struct Case {
        int disk;
        char letter;
        std::vector<std::string> lines;
        uint64_t commands;
    };
    // Each case pairs a refused disk with the trace lines its probe writes and the number of
    // commands that reach that disk. H: writes its bus line and sends nothing. F:, G: and L: each
    // send one command whose answer fails to parse. M: sends one command and writes only the
    // general failure line. Q: has no drive at all.
    const Case cases[] = {
        {4, 'H', {"[TAMBLET] TRACE: Drive H: is not a USB device\n", "[TAMBLET] TRACE: OpenConnection() failed on drive H:\n"}, 0},
        {2, 'F', {"[TAMBLET] TRACE: Data parsing failed for drive F:\n", "[TAMBLET] TRACE: OpenConnection() failed on drive F:\n"}, 1},
        {3, 'G', {"[TAMBLET] TRACE: Data parsing failed for drive G:\n", "[TAMBLET] TRACE: OpenConnection() failed on drive G:\n"}, 1},
        {7, 'L', {"[TAMBLET] TRACE: Data parsing failed for drive L:\n", "[TAMBLET] TRACE: OpenConnection() failed on drive L:\n"}, 1},
        {8, 'M', {"[TAMBLET] TRACE: OpenConnection() failed on drive M:\n"}, 1},
        {0, 'Q', {}, 0},  // no such drive: the open fails without a line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        DebugCapture capture;
        zmTambletDeviceInterface unit;
        EXPECT_FALSE(unit.OpenConnection(c.disk, drive(c.letter)));
        EXPECT_EQ(capture.take(), c.lines);
        EXPECT_EQ(zmsim::commandCount(c.disk), c.commands);
        // A refused probe must leave both numbers at -1 rather than half-set.
        EXPECT_EQ(unit.GetNtDiskNumber(), -1);
        EXPECT_EQ(unit.GetDriveIndex(), -1);
    }
}

TEST_F(DeviceInterface, ProbeArgumentsAreChecked)
{
    ASSERT_EQ(zmsim::loadMachineFile(testMachine("tamblet-two-units.json")), "");
    // Each pair breaks one part of the asserted precondition: a negative disk, a negative index,
    // index 26 just past the alphabet, and INT_MAX.
    const std::pair<int, int> cases[] = {{-1, 4}, {1, -1}, {1, 26}, {1, INT_MAX}};
    for (const auto& [hdisk, index] : cases) {
        SCOPED_TRACE(std::to_string(hdisk) + "/" + std::to_string(index));
        DebugCapture capture;
        zmTambletDeviceInterface unit;
        EXPECT_FALSE(unit.OpenConnection(hdisk, index));
        const auto lines = capture.take();
        ASSERT_EQ(lines.size(), 1u);
        // rfind from position 0 can only match at the start, so this checks that the line begins
        // with the message and its file marker; the line number that follows varies and is not
        // compared.
        EXPECT_EQ(lines[0].rfind("[TAMBLET] ERROR: ASSERT FAILED: 0 <= hdisk && 0 <= drive && drive < 26\nFILE: ", 0), 0u)
            << lines[0];
        EXPECT_NE(lines[0].find("zmTambletDeviceInterface.cpp\nLINE: "), std::string::npos) << lines[0];
    }
    // The assertion stops every call before any command reaches disk 1.
    EXPECT_EQ(zmsim::commandCount(1), 0u);
}

TEST_F(DeviceInterface, PageReadsNeedAtLeast256Bytes)
{
    ASSERT_EQ(zmsim::loadMachineFile(testMachine("tamblet-two-units.json")), "");
    zmTambletDeviceInterface unit;
    ASSERT_TRUE(unit.OpenConnection(1, drive('E')));
    using Read = bool (zmTambletDeviceInterface::*)(uint8_t*, size_t, size_t*);
    // The three page readers share one signature, so one loop checks the same 256-byte minimum on
    // each through a member-function pointer.
    for (Read read : {&zmTambletDeviceInterface::ReadSelfInfoPage, &zmTambletDeviceInterface::ReadDeviceInfoPage,
                      &zmTambletDeviceInterface::ReadDigestPage}) {
        const uint64_t before = zmsim::commandCount(1);
        uint8_t buffer[512];
        std::memset(buffer, 0xCC, sizeof buffer);
        DebugCapture capture;
        // 255 bytes, one short of the minimum, must fail with the assertion line, send no command
        // and leave the 0xCC fill in place.
        EXPECT_FALSE((unit.*read)(buffer, 255, nullptr));
        const auto lines = capture.take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("[TAMBLET] ERROR: ASSERT FAILED: bufferSize >= 256\nFILE: ", 0), 0u) << lines[0];
        EXPECT_EQ(zmsim::commandCount(1), before) << "no I/O";
        EXPECT_EQ(buffer[0], 0xCC);

        size_t returned = 0;
        EXPECT_TRUE((unit.*read)(buffer, 256, &returned));
        // With exactly 256 bytes the read succeeds and reports at least 8 returned bytes.
        EXPECT_GE(returned, 8u);
    }
}

TEST_F(DeviceInterface, FailedCommandsLeaveTheBufferUntouched)
{
    struct Case {
        const char* name;
        std::string machine;
        int pageKind;
    };
    // In the JSON, vendorId 12122 is 0x2F5A and productId 256 is 0x0100. The first unit has no
    // device page, the second never answers its digest command, and the third is asked for page
    // kind 0x0D, which the interface does not send.
    const Case cases[] = {
        {"page the unit does not have", oneUnitMachine(R"({ "self": { "vendorId": 12122, "productId": 256 } })"),
         SubCommandDeviceInfo},
        {"digest that never comes", oneUnitMachine(R"({ "self": { "vendorId": 12122, "productId": 256 },
                                                        "digest": "00ab0123456789abcdeffedcba987654", "neverAnswers": true })"),
         SubCommandDigest},
        {"unknown page kind", oneUnitMachine(R"({ "self": { "vendorId": 12122, "productId": 256 } })"), 0x0D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(zmsim::loadMachineText(c.machine), "");
        zmTambletDeviceInterface unit;
        ASSERT_TRUE(unit.OpenConnection(2, drive('F')));
        uint8_t buffer[512];
        std::memset(buffer, 0xCC, sizeof buffer);
        // The 99 sentinel shows that a failed command does not write the returned size either.
        size_t returned = 99;
        EXPECT_FALSE(unit.SendVendorCommand(c.pageKind, buffer, sizeof buffer, &returned));
        EXPECT_EQ(buffer[0], 0xCC);
        EXPECT_EQ(buffer[511], 0xCC);
        EXPECT_EQ(returned, 99u);
    }
    // This is checked once, after the loop, against the last case's machine: only its probe
    // reached disk 2, so the unknown page kind added no command.
    EXPECT_EQ(zmsim::commandCount(2), 1u) << "an unknown page kind sends nothing";
}

TEST_F(DeviceInterface, DriveIndicesOutsideTheAlphabetFailCleanly)
{
    ASSERT_EQ(zmsim::loadMachineFile(testMachine("tamblet-two-units.json")), "");
    // OpenDrive rejects every index outside 0 to 25, including both int extremes, by returning
    // INVALID_HANDLE_VALUE.
    for (int index : {-1, 26, 255, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(OpenDrive(index), INVALID_HANDLE_VALUE);
    }
    HANDLE e = OpenDrive(drive('E'));
    EXPECT_NE(e, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(IsUsbBus(e));
    CloseHandle(e);
    HANDLE c = OpenDrive(drive('C'));
    // On this machine E: sits behind a unit and C: does not, so IsUsbBus tells the two handles
    // apart.
    EXPECT_FALSE(IsUsbBus(c));
    CloseHandle(c);

    // A unit that was never probed has no drive: its commands fail before any I/O.
    zmTambletDeviceInterface unprobed;
    uint8_t buffer[512] = {};
    // This call relies on the default returned-size pointer, and it must fail because the unit has
    // no drive.
    EXPECT_FALSE(unprobed.ReadSelfInfoPage(buffer, sizeof buffer));
}

TEST_F(DeviceInterface, RequestBlockIsFilledAndItsDataAreaZeroed)
{
    // Dirty freed blocks of the same size first, so that a block that is not cleared would show it.
    for (int round = 0; round < 3; ++round) {
        void* dirty = std::malloc(kPassThroughHeader + 512);
        auto* scribble = static_cast<volatile uint8_t*>(dirty);  // volatile: the stores must survive free()
        for (size_t i = 0; i < kPassThroughHeader + 512; ++i)
            scribble[i] = 0xA5;
        std::free(dirty);
        SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER* block = AllocPassThrough(512, 60);
        ASSERT_NE(block, nullptr);
        const SCSI_PASS_THROUGH_DIRECT& s = block->sptd;
        // The header reports its own length as 56, places the sense area at offset 60 and the data
        // area 96 bytes into the block.
        EXPECT_EQ(s.Length, 56);
        EXPECT_EQ(s.PathId, 0);
        EXPECT_EQ(s.TargetId, 1);
        EXPECT_EQ(s.Lun, 0);
        EXPECT_EQ(s.CdbLength, 12);
        EXPECT_EQ(s.SenseInfoLength, 24);
        EXPECT_EQ(s.DataIn, 1);
        EXPECT_EQ(s.DataTransferLength, 512u);
        EXPECT_EQ(s.TimeOutValue, 60u);
        EXPECT_EQ(s.DataBuffer, reinterpret_cast<uint8_t*>(block) + 96);
        EXPECT_EQ(s.SenseInfoOffset, 60u);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(block);
        // These sampled bytes must read zero; with the 0xA5 fill left underneath, any nonzero byte
        // shows the block was not cleared.
        for (size_t i : {size_t(9), size_t(36), size_t(51), size_t(60), size_t(92)})
            EXPECT_EQ(bytes[i], 0) << "header byte " << i;
        // ASSERT rather than EXPECT, so a dirty block reports its first bad byte instead of up to
        // 512 failures.
        for (size_t i = 0; i < 512; ++i)
            ASSERT_EQ(bytes[96 + i], 0) << "data byte " << i;
        FreePassThrough(block);
    }
    // Freeing a null block must be accepted without effect.
    FreePassThrough(nullptr);
    // A data size of 2^40 bytes cannot be allocated, and the allocator reports this with null.
    EXPECT_EQ(AllocPassThrough(size_t(1) << 40, 5), nullptr);
}

}  // namespace
