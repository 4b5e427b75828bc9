// SetupAPI over the simulated machine: present interfaces of the storage classes, their device
// paths, and the property change that takes a disk out of service and back.
#include "bounded_log.h"
#include "mounts.h"
#include "state.h"

#include <zmplatform/ascii.h>
#include <zmplatform/setupapi.h>
#include <zmplatform/simulation.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

namespace {

// The setup class of disk drives, which every simulated storage device reports.
constexpr GUID kDiskDriveClass = {0x4d36e967, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// The object behind an HDEVINFO handle. Its members are the disks of one interface class, taken at
// creation, each with its device path. params holds, keyed by device instance, the property change
// stored by SetupDiSetClassInstallParamsW, which SetupDiCallClassInstaller later reads.
struct DeviceInfoSet {
    struct Member {
        uint32_t disk;
        std::wstring path;
    };
    GUID interfaceClass{};
    std::vector<Member> members;
    std::map<DWORD, SP_PROPCHANGE_PARAMS> params;  // by device instance
};

std::mutex setMutex;
// Registry of live sets, guarded by setMutex. Every handle is checked against it before use. The
// set is allocated once and never deleted.
std::set<DeviceInfoSet*>& sets()
{
    static auto* live = new std::set<DeviceInfoSet*>;
    return *live;
}

std::mutex changeMutex;
// Record of each enable or disable attempt that reaches setDiskEnabled, guarded by changeMutex.
// propertyChanges reads it and clearPropertyChanges empties it.
zmsim::BoundedLog<zmsim::PropertyChange>& changes()
{
    static auto* log = new zmsim::BoundedLog<zmsim::PropertyChange>;
    return *log;
}

// Sets the thread's last error and returns FALSE, so each failure path is a single return.
BOOL failWith(DWORD code)
{
    SetLastError(code);
    return FALSE;
}

/// The set, when the handle is a live one; the caller holds setMutex.
DeviceInfoSet* lookupSet(HDEVINFO handle)
{
    auto* set = static_cast<DeviceInfoSet*>(handle);
    // The cast alone would accept any pointer. The membership check turns a destroyed handle, or
    // INVALID_HANDLE_VALUE, into nullptr before anything dereferences it.
    return sets().count(set) ? set : nullptr;
}

std::wstring guidText(const GUID& g)
{
    wchar_t text[40];
    // Formats a GUID as 38 lowercase characters in braces, which with the terminator fits the
    // 40-wide buffer.
    std::swprintf(text, 40, L"{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

/// The interface class of a disk: a CD-ROM or floppy volume on it makes it one of those.
GUID interfaceClassOf(const zmsim::Machine& machine, uint32_t diskNumber)
{
    // Every disk defaults to the disk class. A CD-ROM volume on the disk wins at once. A floppy
    // volume only sets the result, so a CD-ROM volume found later in the loop still overrides it.
    GUID found = GUID_DEVINTERFACE_DISK;
    for (const auto& [letter, volume] : machine.volumes) {
        if (std::find(volume.disks.begin(), volume.disks.end(), diskNumber) == volume.disks.end())
            continue;
        if (volume.type == zmsim::VolumeType::CdRom)
            return GUID_DEVINTERFACE_CDROM;
        if (volume.floppy)
            found = GUID_DEVINTERFACE_FLOPPY;
    }
    return found;
}

const wchar_t* classWord(const GUID& g)
{
    if (g == GUID_DEVINTERFACE_CDROM)
        return L"cdrom";
    if (g == GUID_DEVINTERFACE_FLOPPY)
        return L"floppy";
    return L"disk";
}

DWORD deviceInstance(uint32_t diskNumber)
{
    // Disk 0 is device instance 1. memberOf maps back by comparing against this same function.
    return diskNumber + 1;  // a device instance is never 0
}

const DeviceInfoSet::Member* memberOf(const DeviceInfoSet& set, const SP_DEVINFO_DATA* deviceInfo)
{
    // A null pointer or a wrong cbSize is reported as no member, which callers turn into
    // ERROR_INVALID_PARAMETER.
    if (!deviceInfo || deviceInfo->cbSize != sizeof(SP_DEVINFO_DATA))
        return nullptr;
    for (const auto& member : set.members) {
        if (deviceInstance(member.disk) == deviceInfo->DevInst)
            return &member;
    }
    return nullptr;
}

}  // namespace

namespace zmsim {

bool interfaceDiskNumber(const std::wstring& name, uint32_t& diskNumber)
{
    // zmsim#<class>#<number>#{guid}
    const std::wstring prefix = L"zmsim#";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const size_t first = name.find(L'#', prefix.size());
    if (first == std::wstring::npos)
        return false;
    uint32_t number = 0;
    size_t i = first + 1;
    // Accumulation stops once the number reaches 1000, which allows at most four digits.
    // "zmsim#disk#3#..." gives 3; in "12345" the scan stops at the 5, which is not '#', so the
    // call fails.
    for (; i < name.size() && zmplatform::isAsciiDigit(name[i]) && number < 1000; ++i)
        number = number * 10 + static_cast<uint32_t>(name[i] - L'0');
    // Requires at least one digit and a '#' right after the digits.
    if (i == first + 1 || i >= name.size() || name[i] != L'#')
        return false;
    diskNumber = number;
    return true;
}

void clearPropertyChanges()
{
    std::lock_guard<std::mutex> lock(changeMutex);
    changes().clear();
}

size_t openDeviceInfoSetCount()
{
    std::lock_guard<std::mutex> lock(setMutex);
    return sets().size();
}

std::vector<PropertyChange> propertyChanges()
{
    std::lock_guard<std::mutex> lock(changeMutex);
    return changes().items();
}

}  // namespace zmsim

// Needs a class GUID and DIGCF_DEVICEINTERFACE, and otherwise returns INVALID_HANDLE_VALUE.
// Membership is decided once, from the machine as it is now. With DIGCF_PRESENT, disabled disks
// are left out. Paths look like \\?\zmsim#disk#2#{guid}.
HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR, HWND, DWORD flags)
{
    if (!classGuid || !(flags & DIGCF_DEVICEINTERFACE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const auto machine = zmsim::currentMachine();
    // The unique_ptr owns the set until it is registered under the lock, so the set is freed if
    // anything before that throws.
    auto set = std::make_unique<DeviceInfoSet>();
    set->interfaceClass = *classGuid;
    for (const auto& [number, disk] : machine->disks) {
        if (!(interfaceClassOf(*machine, number) == *classGuid))
            continue;
        if ((flags & DIGCF_PRESENT) && zmsim::isDiskDisabled(number))
            continue;
        set->members.push_back({number, L"\\\\?\\zmsim#" + std::wstring(classWord(*classGuid)) + L"#" +
                                            std::to_wstring(number) + L"#" + guidText(*classGuid)});
    }
    std::lock_guard<std::mutex> lock(setMutex);
    DeviceInfoSet* raw = set.release();
    sets().insert(raw);
    SetLastError(ERROR_SUCCESS);
    return raw;
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO handle, SP_DEVINFO_DATA*, const GUID* interfaceClass, DWORD memberIndex,
                                 SP_DEVICE_INTERFACE_DATA* interfaceData)
{
    std::lock_guard<std::mutex> lock(setMutex);
    const DeviceInfoSet* set = lookupSet(handle);
    if (!set)
        return failWith(ERROR_INVALID_HANDLE);
    if (!interfaceClass || !interfaceData)
        return failWith(ERROR_INVALID_PARAMETER);
    if (interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
        return failWith(ERROR_INVALID_USER_BUFFER);
    // A class other than the set's own is reported like running past the end, so a caller looping
    // until ERROR_NO_MORE_ITEMS simply stops.
    if (!(*interfaceClass == set->interfaceClass) || memberIndex >= set->members.size())
        return failWith(ERROR_NO_MORE_ITEMS);
    interfaceData->InterfaceClassGuid = set->interfaceClass;
    interfaceData->Flags = SPINT_ACTIVE;
    // Stores the member index plus one, so a Reserved of 0 marks interface data this function
    // never filled. The detail call depends on this.
    interfaceData->Reserved = memberIndex + 1;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO handle, SP_DEVICE_INTERFACE_DATA* interfaceData,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD detailSize,
                                      DWORD* requiredSize, SP_DEVINFO_DATA* deviceInfo)
{
    std::lock_guard<std::mutex> lock(setMutex);
    const DeviceInfoSet* set = lookupSet(handle);
    if (!set)
        return failWith(ERROR_INVALID_HANDLE);
    // Rejects interface data whose Reserved is not an index from SetupDiEnumDeviceInterfaces on
    // this set.
    if (!interfaceData || interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || interfaceData->Reserved == 0 ||
        interfaceData->Reserved > set->members.size())
        return failWith(ERROR_INVALID_PARAMETER);
    const auto& member = set->members[interfaceData->Reserved - 1];
    // The header offset plus the path and its terminator, in wide characters; for example, a
    // 40-character path needs the offset plus 82 bytes.
    const DWORD needed =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + (member.path.size() + 1) * sizeof(WCHAR));
    // The size is written before the buffer check, so a first call with no buffer returns the size
    // to allocate for a second call.
    if (requiredSize)
        *requiredSize = needed;
    if (!detail || detailSize < needed)
        return failWith(ERROR_INSUFFICIENT_BUFFER);
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
        return failWith(ERROR_INVALID_USER_BUFFER);
    std::copy(member.path.begin(), member.path.end(), detail->DevicePath);
    detail->DevicePath[member.path.size()] = L'\0';
    // deviceInfo is checked only after the path has been copied, so a bad cbSize here fails the
    // call with the buffer already filled.
    if (deviceInfo) {
        if (deviceInfo->cbSize != sizeof(SP_DEVINFO_DATA))
            return failWith(ERROR_INVALID_USER_BUFFER);
        // Always reports the disk-drive setup class, even for CD-ROM and floppy interfaces.
        deviceInfo->ClassGuid = kDiskDriveClass;
        deviceInfo->DevInst = deviceInstance(member.disk);
        deviceInfo->Reserved = 0;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetupDiSetClassInstallParamsW(HDEVINFO handle, SP_DEVINFO_DATA* deviceInfo, SP_CLASSINSTALL_HEADER* params,
                                   DWORD paramsSize)
{
    std::lock_guard<std::mutex> lock(setMutex);
    DeviceInfoSet* set = lookupSet(handle);
    if (!set)
        return failWith(ERROR_INVALID_HANDLE);
    const DeviceInfoSet::Member* member = memberOf(*set, deviceInfo);
    if (!member)
        return failWith(ERROR_INVALID_PARAMETER);
    // A null params clears any stored change for the device and succeeds without setting the last
    // error.
    if (!params) {
        set->params.erase(deviceInfo->DevInst);
        return TRUE;
    }
    if (params->cbSize != sizeof(SP_CLASSINSTALL_HEADER))
        return failWith(ERROR_INVALID_USER_BUFFER);
    // Only DIF_PROPERTYCHANGE headers of exactly the full SP_PROPCHANGE_PARAMS size are accepted,
    // so the copy below can read the whole structure through the header pointer.
    if (params->InstallFunction != DIF_PROPERTYCHANGE || paramsSize != sizeof(SP_PROPCHANGE_PARAMS))
        return failWith(ERROR_INVALID_PARAMETER);
    SP_PROPCHANGE_PARAMS change;
    std::memcpy(&change, params, sizeof change);
    // A second call for the same device instance replaces the earlier change.
    set->params[deviceInfo->DevInst] = change;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetupDiCallClassInstaller(DI_FUNCTION installFunction, HDEVINFO handle, SP_DEVINFO_DATA* deviceInfo)
{
    SP_PROPCHANGE_PARAMS change;
    uint32_t disk = 0;
    {
        std::lock_guard<std::mutex> lock(setMutex);
        DeviceInfoSet* set = lookupSet(handle);
        if (!set)
            return failWith(ERROR_INVALID_HANDLE);
        const DeviceInfoSet::Member* member = memberOf(*set, deviceInfo);
        if (!member || installFunction != DIF_PROPERTYCHANGE)
            return failWith(ERROR_INVALID_PARAMETER);
        auto stored = set->params.find(deviceInfo->DevInst);
        if (stored == set->params.end())
            return failWith(ERROR_INVALID_PARAMETER);
        change = stored->second;
        disk = member->disk;
    }
    // A state change other than enable or disable fails here and is not logged.
    if (change.StateChange != DICS_ENABLE && change.StateChange != DICS_DISABLE)
        return failWith(ERROR_INVALID_PARAMETER);
    DWORD error = ERROR_SUCCESS;
    const bool done = zmsim::setDiskEnabled(disk, change.StateChange == DICS_ENABLE, error);
    {
        std::lock_guard<std::mutex> lock(changeMutex);
        // Logs every attempt with its outcome. The stored params stay in the set, so calling again
        // repeats the same change.
        changes().push({disk, change.StateChange, change.Scope, change.HwProfile, done});
    }
    SetLastError(error);
    return done ? TRUE : FALSE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO handle)
{
    std::lock_guard<std::mutex> lock(setMutex);
    DeviceInfoSet* set = lookupSet(handle);
    if (!set)
        return failWith(ERROR_INVALID_HANDLE);
    // Removed from the registry before deletion, so a later call with this handle fails with
    // ERROR_INVALID_HANDLE.
    sets().erase(set);
    delete set;
    return TRUE;
}
