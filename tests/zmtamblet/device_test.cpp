// A write-blocker unit: its two pages, its digest worker and its digest text.
#include "tamblet_test_util.h"

#include "zmTambletDevice.h"

#include <memory>

namespace {

// Drive index 5, for F:, where every test's unit sits on disk 2.
constexpr int kDriveF = 'F' - 'A';

class Device : public ::testing::Test {
protected:
    void SetUp() override { zmsim::setTimeScale(0.001); }
    void TearDown() override { EXPECT_EQ(zmsim::openHandleCount(), 0u) << "every handle released"; }

    /// A probed unit on F: of a machine with the good pages and the given digest keys.
    std::unique_ptr<zmTambletDevice> unit(const std::string& digestKeys)
    {
        // The machine text is the good pages plus, when given, the digest keys: unit("") yields "{
        // pages }" and a digest key yields "{ pages, key }". EXPECT is used instead of ASSERT
        // because gtest's ASSERT macros only work in functions returning void.
        std::string keys = goodPages();
        if (!digestKeys.empty())
            keys += ", " + digestKeys;
        EXPECT_EQ(zmsim::loadMachineText(oneUnitMachine("{ " + keys + " }")), "");
        auto device = std::make_unique<zmTambletDevice>('F');
        EXPECT_TRUE(device->OpenConnection(2, kDriveF));
        return device;
    }
};

TEST_F(Device, QueryInfoReadsBothPages)
{
    auto device = unit("");
    EXPECT_EQ(device->GetDriveLetter(), 'F');
    // QueryInfo fills both records from the unit's two pages: GetSelfInfo describes the unit
    // itself and GetDeviceInfo the drive behind it.
    ASSERT_TRUE(device->QueryInfo());
    const zmTambletInfo& self = device->GetSelfInfo();
    EXPECT_EQ(self.vendorId, 0x2F5A);
    EXPECT_EQ(self.productId, 0x0100);
    EXPECT_EQ(self.hardwareRevision, 0x0102);
    EXPECT_EQ(self.writeBlockStatus, 0);
    EXPECT_EQ(self.manufacturer, L"Quarn");
    EXPECT_EQ(self.product, L"USB Tamblet");
    EXPECT_EQ(self.serial, L"TB3-000117");
    const zmTambletInfo& drive = device->GetDeviceInfo();
    EXPECT_EQ(drive.vendorId, 0x1234);
    EXPECT_EQ(drive.productId, 0x5678);
    EXPECT_EQ(drive.hardwareRevision, 0x0A01);
    EXPECT_EQ(drive.manufacturer, L"SIMDRIVE");
    EXPECT_EQ(drive.product, L"SIMULATED HDD 2TB");
    EXPECT_EQ(drive.serial, L"SD2T-0001");
}

TEST_F(Device, QueryInfoFailsWithoutADriveBehindTheUnit)
{
    // The first unit's device page carries an error on vendorId and the second unit has no device
    // page; both must make QueryInfo fail.
    const char* units[] = {
        R"({ "self": { "vendorId": 12122, "productId": 256 }, "device": { "errorFields": ["vendorId"] } })",
        R"({ "self": { "vendorId": 12122, "productId": 256 } })",
    };
    for (const char* tamblet : units) {
        SCOPED_TRACE(tamblet);
        ASSERT_EQ(zmsim::loadMachineText(oneUnitMachine(tamblet)), "");
        zmTambletDevice device('F');
        ASSERT_TRUE(device.OpenConnection(2, kDriveF));
        EXPECT_FALSE(device.QueryInfo());
    }
}

TEST_F(Device, OnlyASixteenByteDigestRecordIsStored)
{
    struct Case {
        const char* digestKeys;
        uint32_t exitCode;
    };
    // A digest is stored only when the record is exactly 16 bytes (32 hex digits) and arrives
    // without error. Run works synchronously and returns the exit code, 0 for a stored digest and
    // 1 otherwise.
    const Case cases[] = {
        {R"("digest": "00ab0123456789abcdeffedcba987654")", 0},
        {R"("digest": "00ab0123456789abcdeffedcba9876")", 1},          // 15 bytes
        {R"("digest": "00ab0123456789abcdeffedcba98765432")", 1},      // 17 bytes
        {R"("digest": "00ab0123456789abcdeffedcba987654", "digestError": true)", 1},
        {R"("digest": "00ab0123456789abcdeffedcba987654", "neverAnswers": true)", 1},
        {"", 1},  // the unit has no digest page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digestKeys);
        auto device = unit(c.digestKeys);
        EXPECT_EQ(device->Run(), c.exitCode);
        // IsReady is true only in the stored case; GetDigestString gives the hex text then and an
        // empty string otherwise.
        EXPECT_EQ(device->GetDigest().IsReady(), c.exitCode == 0);
        EXPECT_EQ(device->GetDigestString(), c.exitCode == 0 ? L"00ab0123456789abcdeffedcba987654" : L"");
    }
}

TEST_F(Device, TheDigestTextIsMadeOnce)
{
    auto device = unit(R"("digest": "00ab0123456789abcdeffedcba987654")");
    ASSERT_EQ(device->Run(), 0u);
    EXPECT_EQ(device->GetDigestString(), L"00ab0123456789abcdeffedcba987654");
    // The machine now answers with another digest, yet Run still succeeds and the text stays the
    // first one, because it is built only once.
    ASSERT_EQ(zmsim::loadMachineText(oneUnitMachine("{ " + goodPages() +
                                                    R"(, "digest": "ffeeddccbbaa99887766554433221100" })")),
              "");
    EXPECT_EQ(device->Run(), 0u);
    EXPECT_EQ(device->GetDigestString(), L"00ab0123456789abcdeffedcba987654");
}

TEST_F(Device, WorkerStoresTheDigestForTheOwnerToPoll)
{
    // At the 0.001 time scale the 5000 ms delay passes in about 5 ms, so eventually can see the
    // worker store the digest while the test polls.
    auto device = unit(R"("digest": "00ab0123456789abcdeffedcba987654", "digestDelayMs": 5000)");
    ASSERT_TRUE(device->Start());
    EXPECT_TRUE(eventually([&] { return device->GetDigest().IsReady(); }));
    EXPECT_EQ(device->GetDigestString(), L"00ab0123456789abcdeffedcba987654");
    // Wait joins the worker before its exit code is read.
    device->Wait();
    EXPECT_EQ(device->ExitCode(), 0u);
}

TEST_F(Device, OneWorkerAtATime)
{
    // 1.2 s at a scale of 0.02 is 60 unscaled seconds.
    zmsim::setTimeScale(0.02);  // the unit that never answers holds its worker for 1.2 s
    auto device = unit(R"("digest": "00ab0123456789abcdeffedcba987654", "neverAnswers": true)");
    ASSERT_TRUE(device->Start());
    EXPECT_FALSE(device->Start()) << "refused while the first worker waits for the unit";
    device->Wait();
    EXPECT_EQ(device->ExitCode(), 1u);
    // This third worker is left running. Destroying the device at the end of the test must wait
    // for it, as the next test checks, or TearDown would still see its handle.
    EXPECT_TRUE(device->Start()) << "a finished worker is joined and a new one may start";
}

TEST_F(Device, DeletingADeviceWaitsForItsWorker)
{
    zmsim::setTimeScale(0.01);
    auto device = unit(R"("digest": "00ab0123456789abcdeffedcba987654", "neverAnswers": true)");
    ASSERT_TRUE(device->Start());
    // Two commands reach disk 2: the probe from unit() and the worker's digest command. No pages
    // are read because QueryInfo is never called.
    ASSERT_TRUE(eventually([] { return zmsim::commandCount(2) == 2; })) << "the worker sent its command";
    EXPECT_EQ(zmsim::openHandleCount(), 1u) << "the worker's own handle";
    // At a scale of 0.01 the worker waits about 0.6 s, and reset must block through that wait,
    // since the handle count is read right after it.
    device.reset();
    EXPECT_EQ(zmsim::openHandleCount(), 0u) << "the worker had finished and closed its handle";
}

}  // namespace
