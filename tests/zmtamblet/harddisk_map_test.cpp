// Pairing disks with drive letters through the NT object namespace.
#include "tamblet_test_util.h"

#include "zmHarddiskMap.h"

#include <zmplatform/windows.h>

#include <map>

using namespace tamblet;

namespace {

class HarddiskMap : public ::testing::Test {
protected:
    // SetUp binds the NT entry points once per test, and 0 means success.
    void SetUp() override { ASSERT_EQ(LoadNtLib(), 0); }
    void TearDown() override
    {
        EXPECT_EQ(zmsim::openHandleCount(), 0u);
        EXPECT_EQ(zmsim::loadedModuleCount(), 0) << "LoadNtLib releases its module";
    }
};

std::map<int, int> pairs(const zmHarddiskMap& map)
{
    // Copies the map's disk-to-letter pairs into a std::map, which orders them by disk number for
    // comparison.
    return std::map<int, int>(map.begin(), map.end());
}

int letter(char c)
{
    // For example, 'E' gives 4 and 'P' gives 15.
    return c - 'A';
}

TEST_F(HarddiskMap, DisksGetTheLetterOfTheirFirstLinkedVolume)
{
    struct Case {
        const char* name;
        std::string machine;
        std::map<int, int> expected;
        std::vector<std::string> lines;
    };
    // Disk 3 is reached from both E: and G:, so the link order decides its letter. The string is
    // left open, so each case closes it with its own keys.
    const std::string twoVolumes = R"({ "volumes": [ { "letter": "E", "type": "fixed", "disks": [3] },
                                                     { "letter": "G", "type": "fixed", "disks": [3] } ],
                                        "disks": [ { "number": 3, "busType": 7 } ] )";
    // Build returns the number of pairs and writes one trace line per pair. In the third case disk
    // 7 has no volume and stays unpaired. In the fourth, the two GUIDs differ only in letter case
    // and count as one volume, which ends up with the higher letter, P. A volume spanning disks 2
    // and 3 and a CD-ROM pair with nothing. With disk 2's links and G's volume link unreadable,
    // only disk 4 keeps its letter, H.
    const Case cases[] = {
        {"two volumes, links in letter order", twoVolumes + "}", {{3, letter('E')}}, {"TRACE: Harddisk3 -> E:\n"}},
        {"two volumes, G's link listed first", twoVolumes + R"(, "ntNamespace": { "partitionOrder": ["G"] } })",
         {{3, letter('G')}}, {"TRACE: Harddisk3 -> G:\n"}},
        {"ascending whatever the namespace order",
         R"({ "volumes": [ { "letter": "E", "type": "fixed", "disks": [1] }, { "letter": "K", "type": "fixed", "disks": [5] },
                           { "letter": "M", "type": "fixed", "disks": [12] } ],
              "disks": [ { "number": 1, "busType": 7 }, { "number": 5, "busType": 7 }, { "number": 12, "busType": 7 },
                         { "number": 7, "busType": 7 } ],
              "ntNamespace": { "harddiskOrder": [12, 5, 7, 1] } })",
         {{1, letter('E')}, {5, letter('K')}, {12, letter('M')}},
         {"TRACE: Harddisk1 -> E:\n", "TRACE: Harddisk5 -> K:\n", "TRACE: Harddisk12 -> M:\n"}},
        {"a volume reached from two letters maps to the higher",
         R"({ "volumes": [ { "letter": "E", "type": "fixed", "disks": [3], "guid": "{aaaaaaaa-0000-4000-8000-000000000001}" },
                           { "letter": "P", "type": "fixed", "disks": [3], "guid": "{AAAAAAAA-0000-4000-8000-000000000001}" } ],
              "disks": [ { "number": 3, "busType": 7 } ] })",
         {{3, letter('P')}}, {"TRACE: Harddisk3 -> P:\n"}},
        {"a spanned volume and a cd-rom belong to no disk",
         R"({ "volumes": [ { "letter": "D", "type": "cdrom", "disks": [] }, { "letter": "S", "type": "fixed", "disks": [2, 3] } ],
              "disks": [ { "number": 2, "busType": 7 }, { "number": 3, "busType": 7 } ] })",
         {}, {}},
        {"links that cannot be read pair nothing",
         R"({ "volumes": [ { "letter": "F", "type": "fixed", "disks": [2] }, { "letter": "G", "type": "fixed", "disks": [3] },
                           { "letter": "H", "type": "fixed", "disks": [4] } ],
              "disks": [ { "number": 2, "busType": 7 }, { "number": 3, "busType": 7 }, { "number": 4, "busType": 7 } ],
              "ntNamespace": { "unreadableDiskLinks": [2], "unreadableVolumeLinks": ["G"] } })",
         {{4, letter('H')}}, {"TRACE: Harddisk4 -> H:\n"}},
        {"no disks", "{}", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(zmsim::loadMachineText(c.machine), "");
        DebugCapture capture;
        zmHarddiskMap map;
        EXPECT_EQ(map.Build(), static_cast<int>(c.expected.size()));
        EXPECT_EQ(pairs(map), c.expected);
        EXPECT_EQ(capture.take(), c.lines);
    }
}

TEST_F(HarddiskMap, OnlyHarddiskDirectoriesWithADigitCount)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* type;
        std::vector<int> disks;
    };
    // A name counts only when "Harddisk" is followed by digits alone and the object is a
    // directory. Leading zeros are dropped, so "Harddisk05" gives 5. 2147483647 is INT_MAX and is
    // accepted, while 2147483648 overflows int and adds nothing.
    const Case cases[] = {
        {L"Harddisk12", L"Directory", {12}},
        {L"Harddisk05", L"Directory", {5}},
        {L"HarddiskVolume1", L"Directory", {}},
        {L"HarddiskDmVolumes", L"Directory", {}},
        {L"Harddisk", L"Directory", {}},
        {L"Harddisk3", L"Device", {}},
        {L"Harddisk1234567890", L"Directory", {1234567890}},
        {L"Harddisk2147483647", L"Directory", {2147483647}},
        {L"Harddisk000000000007", L"Directory", {7}},
        {L"Harddisk2147483648", L"Directory", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        DiskLinks disks;
        // Only the numbers parsed from the names are compared here, not the links gathered under
        // them.
        AddHarddiskDirectory(L"\\Device", c.name, c.type, &disks);
        std::vector<int> numbers;
        for (const auto& [number, links] : disks)
            numbers.push_back(number);
        EXPECT_EQ(numbers, c.disks);
    }
}

TEST_F(HarddiskMap, FailedQueriesAddNoEmptyPath)
{
    ASSERT_EQ(zmsim::loadMachineText(R"({ "volumes": [ { "letter": "F", "type": "fixed", "disks": [2] } ],
                                          "disks": [ { "number": 2, "busType": 7 } ],
                                          "ntNamespace": { "unreadableDiskLinks": [2], "unreadableVolumeLinks": ["F"] } })"),
              "");
    // F's volume link cannot be read and Q has no volume, so neither call adds a path, not even an
    // empty one.
    VolumePaths volumes;
    AddVolumePath(letter('F'), L"Volume{5d1e0000-0000-4000-8000-000000000046}", &volumes);
    AddVolumePath(letter('Q'), L"Volume{00000000-0000-0000-0000-000000000000}", &volumes);
    EXPECT_TRUE(volumes.empty());
    std::vector<std::wstring> targets;
    // Disk 2's links are unreadable and Partition9 does not exist, so both calls leave targets
    // empty.
    CollectHarddiskLinks(L"\\Device\\Harddisk2", L"Partition1", L"SymbolicLink", &targets);
    CollectHarddiskLinks(L"\\Device\\Harddisk2", L"Partition9", L"SymbolicLink", &targets);
    EXPECT_TRUE(targets.empty());

    wchar_t target[256] = {};
    // The size is in bytes and leaves one wchar_t free, room for a terminator. An unreadable link
    // reports kNamespaceError.
    EXPECT_EQ(QuerySymbolicLink(L"\\Device\\Harddisk2\\Partition1", target, sizeof target - sizeof(wchar_t)),
              kNamespaceError);
    // A missing directory reports the same error; here the callback and data are null.
    EXPECT_EQ(EnumerateObjectDirectory(L"\\Device\\Harddisk9", nullptr, nullptr), kNamespaceError);
}

TEST_F(HarddiskMap, VolumeNamesLoseTheirPrefixAndTrailingBackslash)
{
    // C: is fixed with a well-formed GUID, Z: is remote and has no disk, and Y's volume name is
    // too long, so only C: reaches the callback.
    ASSERT_EQ(zmsim::loadMachineText(R"({ "volumes": [
        { "letter": "C", "type": "fixed", "disks": [0], "guid": "{00000000-0000-4000-8000-00000000000c}" },
        { "letter": "Z", "type": "remote", "disks": [] },
        { "letter": "Y", "type": "fixed", "disks": [0], "guid": "{this-guid-is-far-too-long-for-a-volume-name-of-63-characters}" } ],
        "disks": [ { "number": 0, "busType": 11 } ] })"),
              "");
    std::vector<std::pair<int, std::wstring>> seen;
    // The lambda captures nothing, so it converts to a plain function pointer, and the result
    // vector travels through the void* data argument.
    EnumerateVolumes(
        [](int index, const wchar_t* name, void* data) {
            static_cast<std::vector<std::pair<int, std::wstring>>*>(data)->emplace_back(index, name);
        },
        &seen);
    // The reported name keeps only "Volume{...}": the namespace prefix and the trailing backslash
    // are gone.
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::wstring>>{
                        {letter('C'), L"Volume{00000000-0000-4000-8000-00000000000c}"}}));
}

TEST_F(HarddiskMap, AFailedBindingReportsItsErrorAndKeepsTheEarlierOne)
{
    struct Case {
        const char* ntNamespace;
        int error;
    };
    // Each case makes LoadNtLib fail with its own Windows error code: the module is missing, or
    // one entry point is missing.
    const Case cases[] = {
        {R"({ "ntdllMissing": true })", ERROR_MOD_NOT_FOUND},
        {R"({ "missingEntryPoints": ["NtClose"] })", ERROR_PROC_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ntNamespace);
        ASSERT_EQ(zmsim::loadMachineText(std::string(R"({ "volumes": [ { "letter": "F", "type": "fixed", "disks": [2] } ],
                                                          "disks": [ { "number": 2, "busType": 7 } ], "ntNamespace": )") +
                                         c.ntNamespace + " }"),
                  "");
        EXPECT_EQ(LoadNtLib(), c.error);
        zmHarddiskMap map;
        // Build still finds the one pair, because the entry points bound in SetUp are kept when a
        // later binding fails.
        EXPECT_EQ(map.Build(), 1) << "the entry points bound before still answer";
    }
}

}  // namespace
