// The NT object namespace, the ntdll.dll entry points that read it, and the volume names of mount
// points, as a caller binds and calls them.
#include <zmplatform/simulation.h>
#include <zmplatform/windows.h>
#include <zmplatform/winternl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// Six volumes: C on disk 0, D a CD-ROM, E and G both on disk 3, S spanning disks 0 and 3, and Z
// remote. Disk 12 holds no volume. harddiskOrder sets the order of the Harddisk directories,
// partitionOrder lists G's partition link first, and unreadableVolumeLinks makes E's volume-name
// link refuse opening.
const char kMachine[] = R"({
  "volumes": [
    { "letter": "C", "type": "fixed", "disks": [0], "guid": "{00000000-0000-4000-8000-00000000000c}" },
    { "letter": "D", "type": "cdrom", "disks": [] },
    { "letter": "E", "type": "fixed", "disks": [3], "guid": "{00000000-0000-4000-8000-00000000000e}" },
    { "letter": "G", "type": "removable", "disks": [3], "guid": "{00000000-0000-4000-8000-000000000010}" },
    { "letter": "S", "type": "fixed", "disks": [0, 3] },
    { "letter": "Z", "type": "remote", "disks": [] }
  ],
  "disks": [ { "number": 0, "busType": 11 }, { "number": 3, "busType": 7 }, { "number": 12, "busType": 7 } ],
  "ntNamespace": { "harddiskOrder": [12, 3], "partitionOrder": ["G"], "unreadableVolumeLinks": ["E"] }
})";

// Binds the six entry points by name. The constructor releases its module reference before
// returning, so the fixture's TearDown sees no loaded modules while the bound pointers are still
// called afterwards.
struct Ntdll {
    PFN_RtlInitUnicodeString initString = nullptr;
    PFN_NtOpenDirectoryObject openDirectory = nullptr;
    PFN_NtQueryDirectoryObject queryDirectory = nullptr;
    PFN_NtOpenSymbolicLinkObject openLink = nullptr;
    PFN_NtQuerySymbolicLinkObject queryLink = nullptr;
    PFN_NtClose close = nullptr;

    Ntdll()
    {
        HMODULE module = LoadLibraryW(L"ntdll.dll");
        EXPECT_NE(module, nullptr);
        initString = reinterpret_cast<PFN_RtlInitUnicodeString>(GetProcAddress(module, "RtlInitUnicodeString"));
        openDirectory = reinterpret_cast<PFN_NtOpenDirectoryObject>(GetProcAddress(module, "NtOpenDirectoryObject"));
        queryDirectory = reinterpret_cast<PFN_NtQueryDirectoryObject>(GetProcAddress(module, "NtQueryDirectoryObject"));
        openLink = reinterpret_cast<PFN_NtOpenSymbolicLinkObject>(GetProcAddress(module, "NtOpenSymbolicLinkObject"));
        queryLink = reinterpret_cast<PFN_NtQuerySymbolicLinkObject>(GetProcAddress(module, "NtQuerySymbolicLinkObject"));
        close = reinterpret_cast<PFN_NtClose>(GetProcAddress(module, "NtClose"));
        EXPECT_TRUE(FreeLibrary(module));
    }

    // Directories are opened for DIRECTORY_QUERY | READ_CONTROL and links for SYMBOLIC_LINK_QUERY.
    // Passing flags 0 drops OBJ_CASE_INSENSITIVE so that names must match exactly.
    NTSTATUS open(bool directory, const wchar_t* path, HANDLE* handle, ULONG flags = OBJ_CASE_INSENSITIVE)
    {
        UNICODE_STRING name;
        initString(&name, path);
        OBJECT_ATTRIBUTES attributes;
        InitializeObjectAttributes(&attributes, &name, flags, nullptr, nullptr);
        return directory ? openDirectory(handle, DIRECTORY_QUERY | READ_CONTROL, &attributes)
                         : openLink(handle, SYMBOLIC_LINK_QUERY, &attributes);
    }

    /// (name, type) of every entry, one query per entry as the library reads them.
    std::vector<std::pair<std::wstring, std::wstring>> list(const wchar_t* path)
    {
        std::vector<std::pair<std::wstring, std::wstring>> out;
        HANDLE dir = nullptr;
        EXPECT_EQ(open(true, path, &dir), STATUS_SUCCESS) << "open directory";
        // The buffer holds one OBJECT_DIRECTORY_INFORMATION and its strings. ReturnSingleEntry
        // TRUE with RestartScan FALSE makes each call return the entry after context. The loop
        // ends at STATUS_NO_MORE_ENTRIES; any other ending status fails the check below.
        alignas(8) uint8_t buffer[1024];
        ULONG context = 0, returned = 0;
        NTSTATUS status;
        while ((status = queryDirectory(dir, buffer, sizeof buffer, TRUE, FALSE, &context, &returned)) == STATUS_SUCCESS) {
            const auto* e = reinterpret_cast<const OBJECT_DIRECTORY_INFORMATION*>(buffer);
            // UNICODE_STRING lengths are in bytes, hence the division to get a character count.
            out.emplace_back(std::wstring(e->Name.Buffer, e->Name.Length / sizeof(WCHAR)),
                             std::wstring(e->TypeName.Buffer, e->TypeName.Length / sizeof(WCHAR)));
        }
        EXPECT_EQ(status, STATUS_NO_MORE_ENTRIES);
        EXPECT_EQ(close(dir), STATUS_SUCCESS);
        return out;
    }

    // Sets *status to the first failing step. When the open fails it returns "(unopened)" so that
    // the cases can compare a target even then.
    std::wstring target(const wchar_t* path, NTSTATUS* status)
    {
        HANDLE link = nullptr;
        *status = open(false, path, &link);
        if (*status != STATUS_SUCCESS)
            return L"(unopened)";
        WCHAR buffer[256] = {};
        // MaximumLength is one WCHAR short of the zeroed buffer, so a terminator always fits after
        // the target.
        UNICODE_STRING result{0, static_cast<USHORT>(sizeof buffer - sizeof(WCHAR)), buffer};
        *status = queryLink(link, &result, nullptr);
        close(link);
        return std::wstring(buffer, result.Length / sizeof(WCHAR));
    }
};

// SetUp loads the machine before each test. TearDown requires every handle closed and every module
// freed, so each test must close what it opens.
class NtNamespace : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(zmsim::loadMachineText(kMachine, "nt.json"), ""); }
    void TearDown() override
    {
        EXPECT_EQ(zmsim::openHandleCount(), 0u);
        EXPECT_EQ(zmsim::loadedModuleCount(), 0);
    }
};

using Entries = std::vector<std::pair<std::wstring, std::wstring>>;

// The volume devices come first in volume order: C is HarddiskVolume1, D is CdRom0, E is
// HarddiskVolume2, G is HarddiskVolume3 and S is HarddiskVolume4. Remote Z gets no device. The
// Harddisk directories follow in harddiskOrder, with unlisted disk 0 last.
TEST_F(NtNamespace, DirectoriesListInTheOrderTheMachineGives)
{
    Ntdll nt;
    EXPECT_EQ(nt.list(L"\\Device"), (Entries{{L"HarddiskVolume1", L"Device"},
                                              {L"CdRom0", L"Device"},
                                              {L"HarddiskVolume2", L"Device"},
                                              {L"HarddiskVolume3", L"Device"},
                                              {L"HarddiskVolume4", L"Device"},
                                              {L"HarddiskDmVolumes", L"Directory"},
                                              {L"Harddisk12", L"Directory"},
                                              {L"Harddisk3", L"Directory"},
                                              {L"Harddisk0", L"Directory"}}));
    // Partition0 links to the raw disk device DR3. Partition2 (G) lists before Partition1 (E)
    // because partitionOrder names G.
    EXPECT_EQ(nt.list(L"\\Device\\Harddisk3"), (Entries{{L"Partition0", L"SymbolicLink"},
                                                         {L"DR3", L"Device"},
                                                         {L"Partition2", L"SymbolicLink"},
                                                         {L"Partition1", L"SymbolicLink"}}));
    EXPECT_EQ(nt.list(L"\\Device\\HarddiskDmVolumes"), Entries{});
}

TEST_F(NtNamespace, LinksLeadFromPartitionsAndVolumeNamesToTheSameDevice)
{
    Ntdll nt;
    struct Case {
        const wchar_t* link;
        NTSTATUS status;
        std::wstring target;
    };
    // The upper-case "VOLUME" name succeeds because open uses OBJ_CASE_INSENSITIVE. E's volume
    // link is denied per unreadableVolumeLinks. Disk 0 has only C's partition, so Partition2 is
    // absent there. Opening a directory as a link gives a type mismatch.
    const Case cases[] = {
        {L"\\Device\\Harddisk3\\Partition0", STATUS_SUCCESS, L"\\Device\\Harddisk3\\DR3"},
        {L"\\Device\\Harddisk3\\Partition1", STATUS_SUCCESS, L"\\Device\\HarddiskVolume2"},
        {L"\\Device\\Harddisk3\\Partition2", STATUS_SUCCESS, L"\\Device\\HarddiskVolume3"},
        {L"\\Device\\Harddisk0\\Partition1", STATUS_SUCCESS, L"\\Device\\HarddiskVolume1"},
        {L"\\??\\Volume{00000000-0000-4000-8000-00000000000c}", STATUS_SUCCESS, L"\\Device\\HarddiskVolume1"},
        {L"\\??\\VOLUME{00000000-0000-4000-8000-000000000010}", STATUS_SUCCESS, L"\\Device\\HarddiskVolume3"},
        {L"\\??\\Volume{00000000-0000-4000-8000-00000000000e}", STATUS_ACCESS_DENIED, L"(unopened)"},
        {L"\\Device\\Harddisk0\\Partition2", STATUS_OBJECT_NAME_NOT_FOUND, L"(unopened)"},
        {L"\\Device\\Harddisk3", STATUS_OBJECT_TYPE_MISMATCH, L"(unopened)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.link)));
        NTSTATUS status = 0;
        EXPECT_EQ(nt.target(c.link, &status), c.target);
        EXPECT_EQ(status, c.status);
    }
}

TEST_F(NtNamespace, CaseMattersOnlyWithoutTheCaseInsensitiveFlag)
{
    Ntdll nt;
    HANDLE h = nullptr;
    // With the default flag the lower-case path finds Harddisk3; with flags 0 only the exact
    // spelling does.
    EXPECT_EQ(nt.open(true, L"\\device\\harddisk3", &h), STATUS_SUCCESS);
    nt.close(h);
    EXPECT_EQ(nt.open(true, L"\\device\\harddisk3", &h, 0), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(nt.open(true, L"\\Device\\Harddisk3", &h, 0), STATUS_SUCCESS);
    nt.close(h);
}

TEST_F(NtNamespace, QueriesRespectTheCallersBuffer)
{
    Ntdll nt;
    HANDLE dir = nullptr;
    ASSERT_EQ(nt.open(true, L"\\Device", &dir), STATUS_SUCCESS);
    alignas(8) uint8_t small[64];
    ULONG context = 0, returned = 0;
    // 64 bytes cannot hold an entry. returned reports the size needed, and context stays 0, so a
    // retry with a larger buffer starts again at the first entry.
    EXPECT_EQ(nt.queryDirectory(dir, small, sizeof small, TRUE, FALSE, &context, &returned), STATUS_BUFFER_TOO_SMALL);
    EXPECT_GT(returned, sizeof small);
    EXPECT_EQ(context, 0u);
    nt.close(dir);

    HANDLE link = nullptr;
    ASSERT_EQ(nt.open(false, L"\\Device\\Harddisk3\\Partition0", &link), STATUS_SUCCESS);
    WCHAR buffer[8];
    std::wmemset(buffer, L'#', 8);
    // MaximumLength is 16 bytes, room for 8 WCHARs. The target "\\Device\\Harddisk3\\DR3" has 21
    // characters and needs (21 + 1) * 2 = 44 bytes. The '#' fill shows that nothing was written on
    // failure.
    UNICODE_STRING result{0, static_cast<USHORT>(sizeof buffer), buffer};
    ULONG needed = 0;
    EXPECT_EQ(nt.queryLink(link, &result, &needed), STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(needed, (std::wcslen(L"\\Device\\Harddisk3\\DR3") + 1) * sizeof(WCHAR));
    EXPECT_EQ(buffer[0], L'#');
    nt.close(link);
    // The handle is already closed, so a second close reports it invalid.
    EXPECT_EQ(nt.close(link), STATUS_INVALID_HANDLE);
}

TEST_F(NtNamespace, TheMachineCanMakeTheBindingFail)
{
    struct Case {
        const char* ntNamespace;
        bool loads;
        const char* missing;
    };
    // The three cases cover a missing module, one absent entry point, and an ntNamespace that
    // changes nothing.
    const Case cases[] = {
        {R"({ "ntdllMissing": true })", false, nullptr},
        {R"({ "missingEntryPoints": ["NtQuerySymbolicLinkObject"] })", true, "NtQuerySymbolicLinkObject"},
        {R"({})", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ntNamespace);
        // The machine holds only ntNamespace. The module name is given in upper case to show that
        // loading ignores case.
        ASSERT_EQ(zmsim::loadMachineText(std::string(R"({ "ntNamespace": )") + c.ntNamespace + "}"), "");
        HMODULE module = LoadLibraryW(L"NTDLL.DLL");
        if (!c.loads) {
            EXPECT_EQ(module, nullptr);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
            continue;
        }
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(zmsim::loadedModuleCount(), 1);
        for (const char* name : {"RtlInitUnicodeString", "NtOpenDirectoryObject", "NtQueryDirectoryObject",
                                 "NtOpenSymbolicLinkObject", "NtQuerySymbolicLinkObject", "NtClose"}) {
            const bool missing = c.missing && std::strcmp(name, c.missing) == 0;
            EXPECT_EQ(GetProcAddress(module, name) == nullptr, missing) << name;
        }
        // A name outside the six bound entry points is not offered, and its failure sets
        // ERROR_PROC_NOT_FOUND.
        EXPECT_EQ(GetProcAddress(module, "NtCreateFile"), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
        EXPECT_TRUE(FreeLibrary(module));
        // The load count checked above is 1, so the second release must fail.
        EXPECT_FALSE(FreeLibrary(module)) << "one reference, released once";
    }
    // kernel32.dll is not a module the machine offers.
    EXPECT_EQ(LoadLibraryW(L"kernel32.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(NtNamespace, VolumeNamesOfMountPoints)
{
    struct Case {
        const wchar_t* root;
        DWORD length;
        bool ok;
        std::wstring name;
    };
    // D was given no guid in the machine but still has a volume name. On every failure the
    // caller's zeroed buffer stays empty. "C:" lacks the trailing backslash, Z is remote, and Q is
    // not described.
    const Case cases[] = {
        {L"C:\\", 64, true, L"\\\\?\\Volume{00000000-0000-4000-8000-00000000000c}\\"},
        {L"g:\\", 64, true, L"\\\\?\\Volume{00000000-0000-4000-8000-000000000010}\\"},
        {L"D:\\", 64, true, L"\\\\?\\Volume{5d1e0000-0000-4000-8000-000000000044}\\"},
        {L"C:\\", 49, false, L""},  // 49 characters need 50
        {L"C:", 64, false, L""},
        {L"Z:\\", 64, false, L""},
        {L"Q:\\", 64, false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.root)) + " " + std::to_string(c.length));
        WCHAR name[64] = {};
        EXPECT_EQ(GetVolumeNameForVolumeMountPointW(c.root, name, c.length) != FALSE, c.ok);
        EXPECT_EQ(std::wstring(name), c.name);
    }
}

}  // namespace
