/*
 * Finds the drive letters that sit on fixed or removable disks and groups them by disk number.
 * GetDrives describes one letter: its disk number from the volume extents, its label and sizes,
 * and optionally the disk geometry. EnumerateDrives calls GetDrives for each present letter and
 * merges letters of the same disk into one DriveInfo. The other functions open volumes, read
 * geometry, trim text, merge volume slots and narrow labels, and the identification code uses them
 * too.
 */
#include "DriveEnumeration.h"

#include "DeviceInfoMgr.h"

#include <zmplatform/ascii.h>

#include <zmTambletDeviceInterface.h>

#include <climits>
#include <cwchar>
#include <map>

namespace {

const char kNoDriveHandle[] = "GetDrives: Could not get handle to drive.";
const char kNoVolumeInformation[] = "GetDrives: Could not get volume information.";
const char kLocalDisk[] = "Local Disk";

}  // namespace

// The index is the uppercased letter minus 'A', so 'c' and 'C' both open index 2.
HANDLE OpenDrive(char driveLetter)
{
    // The write-blocker classes open a volume by drive index; drive letters ignore case.
    return tamblet::OpenDrive(zmplatform::asciiUpper(driveLetter) - 'A');
}

bool GetDriveGeometry(HANDLE volume, DISK_GEOMETRY_EX* out)
{
    DWORD returned = 0;
    // The returned byte count is not used; only the success of the request is reported.
    return DeviceIoControl(volume, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, out, sizeof(DISK_GEOMETRY_EX),
                           &returned, nullptr) != FALSE;
}

std::string& TrimLeft(std::string& text)
{
    size_t first = 0;
    // Only ASCII white space counts, so a string of spaces becomes empty.
    while (first < text.size() && zmplatform::isAsciiSpace(text[first]))
        ++first;
    text.erase(0, first);
    return text;
}

std::string& TrimRight(std::string& text)
{
    size_t end = text.size();
    while (end > 0 && zmplatform::isAsciiSpace(text[end - 1]))
        --end;
    text.erase(end);
    return text;
}

bool MergeVolume(DriveElt& drive, const VolumeElt& volume)
{
    for (VolumeElt& slot : drive.volumes) {
        // A slot is free when its letter is 0; volumeCount grows only when a slot is taken, and
        // letters already present are not checked for.
        if (slot.letter == 0) {
            slot = volume;
            ++drive.volumeCount;
            return true;
        }
    }
    return false;
}

void NarrowLabel(const wchar_t* wide, char (&out)[32])
{
    std::memset(out, 0, sizeof out);
    std::mbstate_t state{};
    size_t used = 0;
    for (const wchar_t* p = wide; *p; ++p) {
        char bytes[MB_LEN_MAX];
        // A character that cannot be converted resets the conversion state, so the characters
        // after it convert from the initial state.
        size_t count = std::wcrtomb(bytes, *p, &state);
        if (count == static_cast<size_t>(-1)) {
            state = std::mbstate_t{};
            bytes[0] = '?';
            count = 1;
        }
        // A multi-byte character that would not fit ends the copy; the earlier memset leaves the
        // terminator in place.
        if (used + count > sizeof out - 1)
            break;
        std::memcpy(out + used, bytes, count);
        used += count;
    }
}

bool DeviceInfoMgr::GetDrives(char driveLetter, DriveElt& out, DISK_GEOMETRY_EX* geometry)
{
    wchar_t root[8];
    // The root form "X:\" is what the type, label and free-space queries below take.
    std::swprintf(root, sizeof root / sizeof root[0], L"%c:\\", driveLetter);
    const UINT type = GetDriveTypeW(root);
    // Other drive types, such as network or optical drives, are skipped without setting lastError.
    if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE)
        return false;

    HANDLE volume = OpenDrive(driveLetter);
    if (volume == INVALID_HANDLE_VALUE) {
        lastError = kNoDriveHandle;
        return false;
    }
    VOLUME_DISK_EXTENTS extents;
    std::memset(&extents, 0, sizeof extents);
    DWORD returned = 0;
    // Room for one extent: a volume that spans disks fails here and is left out.
    if (!DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &extents, sizeof extents,
                         &returned, nullptr) ||
        extents.NumberOfDiskExtents != 1) {
        lastError = kNoVolumeInformation;
        CloseHandle(volume);
        return false;
    }
    const int32_t diskNumber = static_cast<int32_t>(extents.Extents[0].DiskNumber);

    wchar_t label[32] = {};
    GetVolumeInformationW(root, label, sizeof label / sizeof label[0], nullptr, nullptr, nullptr, nullptr, 0);
    // Forces a terminator even when the label filled the whole buffer.
    label[31] = L'\0';

    if (geometry)
        GetDriveGeometry(volume, geometry);

    ULARGE_INTEGER totalBytes, freeBytes;
    const bool haveSpace = GetDiskFreeSpaceExW(root, nullptr, &totalBytes, &freeBytes) != FALSE;

    out.valid = true;
    // The count is added to the caller's DriveElt; a fresh DriveInfo starts at 0, so it becomes 1.
    out.volumeCount += 1;
    out.diskNumber = diskNumber;
    VolumeElt& slot = out.volumes[0];
    slot.letter = driveLetter;
    if (label[0] == L'\0')
        CopyText(slot.label, kLocalDisk);
    else
        NarrowLabel(label, slot.label);
    if (haveSpace) {
        slot.totalBytes = static_cast<int64_t>(totalBytes.QuadPart);
        slot.freeBytes = static_cast<int64_t>(freeBytes.QuadPart);
        slot.usedBytes = slot.totalBytes - slot.freeBytes;
    } else {
        // A failed space query writes 0 sizes rather than leaving the default -1.
        slot.totalBytes = slot.usedBytes = slot.freeBytes = 0;
    }
    CloseHandle(volume);
    return true;
}

void DeviceInfoMgr::EnumerateDrives(std::vector<DriveInfo>& out)
{
    const DWORD letters = GetLogicalDrives();
    std::map<int32_t, DriveInfo> disks;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // Bit 0 of the mask is A; for example, a mask of 0x0C holds C and D.
        if (!(letters & (1u << (letter - 'A'))))
            continue;
        DriveInfo drive;
        if (!GetDrives(letter, drive.drive, &drive.geometry))
            continue;
        // The first letter found on a disk supplies its DriveInfo and geometry; later letters add
        // only their slot-0 volume, and a merge beyond the 32 slots is ignored.
        auto known = disks.find(drive.drive.diskNumber);
        if (known == disks.end())
            disks.emplace(drive.drive.diskNumber, drive);
        else
            MergeVolume(known->second.drive, drive.drive.volumes[0]);
    }
    // The map is ordered, so disks are appended in ascending disk number after anything already in
    // `out`.
    for (const auto& entry : disks)
        out.push_back(entry.second);
}
