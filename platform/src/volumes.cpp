// Drive letters, volume handles and volume queries over the simulated machine.
#include "handles.h"
#include "mounts.h"
#include "state.h"

#include <zmplatform/ascii.h>
#include <zmplatform/simulation.h>
#include <zmplatform/windows.h>

#include <mutex>
#include <set>

namespace {

// Kept per thread, like the system's last error, so one thread's calls never change what another
// reads.
thread_local DWORD lastError = ERROR_SUCCESS;

std::mutex handleMutex;
std::set<zmsim::Handle*>& handles()
{
    // Allocated once and never destroyed, so handle calls made while other statics are being torn
    // down still find the set.
    static auto* live = new std::set<zmsim::Handle*>;
    return *live;
}

bool isLocal(zmsim::VolumeType type)
{
    return type != zmsim::VolumeType::Remote;
}

/// The letter of a root path "X:\" (also "X:"), or 0.
char rootLetter(LPCWSTR path)
{
    // Accepts only "X:" or "X:\" with an ASCII letter, in either case, and returns it in upper
    // case. "c:" gives 'C', while "C:\dir", "C:/" and a null path give 0.
    if (!path || !zmplatform::isAsciiLetter(path[0]) || path[1] != L':')
        return 0;
    if (path[2] != L'\0' && !(path[2] == L'\\' && path[3] == L'\0'))
        return 0;
    return static_cast<char>(zmplatform::asciiUpper(path[0]));
}

bool startsWith(const std::wstring& text, const std::wstring& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

const zmsim::Volume* findVolume(const zmsim::Machine& machine, char letter)
{
    // A volume of a disk out of service, or not yet back, is not there.
    auto it = machine.volumes.find(letter);
    // A volume listed in the machine counts only while isVolumeMounted holds for it.
    return it == machine.volumes.end() || !zmsim::isVolumeMounted(machine, it->second) ? nullptr : &it->second;
}

std::wstring widen(const std::string& utf8)
{
    std::wstring out;
    // Each lead byte sets how many continuation bytes follow, and the low six bits of each are
    // shifted in. A sequence cut short by the end of the string keeps the bits read so far. For
    // example, C3 A9 becomes the single unit 0xE9.
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        uint32_t code = c;
        size_t extra = 0;
        if (c >= 0xF0) {
            code = c & 0x07;
            extra = 3;
        } else if (c >= 0xE0) {
            code = c & 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            code = c & 0x1F;
            extra = 1;
        }
        ++i;
        for (size_t k = 0; k < extra && i < utf8.size(); ++k, ++i)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        out.push_back(static_cast<wchar_t>(code));
    }
    return out;
}

}  // namespace

namespace zmsim {

Handle* lookupHandle(HANDLE handle)
{
    std::lock_guard<std::mutex> lock(handleMutex);
    auto* h = static_cast<Handle*>(handle);
    // Only pointers handed out by registerHandle and not yet closed are recognized. Any other
    // value gives null without being dereferenced.
    return handles().count(h) ? h : nullptr;
}

HANDLE registerHandle(std::unique_ptr<Handle> handle)
{
    std::lock_guard<std::mutex> lock(handleMutex);
    // Ownership passes to the set; CloseHandle is what later deletes the object.
    Handle* raw = handle.release();
    handles().insert(raw);
    return raw;
}

size_t openHandleCount()
{
    std::lock_guard<std::mutex> lock(handleMutex);
    return handles().size();
}

}  // namespace zmsim

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD code)
{
    lastError = code;
}

DWORD GetLogicalDrives()
{
    const auto machine = zmsim::currentMachine();
    DWORD mask = 0;
    // Bit 0 stands for A. With C and E mounted, the mask is 1<<2 | 1<<4 = 0x14.
    for (const auto& [letter, volume] : machine->volumes) {
        if (zmsim::isVolumeMounted(*machine, volume))
            mask |= 1u << (letter - 'A');
    }
    SetLastError(ERROR_SUCCESS);
    return mask;
}

UINT GetDriveTypeW(LPCWSTR rootPath)
{
    const char letter = rootLetter(rootPath);
    const auto machine = zmsim::currentMachine();
    const zmsim::Volume* volume = letter ? findVolume(*machine, letter) : nullptr;
    // Bad root paths, unknown letters and unmounted volumes all report DRIVE_NO_ROOT_DIR. The
    // final DRIVE_UNKNOWN is reached only for a type value outside the listed cases.
    if (!volume)
        return DRIVE_NO_ROOT_DIR;
    switch (volume->type) {
    case zmsim::VolumeType::Fixed:
        return DRIVE_FIXED;
    case zmsim::VolumeType::Removable:
        return DRIVE_REMOVABLE;
    case zmsim::VolumeType::CdRom:
        return DRIVE_CDROM;
    case zmsim::VolumeType::Remote:
        return DRIVE_REMOTE;
    case zmsim::VolumeType::RamDisk:
        return DRIVE_RAMDISK;
    }
    return DRIVE_UNKNOWN;
}

HANDLE CreateFileW(LPCWSTR fileName, DWORD, DWORD, SECURITY_ATTRIBUTES*, DWORD creationDisposition, DWORD,
                   HANDLE)
{
    // Only opening existing objects is supported; the access, share and flag arguments are not
    // consulted.
    if (!fileName || creationDisposition != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::wstring name(fileName);
    const auto machine = zmsim::currentMachine();
    // Created up front but registered only after every check passes; any early return frees it
    // with the unique_ptr.
    auto handle = std::make_unique<zmsim::Handle>();

    // Both device prefixes are four characters long, so rest starts right after either one.
    if (startsWith(name, L"\\\\?\\") || startsWith(name, L"\\\\.\\")) {
        const std::wstring rest = name.substr(4);
        const char letter = rootLetter(rest.c_str());
        uint32_t interfaceDisk = 0;
        if (zmsim::interfaceDiskNumber(rest, interfaceDisk)) {
            // A device interface of a disk in service (SetupAPI's device path).
            if (!machine->disks.count(interfaceDisk) || zmsim::isDiskDisabled(interfaceDisk)) {
                SetLastError(ERROR_FILE_NOT_FOUND);
                return INVALID_HANDLE_VALUE;
            }
            handle->kind = zmsim::Handle::Kind::Disk;
            handle->diskNumber = interfaceDisk;
        } else if (letter && rest.size() == 2) {
            const zmsim::Volume* volume = findVolume(*machine, letter);
            if (!volume || !isLocal(volume->type)) {
                SetLastError(ERROR_FILE_NOT_FOUND);
                return INVALID_HANDLE_VALUE;
            }
            handle->kind = zmsim::Handle::Kind::Volume;
            handle->letter = letter;
        } else if (startsWith(rest, L"PhysicalDrive") && rest.size() > 13) {
            uint32_t number = 0;
            for (size_t i = 13; i < rest.size(); ++i) {
                // "PhysicalDrive" is 13 characters, so the digits start at index 13. Checking
                // number > 1000 before each multiply keeps the value at most 10009. For example,
                // "PhysicalDrive2" gives 2.
                if (!zmplatform::isAsciiDigit(rest[i]) || number > 1000) {
                    SetLastError(ERROR_FILE_NOT_FOUND);
                    return INVALID_HANDLE_VALUE;
                }
                number = number * 10 + static_cast<uint32_t>(rest[i] - L'0');
            }
            if (!machine->disks.count(number)) {
                SetLastError(ERROR_FILE_NOT_FOUND);
                return INVALID_HANDLE_VALUE;
            }
            handle->kind = zmsim::Handle::Kind::Disk;
            handle->diskNumber = number;
        } else {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
    } else {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    HANDLE raw = zmsim::registerHandle(std::move(handle));
    SetLastError(ERROR_SUCCESS);
    return raw;
}

BOOL CloseHandle(HANDLE handle)
{
    std::lock_guard<std::mutex> lock(handleMutex);
    auto* h = static_cast<zmsim::Handle*>(handle);
    // Erasing under the same lock that registerHandle and lookupHandle take means a handle that is
    // unknown or already closed fails with ERROR_INVALID_HANDLE rather than being deleted twice.
    if (!handles().erase(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete h;
    return TRUE;
}

BOOL GetVolumeInformationW(LPCWSTR rootPath, LPWSTR volumeName, DWORD volumeNameSize, LPDWORD serialNumber,
                           LPDWORD maxComponentLength, LPDWORD fileSystemFlags, LPWSTR fileSystemName,
                           DWORD fileSystemNameSize)
{
    const char letter = rootLetter(rootPath);
    const auto machine = zmsim::currentMachine();
    const zmsim::Volume* volume = letter ? findVolume(*machine, letter) : nullptr;
    // Remote and missing volumes give ERROR_PATH_NOT_FOUND, and a volume set to fail gives
    // ERROR_NOT_READY.
    if (!volume || !isLocal(volume->type)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (volume->volumeInfoFails) {
        SetLastError(ERROR_NOT_READY);
        return FALSE;
    }
    const std::wstring label = widen(volume->label);
    const std::wstring fileSystem = L"NTFS";
    // Each buffer size counts the terminator. A label "DATA" needs volumeNameSize of at least 5.
    // Null buffers skip the check.
    if ((volumeName && label.size() >= volumeNameSize) || (fileSystemName && fileSystem.size() >= fileSystemNameSize)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (volumeName)
        std::wcsncpy(volumeName, label.c_str(), volumeNameSize);
    if (fileSystemName)
        std::wcsncpy(fileSystemName, fileSystem.c_str(), fileSystemNameSize);
    if (serialNumber)
        *serialNumber = 0x5D1E0000u | static_cast<DWORD>(letter);
    if (maxComponentLength)
        *maxComponentLength = 255;
    if (fileSystemFlags)
        *fileSystemFlags = FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK | (volume->readOnly ? FILE_READ_ONLY_VOLUME : 0);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR directory, PULARGE_INTEGER freeBytesAvailableToCaller, PULARGE_INTEGER totalBytes,
                         PULARGE_INTEGER totalFreeBytes)
{
    const char letter = rootLetter(directory);
    const auto machine = zmsim::currentMachine();
    const zmsim::Volume* volume = letter ? findVolume(*machine, letter) : nullptr;
    // A missing volume reports ERROR_PATH_NOT_FOUND. A remote volume, or one set to fail, reports
    // ERROR_NOT_READY. Only root paths are accepted, so "C:\dir" counts as missing.
    if (!volume || !isLocal(volume->type) || volume->freeSpaceFails) {
        SetLastError(volume ? ERROR_NOT_READY : ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (freeBytesAvailableToCaller)
        freeBytesAvailableToCaller->QuadPart = static_cast<ULONGLONG>(volume->freeBytes);
    if (totalBytes)
        totalBytes->QuadPart = static_cast<ULONGLONG>(volume->totalBytes);
    if (totalFreeBytes)
        totalFreeBytes->QuadPart = static_cast<ULONGLONG>(volume->freeBytes);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

namespace zmplatform {

std::string registryDefaultValue(const std::string& key)
{
    const auto machine = zmsim::currentMachine();
    auto lower = [](std::string s) {
        for (char& c : s)
            c = zmplatform::asciiLower(c);
        return s;
    };
    const std::string wanted = lower(key);
    // Scans the registry map in its own order and returns the first name equal ignoring ASCII
    // case. A missing key and an empty value both return "".
    for (const auto& [name, value] : machine->registry) {
        if (lower(name) == wanted)  // registry keys ignore case
            return value;
    }
    return "";
}

}  // namespace zmplatform
