// The library's 22 exported functions, over simulated machines.
#include "tamblet_test_util.h"

#include "zmtamblet.h"

#include <zmplatform/windows.h>

#include <algorithm>
#include <cwchar>

namespace {

// This is the fill character for WideBuffer. No expected text contains it, so the first one marks
// where a getter stopped writing.
constexpr wchar_t kUnwritten = L'#';

class Exports : public ::testing::Test {
protected:
    void SetUp() override
    {
        zmsim::setTimeScale(0.001);
        // Cleaning up first clears an initialised flag left by an earlier test, so each test
        // starts uninitialised.
        zmTambletCleanUpLib();
    }
    void TearDown() override
    {
        // On an empty machine the discovery finds no unit, so the handle check below sees only
        // what the test itself left open.
        zmsim::loadEmptyMachine();
        zmTambletDiscoverDevices();  // deletes the units, each after its worker
        EXPECT_EQ(zmsim::openHandleCount(), 0u) << "every handle released";
    }

    /// Loads a machine file, initialises the library and discovers; returns the unit count.
    int discover(const std::string& machineFile)
    {
        // EXPECT, not ASSERT, because gtest's ASSERT macros need a void function; a failed load
        // still lets discovery run, and the count check then fails.
        EXPECT_EQ(zmsim::loadMachineFile(testMachine(machineFile)), "");
        EXPECT_EQ(zmTambletInitLib(), 1);
        return zmTambletDiscoverDevices();
    }
    int discoverText(const std::string& machine)
    {
        // Same as discover, but from machine text instead of a file.
        EXPECT_EQ(zmsim::loadMachineText(machine), "");
        EXPECT_EQ(zmTambletInitLib(), 1);
        return zmTambletDiscoverDevices();
    }
};

/// A buffer of wide characters that shows what a getter wrote and what it left alone.
struct WideBuffer {
    wchar_t chars[64];
    // All 64 slots start as the fill character.
    WideBuffer() { std::wmemset(chars, kUnwritten, 64); }
    /// The characters before the first one left unwritten.
    std::wstring written() const { return std::wstring(chars, std::find(chars, chars + 64, kUnwritten)); }
};

TEST_F(Exports, VersionIs1_1_0_557)
{
    // Every out-pointer may be null, and the call still reports 1.
    EXPECT_EQ(zmTambletGetLibVersion(nullptr, nullptr, nullptr, nullptr), 1);
    int major = -1, minor = -1, patch = -1, build = -1;
    EXPECT_EQ(zmTambletGetLibVersion(&major, &minor, &patch, &build), 1);
    EXPECT_EQ(std::vector<int>({major, minor, patch, build}), std::vector<int>({1, 1, 0, 557}));
    int onlyBuild = -1;
    // Only the pointer that is not null is written.
    EXPECT_EQ(zmTambletGetLibVersion(nullptr, nullptr, nullptr, &onlyBuild), 1);
    EXPECT_EQ(onlyBuild, 557);
}

TEST_F(Exports, InitBindsOnceAndCleanUpClearsTheFlag)
{
    // Clean-up reports 0 when the library was not initialised.
    EXPECT_EQ(zmTambletCleanUpLib(), 0) << "not initialised";
    ASSERT_EQ(zmsim::loadMachineFile(testMachine("tamblet-two-units.json")), "");
    EXPECT_EQ(zmTambletInitLib(), 1);
    EXPECT_EQ(zmsim::loadedModuleCount(), 0) << "the module handle is released after binding";

    // Initialised: a second call binds nothing, so a machine without ntdll.dll does not matter.
    ASSERT_EQ(zmsim::loadMachineText(R"({ "ntNamespace": { "ntdllMissing": true } })"), "");
    DebugCapture capture;
    // The flag short-circuits this call: nothing is bound, so no error line is written.
    EXPECT_EQ(zmTambletInitLib(), 1);
    EXPECT_TRUE(capture.take().empty());

    EXPECT_EQ(zmTambletCleanUpLib(), 1);
    // A second clean-up finds the flag already cleared and reports 0.
    EXPECT_EQ(zmTambletCleanUpLib(), 0);
    // After clean-up it binds again, and this time the binding fails.
    EXPECT_EQ(zmTambletInitLib(), 0);
    ASSERT_EQ(zmsim::loadMachineFile(testMachine("tamblet-two-units.json")), "");
    EXPECT_EQ(zmTambletInitLib(), 1);
    EXPECT_EQ(zmTambletDiscoverDevices(), 2) << "bindings and devices outlive clean-up";
    EXPECT_EQ(zmTambletCleanUpLib(), 1);
    // Clean-up clears only the flag; the two discovered units can still be counted.
    EXPECT_EQ(zmTambletGetDeviceCount(), 2);
}

TEST_F(Exports, AFailedNtdllBindingIsReported)
{
    // Each namespace makes binding fail in its own way: no module, one entry point missing, or two
    // entry points missing.
    const char* cases[] = {
        R"({ "ntdllMissing": true })",
        R"({ "missingEntryPoints": ["NtOpenDirectoryObject"] })",
        R"({ "missingEntryPoints": ["RtlInitUnicodeString", "NtClose"] })",
    };
    for (const char* ntNamespace : cases) {
        SCOPED_TRACE(ntNamespace);
        ASSERT_EQ(zmsim::loadMachineText(std::string(R"({ "ntNamespace": )") + ntNamespace + " }"), "");
        DebugCapture capture;
        EXPECT_EQ(zmTambletInitLib(), 0);
        // Exactly one error line is written, whichever part failed.
        EXPECT_EQ(capture.take(), std::vector<std::string>{"[TAMBLET] ERROR: failed to load NTLIB.DLL\n"});
        EXPECT_EQ(zmsim::loadedModuleCount(), 0);
        // A failed init leaves the flag unset, so clean-up reports 0.
        EXPECT_EQ(zmTambletCleanUpLib(), 0);
    }
}

TEST_F(Exports, UnitsComeOutInDiskOrderWithTheMapsTraceLines)
{
    ASSERT_EQ(zmsim::loadMachineFile(testMachine("tamblet-two-units.json")), "");
    ASSERT_EQ(zmTambletInitLib(), 1);
    DebugCapture capture;
    ASSERT_EQ(zmTambletDiscoverDevices(), 2);
    // Discovery first writes one map line per paired disk, in disk order, and then probes each
    // disk. Only C: is refused here, so only it adds probe lines.
    EXPECT_EQ(capture.take(), (std::vector<std::string>{
                                  "TRACE: Harddisk0 -> C:\n",
                                  "TRACE: Harddisk1 -> E:\n",
                                  "TRACE: Harddisk5 -> K:\n",
                                  "[TAMBLET] TRACE: Drive C: is not a USB device\n",
                                  "[TAMBLET] TRACE: OpenConnection() failed on drive C:\n",
                              }));
    EXPECT_EQ(zmTambletGetDeviceCount(), 2);
    // Unit indices follow disk order: unit 0 is disk 1 on E:, and unit 1 is disk 5 on K:.
    EXPECT_EQ(zmTambletGetWinNtHdiskId(0), 1);
    EXPECT_EQ(zmTambletGetWinNtHdiskId(1), 5);
    char letters[2] = {0, 0};
    EXPECT_EQ(zmTambletDeviceInfoGetDriveLetter(0, &letters[0]), 1);
    EXPECT_EQ(zmTambletDeviceInfoGetDriveLetter(1, &letters[1]), 1);
    EXPECT_EQ(std::string(letters, 2), "EK");
    // Disk 0, on C:, was refused on its bus before any command was sent.
    EXPECT_EQ(zmsim::commandCount(0), 0u) << "no vendor command to a disk on another bus";
}

TEST_F(Exports, EveryGetterReadsBackTheUnitsPages)
{
    ASSERT_EQ(discover("tamblet-two-units.json"), 2);
    struct Text {
        const char* name;
        // Each string getter takes a unit index, a buffer and the buffer's size in bytes.
        int (*get)(size_t, wchar_t*, size_t);
        std::wstring unit0, unit1;
    };
    const Text texts[] = {
        {"self manufacturer", zmTambletSelfInfoGetManufacturerString, L"Quarn", L"Quarn"},
        {"self serial", zmTambletSelfInfoGetSerialString, L"TB3-000117", L"TB2-000042"},
        {"self product", zmTambletSelfInfoGetProductString, L"USB Tamblet", L"USB Tamblet"},
        {"drive manufacturer", zmTambletDeviceInfoGetManufacturerString, L"SIMDRIVE", L"SIMDRIVE"},
        {"drive serial", zmTambletDeviceInfoGetSerialString, L"SD2T-0001", L"SD500-0042"},
        {"drive product", zmTambletDeviceInfoGetProductString, L"SIMULATED HDD 2TB", L"SIMULATED HDD 500"},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.name);
        WideBuffer b0, b1;
        // sizeof gives bytes, 64 * sizeof(wchar_t), which is the unit these getters expect.
        EXPECT_EQ(t.get(0, b0.chars, sizeof b0.chars), 1);
        EXPECT_EQ(t.get(1, b1.chars, sizeof b1.chars), 1);
        EXPECT_EQ(b0.written(), t.unit0);
        EXPECT_EQ(b1.written(), t.unit1);
        // The text is copied without a terminating null, so the character after it keeps the fill.
        EXPECT_EQ(b0.chars[t.unit0.size()], kUnwritten) << "no terminator";
    }
    struct Number {
        const char* name;
        int (*get)(size_t, int*);
        int unit0, unit1;
    };
    const Number numbers[] = {
        {"self vendor id", zmTambletSelfInfoGetVendorId, 0x2F5A, 0x2F5A},
        {"self product id", zmTambletSelfInfoGetProductId, 0x0100, 0x0056},
        {"self hardware revision", zmTambletSelfInfoGetHardwareRevision, 0x0102, 0x0001},
        {"self write-block status", zmTambletSelfInfoGetWriteBlockStatus, 0, 1},
        {"drive vendor id", zmTambletDeviceInfoGetVendorId, 0x1234, 0x1234},
        {"drive product id", zmTambletDeviceInfoGetProductId, 0x5678, 0x1235},
        {"drive hardware revision", zmTambletDeviceInfoGetHardwareRevision, 0x0A01, 0x0010},
    };
    for (const Number& n : numbers) {
        SCOPED_TRACE(n.name);
        // The -7 sentinel shows whether a getter wrote anything.
        int v0 = -7, v1 = -7;
        EXPECT_EQ(n.get(0, &v0), 1);
        EXPECT_EQ(n.get(1, &v1), 1);
        EXPECT_EQ(v0, n.unit0);
        EXPECT_EQ(v1, n.unit1);
    }
}

TEST_F(Exports, StringGettersTakeTheirSizeInBytes)
{
    ASSERT_EQ(discover("tamblet-two-units.json"), 2);
    struct Case {
        size_t size;
        std::wstring written;
    };
    // Only whole characters are copied, as these cases show: 4 * sizeof(wchar_t) + 1 bytes copies
    // four characters, "TB3-", and anything below sizeof(wchar_t) copies none. The serial
    // "TB3-000117" has ten characters, so room for 10 or 64 characters gives the whole text.
    const Case cases[] = {
        {0, L""},
        {1, L""},
        {sizeof(wchar_t) - 1, L""},
        {sizeof(wchar_t), L"T"},
        {4 * sizeof(wchar_t) + 1, L"TB3-"},
        {10 * sizeof(wchar_t), L"TB3-000117"},
        {64 * sizeof(wchar_t), L"TB3-000117"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        WideBuffer b;
        // The call succeeds even when nothing fits.
        EXPECT_EQ(zmTambletSelfInfoGetSerialString(0, b.chars, c.size), 1);
        EXPECT_EQ(b.written(), c.written);
        EXPECT_EQ(b.chars[c.written.size()], kUnwritten);
    }
    // An empty text copies nothing and still succeeds.
    ASSERT_EQ(discoverText(oneUnitMachine(R"({ "self": { "vendorId": 12122, "productId": 86, "manufacturer": "" },
                                               "device": { "vendorId": 1 } })")),
              1);
    // This unit's self manufacturer is empty and its device page gives only a vendor id, so both
    // string getters below succeed with nothing to copy.
    WideBuffer b;
    EXPECT_EQ(zmTambletSelfInfoGetManufacturerString(0, b.chars, sizeof b.chars), 1);
    EXPECT_EQ(zmTambletDeviceInfoGetSerialString(0, b.chars, sizeof b.chars), 1);
    // Both calls use the same buffer, so its first slot keeping the fill shows that neither call
    // wrote.
    EXPECT_EQ(b.chars[0], kUnwritten);
}

TEST_F(Exports, BadIndicesAndNullPointersWriteNothing)
{
    ASSERT_EQ(discover("tamblet-two-units.json"), 2);
    // With two units, 2 is the first bad index and SIZE_MAX the largest.
    for (size_t index : {size_t(2), size_t(3), SIZE_MAX}) {
        SCOPED_TRACE(index);
        WideBuffer b;
        for (auto get : {zmTambletSelfInfoGetManufacturerString, zmTambletSelfInfoGetSerialString,
                         zmTambletSelfInfoGetProductString, zmTambletDeviceInfoGetManufacturerString,
                         zmTambletDeviceInfoGetSerialString, zmTambletDeviceInfoGetProductString})
            EXPECT_EQ(get(index, b.chars, sizeof b.chars), 0);
        // The digest getter also fails for a bad index and writes nothing.
        EXPECT_EQ(zmTambletSelfInfoGetDigestString(index, b.chars, 64), 0);
        EXPECT_EQ(b.chars[0], kUnwritten);
        int value = -7;
        for (auto get : {zmTambletSelfInfoGetVendorId, zmTambletSelfInfoGetProductId,
                         zmTambletSelfInfoGetHardwareRevision, zmTambletSelfInfoGetWriteBlockStatus,
                         zmTambletDeviceInfoGetVendorId, zmTambletDeviceInfoGetProductId,
                         zmTambletDeviceInfoGetHardwareRevision})
            EXPECT_EQ(get(index, &value), 0);
        EXPECT_EQ(value, -7);
        char letter = '#';
        EXPECT_EQ(zmTambletDeviceInfoGetDriveLetter(index, &letter), 0);
        EXPECT_EQ(letter, '#');
        EXPECT_EQ(zmTambletSelfInfoCalculateDigest(index), 0);
        // A bad index yields -1 here, not 0.
        EXPECT_EQ(zmTambletGetWinNtHdiskId(index), -1);
    }
    // 2^40 lies far past the unit count.
    EXPECT_EQ(zmTambletGetWinNtHdiskId(uint64_t(1) << 40), -1);
    // On a valid unit, a null output pointer fails with 0.
    EXPECT_EQ(zmTambletSelfInfoGetSerialString(0, nullptr, 64), 0);
    EXPECT_EQ(zmTambletSelfInfoGetVendorId(0, nullptr), 0);
    EXPECT_EQ(zmTambletDeviceInfoGetDriveLetter(0, nullptr), 0);
    EXPECT_EQ(zmTambletSelfInfoGetDigestString(0, nullptr, 64), 0);
}

TEST_F(Exports, DigestTextAndItsPrefix)
{
    ASSERT_EQ(discover("tamblet-two-units.json"), 2);
    EXPECT_EQ(zmTambletSelfInfoCalculateDigest(0), 1);
    // eventually polls until the worker has stored the digest. A one-character probe is enough
    // because the getter returns 1 once a digest is ready.
    ASSERT_TRUE(eventually([] {
        wchar_t probe[1];
        return zmTambletSelfInfoGetDigestString(0, probe, 1) == 1;
    }));
    WideBuffer full, prefix;
    // Unlike the other string getters, the digest getter's size counts characters: 40 holds all 32
    // hex digits with room to spare, and no terminator follows them.
    EXPECT_EQ(zmTambletSelfInfoGetDigestString(0, full.chars, 40), 1);
    EXPECT_EQ(full.written(), L"00ab0123456789abcdeffedcba987654");
    EXPECT_EQ(full.chars[32], kUnwritten);
    // A size of 4 copies the first four digits.
    EXPECT_EQ(zmTambletSelfInfoGetDigestString(0, prefix.chars, 4), 1);
    EXPECT_EQ(prefix.written(), L"00ab");

    // The second unit takes 5 s (scaled) before it answers.
    EXPECT_EQ(zmTambletSelfInfoCalculateDigest(1), 1);
    ASSERT_TRUE(eventually([] {
        wchar_t probe[1];
        return zmTambletSelfInfoGetDigestString(1, probe, 1) == 1;
    }));
    WideBuffer second;
    // All 32 characters fit exactly.
    EXPECT_EQ(zmTambletSelfInfoGetDigestString(1, second.chars, 32), 1);
    EXPECT_EQ(second.written(), L"3c5f0a9e7b21d4c88e6f1a2b3d4c5e6f");
}

TEST_F(Exports, DigestRecordsThatAreNoDigestNeverBecomeReady)
{
    // Records of 15 and 17 bytes, an error answer and no answer: each one leaves the digest unset.
    const char* cases[] = {
        R"("digest": "00ab0123456789abcdeffedcba9876")",
        R"("digest": "00ab0123456789abcdeffedcba98765432")",
        R"("digest": "00ab0123456789abcdeffedcba987654", "digestError": true)",
        R"("digest": "00ab0123456789abcdeffedcba987654", "neverAnswers": true)",
    };
    for (const char* digestKeys : cases) {
        SCOPED_TRACE(digestKeys);
        ASSERT_EQ(discoverText(oneUnitMachine("{ " + goodPages() + ", " + digestKeys + " }")), 1);
        ASSERT_EQ(zmTambletSelfInfoCalculateDigest(0), 1);
        // A new request is accepted only once the first worker has finished.
        ASSERT_TRUE(eventually([] { return zmTambletSelfInfoCalculateDigest(0) == 1; }));
        WideBuffer b;
        // Even after the worker has finished, the getter reports 0 and writes nothing.
        EXPECT_EQ(zmTambletSelfInfoGetDigestString(0, b.chars, 64), 0);
        EXPECT_EQ(b.chars[0], kUnwritten);
    }
}

TEST_F(Exports, ASecondRequestWhileTheWorkerRunsIsRefused)
{
    zmsim::setTimeScale(0.02);  // the unit that never answers holds its worker for 1.2 s
    ASSERT_EQ(discoverText(oneUnitMachine("{ " + goodPages() +
                                          R"(, "digest": "00ab0123456789abcdeffedcba987654", "neverAnswers": true })")),
              1);
    // The first request starts the worker; the second one, made while the worker waits on the
    // unit, is refused with 0.
    ASSERT_EQ(zmTambletSelfInfoCalculateDigest(0), 1);
    EXPECT_EQ(zmTambletSelfInfoCalculateDigest(0), 0);
    // Discovery sent the probe and two page requests, and the worker sent the digest command,
    // making four commands on disk 2.
    ASSERT_TRUE(eventually([] { return zmsim::commandCount(2) == 4; })) << "probe, two pages, the digest";
    EXPECT_EQ(zmsim::openHandleCount(), 1u) << "the worker's own handle";
    // A new discovery deletes the old unit only after its worker has ended.
    EXPECT_EQ(zmTambletDiscoverDevices(), 1);
    EXPECT_EQ(zmsim::openHandleCount(), 0u);
}

TEST_F(Exports, UnitsThatFailTheProbeWriteTheirTraceLines)
{
    ASSERT_EQ(zmsim::loadMachineFile(testMachine("tamblet-refused.json")), "");
    ASSERT_EQ(zmTambletInitLib(), 1);
    DebugCapture capture;
    EXPECT_EQ(zmTambletDiscoverDevices(), 0);
    // Map lines come first, for every paired disk. Disk 6, on J:, then writes no probe line at
    // all, because its probe passes and only its page query fails, which writes nothing.
    EXPECT_EQ(capture.take(), (std::vector<std::string>{
                                  "TRACE: Harddisk0 -> C:\n",
                                  "TRACE: Harddisk2 -> F:\n",
                                  "TRACE: Harddisk3 -> G:\n",
                                  "TRACE: Harddisk4 -> H:\n",
                                  "TRACE: Harddisk6 -> J:\n",
                                  "TRACE: Harddisk7 -> L:\n",
                                  "TRACE: Harddisk8 -> M:\n",
                                  "[TAMBLET] TRACE: Drive C: is not a USB device\n",
                                  "[TAMBLET] TRACE: OpenConnection() failed on drive C:\n",
                                  "[TAMBLET] TRACE: Data parsing failed for drive F:\n",
                                  "[TAMBLET] TRACE: OpenConnection() failed on drive F:\n",
                                  "[TAMBLET] TRACE: Data parsing failed for drive G:\n",
                                  "[TAMBLET] TRACE: OpenConnection() failed on drive G:\n",
                                  "[TAMBLET] TRACE: Drive H: is not a USB device\n",
                                  "[TAMBLET] TRACE: OpenConnection() failed on drive H:\n",
                                  "[TAMBLET] TRACE: Data parsing failed for drive L:\n",
                                  "[TAMBLET] TRACE: OpenConnection() failed on drive L:\n",
                                  "[TAMBLET] TRACE: OpenConnection() failed on drive M:\n",
                              }));
    // Disk 4, on H:, is refused on its bus, so it gets no command.
    EXPECT_EQ(zmsim::commandCount(4), 0u) << "no vendor command on a non-USB bus";
    EXPECT_EQ(zmsim::commandCount(6), 3u) << "the unit without a drive was probed and asked for both pages";
    // No unit survives the discovery.
    EXPECT_EQ(zmTambletGetDeviceCount(), 0);
}

TEST_F(Exports, AnUnreadLinkPairsNoDiskWithAnUnrelatedLetter)
{
    // Disk 2 carries a unit but its links cannot be read; G's volume link cannot be read either.
    const std::string machine = R"({
      "volumes": [ { "letter": "F", "type": "fixed", "disks": [2] }, { "letter": "G", "type": "fixed", "disks": [3] } ],
      "disks": [ { "number": 2, "busType": 7, "tamblet": { )" + goodPages() + R"( } },
                 { "number": 3, "busType": 7, "tamblet": { )" + goodPages() + R"( } } ],
      "ntNamespace": { "unreadableDiskLinks": [2], "unreadableVolumeLinks": ["G"] } })";
    // With both pairings lost, discovery probes nothing; an unread link must not match the other
    // disk's letter.
    DebugCapture capture;
    EXPECT_EQ(discoverText(machine), 0);
    EXPECT_TRUE(capture.take().empty());
    // No command reached either disk.
    EXPECT_EQ(zmsim::commandCount(2) + zmsim::commandCount(3), 0u);
}

}  // namespace
