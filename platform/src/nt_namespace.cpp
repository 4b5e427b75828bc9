// The NT object namespace of the simulated machine (\Device, \Device\HarddiskN, \??\Volume{...}),
// the ntdll.dll entry points that read it, the module loader that hands them out, and the volume
// names of mount points.
#include "handles.h"
#include "mounts.h"
#include "state.h"

#include <zmplatform/ascii.h>
#include <zmplatform/simulation.h>
#include <zmplatform/windows.h>
#include <zmplatform/winternl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <vector>

namespace zmsim {

/// An open namespace object: a directory with a snapshot of its entries, or a link with its target.
struct NtObject {
    // Directories are opened by NtOpenDirectoryObject and links by NtOpenSymbolicLinkObject; a
    // handle of one type is refused by the other's query.
    enum class Type { Directory, Link };
    Type type = Type::Directory;
    // The access asked for at open; the queries refuse a handle lacking DIRECTORY_QUERY or
    // SYMBOLIC_LINK_QUERY.
    ACCESS_MASK access = 0;
    // Copied at open, so a handle keeps listing what the namespace held then, whatever changes
    // afterwards.
    std::vector<std::pair<std::wstring, std::wstring>> entries;  // name, type name
    std::wstring target;
};

}  // namespace zmsim

namespace {

using zmsim::Machine;
using zmsim::NtObject;
using zmsim::Volume;
using zmsim::VolumeType;

// Each byte is widened by value, which keeps its meaning only for ASCII text such as the GUIDs.
std::wstring widenAscii(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// ASCII letters only, enough for comparing object paths and module names without regard to case.
std::wstring upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = zmplatform::asciiUpper(c);
    return text;
}

bool contains(const std::vector<char>& list, char letter)
{
    return std::find(list.begin(), list.end(), letter) != list.end();
}

bool contains(const std::vector<uint32_t>& list, uint32_t number)
{
    return std::find(list.begin(), list.end(), number) != list.end();
}

bool hasVolumeName(const Volume& volume)
{
    return volume.type != VolumeType::Remote;
}

/// The namespace as the machine description makes it, rebuilt on each open.
struct Namespace {
    struct Link {
        // The full object path the link resolves to.
        std::wstring target;
        // False makes opening the link fail with STATUS_ACCESS_DENIED.
        bool readable = true;
    };
    // Entry lists keep insertion order, which is the order a directory query returns them in.
    std::map<std::wstring, std::vector<std::pair<std::wstring, std::wstring>>> directories;  // by path
    std::map<std::wstring, Link> links;                                                      // by path
};

}  // namespace

namespace zmsim {

VolumeDevices volumeDevices(const Machine& m)
{
    // One device object per volume GUID; letters that share a GUID reach the same volume.
    VolumeDevices devices;
    // GUIDs are lowercased before lookup, so the same GUID written in two cases still names one
    // device.
    std::map<std::string, std::wstring> deviceOfGuid;
    // CdRom, Ramdisk and Floppy count from 0 and HarddiskVolume from 1: C fixed, D CD-ROM, E fixed
    // give HarddiskVolume1, CdRom0, HarddiskVolume2. Volumes are walked in letter order, and the
    // first letter with a GUID decides its device's name.
    int harddiskVolumes = 0, cdRoms = 0, ramDisks = 0, floppies = 0;
    for (const auto& [letter, volume] : m.volumes) {
        if (!hasVolumeName(volume))
            continue;
        std::string guid = volume.guid;
        std::transform(guid.begin(), guid.end(), guid.begin(), zmplatform::asciiLower<char>);
        auto known = deviceOfGuid.find(guid);
        if (known == deviceOfGuid.end()) {
            std::wstring name;
            if (volume.type == VolumeType::CdRom)
                name = L"CdRom" + std::to_wstring(cdRoms++);
            else if (volume.type == VolumeType::RamDisk)
                name = L"Ramdisk" + std::to_wstring(ramDisks++);
            else if (volume.floppy)
                name = L"Floppy" + std::to_wstring(floppies++);
            else
                name = L"HarddiskVolume" + std::to_wstring(++harddiskVolumes);
            devices.names.push_back(name);
            known = deviceOfGuid.emplace(guid, L"\\Device\\" + name).first;
        }
        devices.ofLetter[letter] = known->second;
    }
    return devices;
}

}  // namespace zmsim

namespace {

// Built afresh from the current machine for each open, so opens always see the description as it
// is now.
Namespace buildNamespace(const Machine& m)
{
    Namespace ns;
    const auto& nt = m.ntNamespace;

    const zmsim::VolumeDevices volumes = zmsim::volumeDevices(m);
    const std::vector<std::wstring>& deviceEntries = volumes.names;
    for (const auto& [letter, device] : volumes.ofLetter) {
        // The link is keyed by the GUID as written, and its readability is taken from the letter.
        ns.links[L"\\??\\Volume" + widenAscii(m.volumes.at(letter).guid)] = {
            device, !contains(nt.unreadableVolumeLinks, letter)};
    }

    // \Device: the volume devices, the dynamic-volume directory, then one directory per disk.
    auto& device = ns.directories[L"\\Device"];
    for (const std::wstring& name : deviceEntries)
        device.emplace_back(name, L"Device");
    device.emplace_back(L"HarddiskDmVolumes", L"Directory");
    // The directory exists with no entries, so it can be opened and lists nothing.
    ns.directories[L"\\Device\\HarddiskDmVolumes"];
    // Disks named in harddiskOrder come first in that order, then the remaining disks in ascending
    // number.
    std::vector<uint32_t> diskOrder = nt.harddiskOrder;
    for (const auto& [number, disk] : m.disks) {
        if (!contains(diskOrder, number))
            diskOrder.push_back(number);
    }

    for (uint32_t number : diskOrder) {
        const std::wstring n = std::to_wstring(number);
        const std::wstring dir = L"\\Device\\Harddisk" + n;
        device.emplace_back(L"Harddisk" + n, L"Directory");
        const bool readable = !contains(nt.unreadableDiskLinks, number);
        auto& entries = ns.directories[dir];
        // Partition0 is listed before DR<n> and resolves to that device.
        entries.emplace_back(L"Partition0", L"SymbolicLink");
        ns.links[dir + L"\\Partition0"] = {dir + L"\\DR" + n, readable};
        entries.emplace_back(L"DR" + n, L"Device");

        // Partitions count from 1 in drive-letter order, as the device-number request reports them.
        std::vector<std::pair<char, int>> partitions;
        for (const auto& [letter, volume] : m.volumes) {
            // Only volumes on this one disk alone, and only fixed or removable ones, become
            // partitions; spanned volumes, CD-ROMs, RAM disks and remote volumes do not.
            const bool onThisDisk = volume.disks.size() == 1 && volume.disks.front() == number;
            if (onThisDisk && (volume.type == VolumeType::Fixed || volume.type == VolumeType::Removable))
                partitions.emplace_back(letter, static_cast<int>(partitions.size()) + 1);
        }
        std::stable_sort(partitions.begin(), partitions.end(), [&](const auto& a, const auto& b) {
            auto rank = [&](char letter) {
                auto it = std::find(nt.partitionOrder.begin(), nt.partitionOrder.end(), letter);
                // A letter missing from the list ranks at its size, and stable_sort keeps such
                // letters in letter order.
                return it - nt.partitionOrder.begin();  // unlisted letters rank last, in their order
            };
            return rank(a.first) < rank(b.first);
        });
        for (const auto& [letter, partition] : partitions) {
            const std::wstring name = L"Partition" + std::to_wstring(partition);
            entries.emplace_back(name, L"SymbolicLink");
            // A partition link resolves to the same device as the volume link, but its readability
            // follows the disk's unreadable-links setting.
            ns.links[dir + L"\\" + name] = {volumes.ofLetter.at(letter), readable};
        }
    }
    return ns;
}

/// The object name of a request as text; false when the attributes cannot be read.
bool objectName(POBJECT_ATTRIBUTES attributes, std::wstring& name, bool& caseInsensitive)
{
    // Names relative to a root directory handle are refused; only absolute names are accepted.
    if (!attributes || !attributes->ObjectName || attributes->RootDirectory)
        return false;
    const UNICODE_STRING& s = *attributes->ObjectName;
    // Length is in bytes and must be whole characters; an empty name may have a null buffer.
    if (s.Length % sizeof(WCHAR) != 0 || (s.Length && !s.Buffer))
        return false;
    // Exactly Length bytes are taken, so no terminator is needed or read.
    name.assign(s.Buffer, s.Buffer + s.Length / sizeof(WCHAR));
    caseInsensitive = (attributes->Attributes & OBJ_CASE_INSENSITIVE) != 0;
    return true;
}

/// Looks an object up by its path: as spelled, or ignoring case when the request asks for that.
template <class Map>
typename Map::const_iterator findObject(const Map& objects, const std::wstring& name, bool caseInsensitive)
{
    // Without the case flag a name must match exactly; with it, every entry is compared after
    // ASCII upper-casing.
    if (!caseInsensitive)
        return objects.find(name);
    const std::wstring wanted = upper(name);
    return std::find_if(objects.begin(), objects.end(), [&](const auto& item) { return upper(item.first) == wanted; });
}

NTSTATUS openObject(PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, NtObject::Type type)
{
    std::wstring name;
    bool caseInsensitive = false;
    if (!handle || !objectName(attributes, name, caseInsensitive))
        return STATUS_INVALID_PARAMETER;
    // An empty name or one without a leading backslash is invalid rather than not found.
    if (name.empty() || name[0] != L'\\')
        return STATUS_OBJECT_NAME_INVALID;
    const auto machine = zmsim::currentMachine();
    const Namespace ns = buildNamespace(*machine);
    auto object = std::make_shared<NtObject>();
    object->type = type;
    object->access = access;

    const auto directory = findObject(ns.directories, name, caseInsensitive);
    const auto link = findObject(ns.links, name, caseInsensitive);
    // A name known only as the other kind of object gives STATUS_OBJECT_TYPE_MISMATCH, not "not
    // found".
    if (directory == ns.directories.end() && link == ns.links.end())
        return STATUS_OBJECT_NAME_NOT_FOUND;
    if (type == NtObject::Type::Directory) {
        if (directory == ns.directories.end())
            return STATUS_OBJECT_TYPE_MISMATCH;
        object->entries = directory->second;
    } else {
        if (link == ns.links.end())
            return STATUS_OBJECT_TYPE_MISMATCH;
        // An unreadable link is refused at open, so a query never meets one.
        if (!link->second.readable)
            return STATUS_ACCESS_DENIED;
        object->target = link->second.target;
    }
    auto h = std::make_unique<zmsim::Handle>();
    h->kind = zmsim::Handle::Kind::NtObject;
    h->ntObject = std::move(object);
    *handle = zmsim::registerHandle(std::move(h));
    return STATUS_SUCCESS;
}

// Null for an unknown handle, another kind of handle or the other object type; every caller
// reports that as STATUS_INVALID_HANDLE.
NtObject* lookupObject(HANDLE handle, NtObject::Type type)
{
    zmsim::Handle* h = zmsim::lookupHandle(handle);
    if (!h || h->kind != zmsim::Handle::Kind::NtObject || !h->ntObject || h->ntObject->type != type)
        return nullptr;
    return h->ntObject.get();
}

// The six entry points. They are not exported by name: LoadLibraryW and GetProcAddress hand them out.

void SimRtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source)
{
    // With no destination nothing is written; a null source gives zero lengths and a null buffer.
    if (!destination)
        return;
    // 32766 characters, so MaximumLength, terminator included, is at most 65534 and fits the
    // USHORT.
    const size_t maxCharacters = 0xFFFF / sizeof(WCHAR) - 1;
    const size_t characters = source ? std::min(std::wcslen(source), maxCharacters) : 0;
    destination->Length = static_cast<USHORT>(characters * sizeof(WCHAR));
    destination->MaximumLength = source ? static_cast<USHORT>((characters + 1) * sizeof(WCHAR)) : 0;
    // The string points at the caller's text, so that text must outlive it.
    destination->Buffer = const_cast<PWSTR>(source);
}

NTSTATUS SimNtOpenDirectoryObject(PHANDLE directory, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes)
{
    return openObject(directory, access, attributes, NtObject::Type::Directory);
}

NTSTATUS SimNtQueryDirectoryObject(HANDLE directory, PVOID buffer, ULONG length, BOOLEAN returnSingleEntry,
                                   BOOLEAN restartScan, PULONG context, PULONG returnLength)
{
    NtObject* object = lookupObject(directory, NtObject::Type::Directory);
    if (!object)
        return STATUS_INVALID_HANDLE;
    if (!(object->access & DIRECTORY_QUERY))
        return STATUS_ACCESS_DENIED;
    if (!context || (length && !buffer))
        return STATUS_INVALID_PARAMETER;
    // The context holds the index of the next entry to return; restartScan starts again at 0
    // whatever it holds.
    size_t next = restartScan ? 0 : *context;
    if (next >= object->entries.size())
        return STATUS_NO_MORE_ENTRIES;

    // The records come first, ended by a zeroed one; the strings they point to follow them.
    auto bytesFor = [](const std::wstring& text) { return (text.size() + 1) * sizeof(WCHAR); };
    size_t count = 0, stringBytes = 0;
    for (size_t i = next; i < object->entries.size(); ++i) {
        const size_t more = bytesFor(object->entries[i].first) + bytesFor(object->entries[i].second);
        // count + 2 records means the records already taken, this entry's record and the zeroed
        // end record. For "Harddisk0" and "Directory" the strings take (9+1)*2 + (9+1)*2 = 40
        // bytes, so a first entry needs two records plus 40 bytes.
        const size_t needed = (count + 2) * sizeof(OBJECT_DIRECTORY_INFORMATION) + stringBytes + more;
        if (needed > length) {
            // Only when not even the first entry fits is the call failed and the needed size
            // reported; otherwise the entries that fit are returned.
            if (count == 0) {
                if (returnLength)
                    *returnLength = static_cast<ULONG>(needed);
                return STATUS_BUFFER_TOO_SMALL;
            }
            break;
        }
        ++count;
        stringBytes += more;
        if (returnSingleEntry)
            break;
    }
    auto* records = static_cast<OBJECT_DIRECTORY_INFORMATION*>(buffer);
    // The strings start right after the records and the end record.
    auto* strings = reinterpret_cast<WCHAR*>(records + count + 1);
    auto put = [&strings](UNICODE_STRING& s, const std::wstring& text) {
        std::wmemcpy(strings, text.c_str(), text.size() + 1);
        s.Buffer = strings;
        s.Length = static_cast<USHORT>(text.size() * sizeof(WCHAR));
        s.MaximumLength = static_cast<USHORT>(s.Length + sizeof(WCHAR));
        strings += text.size() + 1;
    };
    for (size_t k = 0; k < count; ++k) {
        put(records[k].Name, object->entries[next + k].first);
        put(records[k].TypeName, object->entries[next + k].second);
    }
    std::memset(&records[count], 0, sizeof(OBJECT_DIRECTORY_INFORMATION));
    next += count;
    *context = static_cast<ULONG>(next);
    if (returnLength)
        *returnLength = static_cast<ULONG>((count + 1) * sizeof(OBJECT_DIRECTORY_INFORMATION) + stringBytes);
    // A single-entry call reports success even when more remain; a caller reading to the end stops
    // at STATUS_NO_MORE_ENTRIES.
    return !returnSingleEntry && next < object->entries.size() ? STATUS_MORE_ENTRIES : STATUS_SUCCESS;
}

NTSTATUS SimNtOpenSymbolicLinkObject(PHANDLE link, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes)
{
    return openObject(link, access, attributes, NtObject::Type::Link);
}

NTSTATUS SimNtQuerySymbolicLinkObject(HANDLE link, PUNICODE_STRING target, PULONG returnedLength)
{
    NtObject* object = lookupObject(link, NtObject::Type::Link);
    if (!object)
        return STATUS_INVALID_HANDLE;
    if (!(object->access & SYMBOLIC_LINK_QUERY))
        return STATUS_ACCESS_DENIED;
    // A zero MaximumLength with a null buffer passes here and is then refused as too small unless
    // the target is empty.
    if (!target || (target->MaximumLength && !target->Buffer))
        return STATUS_INVALID_PARAMETER;
    const size_t bytes = object->target.size() * sizeof(WCHAR);
    // The needed size, terminator included, is reported even when the buffer proves too small.
    if (returnedLength)
        *returnedLength = static_cast<ULONG>(bytes + sizeof(WCHAR));
    // A target that fits exactly is copied without a terminator: 23 characters, 46 bytes, fit a
    // MaximumLength of 46.
    if (bytes > target->MaximumLength)
        return STATUS_BUFFER_TOO_SMALL;
    std::wmemcpy(target->Buffer, object->target.data(), object->target.size());
    target->Length = static_cast<USHORT>(bytes);
    if (bytes + sizeof(WCHAR) <= target->MaximumLength)  // terminated only when there is room
        target->Buffer[object->target.size()] = L'\0';
    return STATUS_SUCCESS;
}

// The handle is checked first so an unknown one gives STATUS_INVALID_HANDLE; the result of
// CloseHandle is not used.
NTSTATUS SimNtClose(HANDLE handle)
{
    if (!zmsim::lookupHandle(handle))
        return STATUS_INVALID_HANDLE;
    CloseHandle(handle);
    return STATUS_SUCCESS;
}

}  // namespace

/// The one module that LoadLibraryW knows.
struct ZmModule {
    // Successful LoadLibraryW calls minus successful FreeLibrary calls.
    std::atomic<int> references{0};
};

namespace {

// Its address is the HMODULE that LoadLibraryW returns and the others compare against.
ZmModule ntdll;

const std::map<std::string, FARPROC>& ntdllEntryPoints()
{
    // Names are matched exactly, so GetProcAddress is case-sensitive.
    static const std::map<std::string, FARPROC> entries = {
        {"RtlInitUnicodeString", reinterpret_cast<FARPROC>(&SimRtlInitUnicodeString)},
        {"NtOpenDirectoryObject", reinterpret_cast<FARPROC>(&SimNtOpenDirectoryObject)},
        {"NtQueryDirectoryObject", reinterpret_cast<FARPROC>(&SimNtQueryDirectoryObject)},
        {"NtOpenSymbolicLinkObject", reinterpret_cast<FARPROC>(&SimNtOpenSymbolicLinkObject)},
        {"NtQuerySymbolicLinkObject", reinterpret_cast<FARPROC>(&SimNtQuerySymbolicLinkObject)},
        {"NtClose", reinterpret_cast<FARPROC>(&SimNtClose)},
    };
    return entries;
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR fileName)
{
    // Matched without regard to case and only as "ntdll.dll" or "ntdll"; a name with a folder is
    // not found.
    const std::wstring name = fileName ? upper(fileName) : std::wstring();
    if (name != L"NTDLL.DLL" && name != L"NTDLL") {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (zmsim::currentMachine()->ntNamespace.ntdllMissing) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Each successful load adds one reference, so every load needs its own FreeLibrary.
    ++ntdll.references;
    SetLastError(ERROR_SUCCESS);
    return &ntdll;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    // A null name, or a module whose references have all been released, gives
    // ERROR_PROC_NOT_FOUND; any other module gives ERROR_INVALID_HANDLE.
    if (module != &ntdll || ntdll.references.load() <= 0 || !procName) {
        SetLastError(module == &ntdll ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const auto& missing = zmsim::currentMachine()->ntNamespace.missingEntryPoints;
    const auto entry = ntdllEntryPoints().find(procName);
    // A name listed in missingEntryPoints is refused even though it is in the table.
    if (entry == ntdllEntryPoints().end() || std::find(missing.begin(), missing.end(), procName) != missing.end()) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return entry->second;
}

BOOL FreeLibrary(HMODULE module)
{
    if (module != &ntdll) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    int references = ntdll.references.load();
    // Decrements only while positive; on failure compare_exchange_weak reloads the count, so
    // concurrent frees never drive it below zero.
    while (references > 0 && !ntdll.references.compare_exchange_weak(references, references - 1)) {
    }
    // A free with no load left to match fails with ERROR_INVALID_HANDLE.
    if (references <= 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL GetVolumeNameForVolumeMountPointW(LPCWSTR volumeMountPoint, LPWSTR volumeName, DWORD bufferLength)
{
    // Only a root "X:\" is a mount point here; the trailing backslash is required.
    if (!volumeMountPoint || !volumeName || !zmplatform::isAsciiLetter(volumeMountPoint[0]) ||
        volumeMountPoint[1] != L':' || volumeMountPoint[2] != L'\\' || volumeMountPoint[3] != L'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Upper-cased so "c:\" and "C:\" find the same volume; the mount state is not consulted.
    const char letter = static_cast<char>(zmplatform::asciiUpper(volumeMountPoint[0]));
    const auto machine = zmsim::currentMachine();
    const auto volume = machine->volumes.find(letter);
    if (volume == machine->volumes.end() || !hasVolumeName(volume->second)) {
        // An unknown letter gives ERROR_FILE_NOT_FOUND, a remote volume ERROR_INVALID_PARAMETER.
        SetLastError(volume == machine->volumes.end() ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The GUID is used as written in the description, not lowercased.
    const std::wstring name = L"\\\\?\\Volume" + widenAscii(volume->second.guid) + L"\\";
    // bufferLength counts characters, and the terminator must fit too.
    if (name.size() + 1 > bufferLength) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    std::wmemcpy(volumeName, name.c_str(), name.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

namespace zmsim {

// The current reference count of the one module LoadLibraryW knows.
int loadedModuleCount()
{
    return ntdll.references.load();
}

}  // namespace zmsim
