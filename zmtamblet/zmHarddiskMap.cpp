#include "zmHarddiskMap.h"

#include "zmTambletDebug.h"

#include <zmplatform/windows.h>
#include <zmplatform/winternl.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace tamblet {

namespace {

// Bound once by LoadNtLib and kept for the life of the library.
PFN_RtlInitUnicodeString pRtlInitUnicodeString = nullptr;
PFN_NtOpenDirectoryObject pNtOpenDirectoryObject = nullptr;
PFN_NtQueryDirectoryObject pNtQueryDirectoryObject = nullptr;
PFN_NtOpenSymbolicLinkObject pNtOpenSymbolicLinkObject = nullptr;
PFN_NtQuerySymbolicLinkObject pNtQuerySymbolicLinkObject = nullptr;
PFN_NtClose pNtClose = nullptr;

constexpr ACCESS_MASK kDirectoryAccess = DIRECTORY_QUERY | READ_CONTROL;  // 0x20001
// The query is given 4 bytes fewer than the buffer holds, and calloc zeroes the whole buffer.
constexpr size_t kQueryBufferBytes = 1028;
constexpr ULONG kQueryBytes = 1024;
// Limit for the path "\Device\HarddiskN": the 16 characters of "\Device\Harddisk" leave 14 for the
// rest of the entry name.
constexpr size_t kEntryPathChars = 30;
constexpr size_t kVolumeNameChars = 64;  // at most 63 characters and the terminator
constexpr size_t kLinkTargetChars = 256;

// Each wrapper checks only the four pointers it actually calls.
bool directoryCallsBound()
{
    return pRtlInitUnicodeString && pNtOpenDirectoryObject && pNtQueryDirectoryObject && pNtClose;
}

bool linkCallsBound()
{
    return pRtlInitUnicodeString && pNtOpenSymbolicLinkObject && pNtQuerySymbolicLinkObject && pNtClose;
}

// Length counts bytes, not characters, and the buffer need not be terminated: a Length of 16 gives
// 8 characters.
std::wstring text(const UNICODE_STRING& s)
{
    return s.Buffer ? std::wstring(s.Buffer, s.Length / sizeof(WCHAR)) : std::wstring();
}

/// Looks one entry point up; false (with the platform's error code) when it is missing.
template <class Pointer>
bool bind(HMODULE module, const char* name, Pointer& out, DWORD& error)
{
    FARPROC address = GetProcAddress(module, name);
    if (!address) {
        error = GetLastError();
        return false;
    }
    out = reinterpret_cast<Pointer>(address);
    return true;
}

/// The link target of a link path, "" when the link cannot be read.
std::wstring linkTarget(const std::wstring& link)
{
    wchar_t target[kLinkTargetChars] = {};
    // The last character is never written, so the target stays terminated.
    if (QuerySymbolicLink(link.c_str(), target, sizeof target - sizeof(wchar_t)) != 0)
        return std::wstring();
    return target;
}

}  // namespace

int LoadNtLib()
{
    HMODULE module = LoadLibraryW(L"ntdll.dll");
    if (!module) {
        const DWORD error = GetLastError();
        // A failure that reports no error code is still returned as nonzero, so 0 always means
        // success.
        return error ? static_cast<int>(error) : ERROR_MOD_NOT_FOUND;
    }
    // All six or none: a half-bound set would leave the namespace calls pointing at nothing.
    PFN_RtlInitUnicodeString initString = nullptr;
    PFN_NtOpenDirectoryObject openDirectory = nullptr;
    PFN_NtQueryDirectoryObject queryDirectory = nullptr;
    PFN_NtOpenSymbolicLinkObject openLink = nullptr;
    PFN_NtQuerySymbolicLinkObject queryLink = nullptr;
    PFN_NtClose close = nullptr;
    DWORD error = 0;
    // The && chain stops at the first missing name and leaves its error code; the globals are
    // assigned only once all six are found.
    const bool all = bind(module, "RtlInitUnicodeString", initString, error) &&
                     bind(module, "NtOpenDirectoryObject", openDirectory, error) &&
                     bind(module, "NtQueryDirectoryObject", queryDirectory, error) &&
                     bind(module, "NtOpenSymbolicLinkObject", openLink, error) &&
                     bind(module, "NtQuerySymbolicLinkObject", queryLink, error) &&
                     bind(module, "NtClose", close, error);
    FreeLibrary(module);
    if (!all)
        return error ? static_cast<int>(error) : ERROR_PROC_NOT_FOUND;
    pRtlInitUnicodeString = initString;
    pNtOpenDirectoryObject = openDirectory;
    pNtQueryDirectoryObject = queryDirectory;
    pNtOpenSymbolicLinkObject = openLink;
    pNtQuerySymbolicLinkObject = queryLink;
    pNtClose = close;
    return 0;
}

int EnumerateObjectDirectory(const wchar_t* directory, DirectoryCallback callback, void* userData)
{
    if (!directoryCallsBound() || !directory)
        return kNamespaceError;
    UNICODE_STRING name;
    pRtlInitUnicodeString(&name, directory);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    HANDLE handle = nullptr;
    if (!NT_SUCCESS(pNtOpenDirectoryObject(&handle, kDirectoryAccess, &attributes)))
        return kNamespaceError;

    // If the allocation fails, the directory is still closed and 0 returned, with no callbacks.
    std::unique_ptr<void, decltype(&std::free)> buffer(std::calloc(1, kQueryBufferBytes), &std::free);
    if (buffer) {
        ULONG context = 0;
        ULONG returned = 0;
        const auto* entry = static_cast<const OBJECT_DIRECTORY_INFORMATION*>(buffer.get());
        // Asks for one entry per call (ReturnSingleEntry TRUE, RestartScan FALSE), with `context`
        // carrying the position. Any status other than STATUS_SUCCESS, including the end of the
        // listing, ends the walk.
        while (pNtQueryDirectoryObject(handle, buffer.get(), kQueryBytes, TRUE, FALSE, &context, &returned) ==
               STATUS_SUCCESS) {
            // Copied into strings so the callback gets terminated text; the entry's names are
            // counted, not terminated.
            const std::wstring entryName = text(entry->Name);
            const std::wstring typeName = text(entry->TypeName);
            if (callback)
                callback(directory, entryName.c_str(), typeName.c_str(), userData);
        }
    }
    pNtClose(handle);
    return 0;
}

int QuerySymbolicLink(const wchar_t* link, wchar_t* target, size_t sizeBytes)
{
    if (!linkCallsBound() || !link || !target)
        return kNamespaceError;
    UNICODE_STRING name;
    pRtlInitUnicodeString(&name, link);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    HANDLE handle = nullptr;
    if (!NT_SUCCESS(pNtOpenSymbolicLinkObject(&handle, SYMBOLIC_LINK_QUERY, &attributes)))
        return kNamespaceError;
    UNICODE_STRING result;
    result.Buffer = target;
    result.Length = 0;
    // MaximumLength is a 16-bit byte count, so larger sizes are capped: 70000 becomes 65535. The
    // target is not terminated here; callers keep a spare character, as linkTarget does.
    result.MaximumLength = static_cast<USHORT>(sizeBytes > 0xFFFF ? 0xFFFF : sizeBytes);
    const NTSTATUS status = pNtQuerySymbolicLinkObject(handle, &result, nullptr);
    // Closed before the status is checked, on success and failure alike.
    pNtClose(handle);
    return NT_SUCCESS(status) ? 0 : kNamespaceError;
}

void EnumerateVolumes(VolumeCallback callback, void* userData)
{
    // Indexes 0–25 stand for letters A–Z; a letter without a volume name is skipped.
    for (int index = 0; index < 26; ++index) {
        const wchar_t root[] = {static_cast<wchar_t>(L'A' + index), L':', L'\\', L'\0'};
        wchar_t volumeName[kVolumeNameChars] = {};
        if (!GetVolumeNameForVolumeMountPointW(root, volumeName, kVolumeNameChars))
            continue;
        // "\\?\Volume{...}\" -> "Volume{...}"
        std::wstring name(volumeName);
        if (name.size() <= 5)
            continue;
        // "\\?\Volume{x}\" has 14 characters. Dropping the 4-character prefix and the trailing
        // backslash gives substr(4, 9) = "Volume{x}", which is then cut to at most 63 characters.
        // Names of 5 or fewer characters were skipped above.
        name = name.substr(4, name.size() - 5).substr(0, kVolumeNameChars - 1);
        if (callback)
            callback(index, name.c_str(), userData);
    }
}

void AddVolumePath(int driveIndex, const wchar_t* volumeName, void* volumePaths)
{
    const std::wstring path = linkTarget(std::wstring(L"\\??\\") + volumeName);
    // A volume whose link cannot be read has no path; "" would pair it with any other unread link.
    if (path.empty())
        return;
    (*static_cast<VolumePaths*>(volumePaths))[path] = driveIndex;  // the highest letter stays
}

void AddHarddiskDirectory(const wchar_t* directory, const wchar_t* name, const wchar_t* typeName, void* diskLinks)
{
    const std::wstring entry(name);
    // Accepts only directories named "Harddisk" followed by a digit, so "HarddiskVolume1", with
    // 'V' at position 8, is skipped.
    if (std::wstring(typeName) != L"Directory" || entry.compare(0, 8, L"Harddisk") != 0 || entry.size() < 9 ||
        entry[8] < L'0' || entry[8] > L'9')
        return;
    const std::wstring path = (std::wstring(directory) + L"\\" + entry).substr(0, kEntryPathChars);
    std::vector<std::wstring> links;
    // The return value is ignored: a disk directory that cannot be opened still enters the map,
    // with no links.
    EnumerateObjectDirectory(path.c_str(), &CollectHarddiskLinks, &links);

    // "Harddisk%d": the digits that follow; a number too large for an int names no disk.
    int number = 0;
    // Reads only the leading digits, so "Harddisk12x" gives 12. The guard rejects any step past
    // INT_MAX: with number 214748364 and digit 8, (2147483647 - 8) / 10 = 214748363 is smaller, so
    // it returns; with digit 7 the result 2147483647 still fits.
    for (size_t i = 8; i < entry.size() && entry[i] >= L'0' && entry[i] <= L'9'; ++i) {
        const int digit = entry[i] - L'0';
        if (number > (INT_MAX - digit) / 10)
            return;
        number = number * 10 + digit;
    }
    static_cast<DiskLinks*>(diskLinks)->emplace(number, std::move(links));  // a number seen before keeps its list
}

void CollectHarddiskLinks(const wchar_t* directory, const wchar_t* name, const wchar_t* typeName, void* targets)
{
    // Only symbolic links count, and a link whose target cannot be read adds nothing.
    if (std::wstring(typeName) != L"SymbolicLink")
        return;
    const std::wstring target = linkTarget(std::wstring(directory) + L"\\" + name);
    if (!target.empty())
        static_cast<std::vector<std::wstring>*>(targets)->push_back(target);
}

}  // namespace tamblet

int zmHarddiskMap::Build()
{
    using namespace tamblet;
    // Cleared first so a rebuild never keeps pairs from a previous build.
    map_.clear();
    VolumePaths volumes;
    EnumerateVolumes(&AddVolumePath, &volumes);
    DiskLinks disks;
    EnumerateObjectDirectory(L"\\Device", &AddHarddiskDirectory, &disks);
    // Disks come in ascending number and their targets in directory order. Once a disk has a
    // letter, map_.count skips its later matching targets.
    for (const auto& [disk, targets] : disks) {
        for (const std::wstring& target : targets) {
            const auto volume = volumes.find(target);
            if (volume == volumes.end() || map_.count(disk))
                continue;
            map_[disk] = volume->second;
            TraceLine(L"TRACE: Harddisk%d -> %c:\n", disk, 'A' + volume->second);
        }
    }
    // A disk with no target matching any volume path is not counted.
    return static_cast<int>(map_.size());
}
