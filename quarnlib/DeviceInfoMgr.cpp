/*
 * Builds the manager's device list from the enumerated drives. Only drives that identification
 * accepts are kept, each counted as a Quarn device or a drive-only one. It also reads SMART data
 * for a single drive letter.
 */
#include "DeviceInfoMgr.h"

#include "DriveEnumeration.h"

int32_t DeviceInfoMgr::FindDevices(QuarnBool readSmart, QuarnBool, QuarnBool quarnOnly)
{
    devices.clear();
    std::vector<DriveInfo> drives;
    EnumerateDrives(drives);
    quarnDeviceCount = 0;
    driveOnlyCount = 0;
    for (const DriveInfo& drive : drives) {
        DeviceInfo record;
        // The index is the position among accepted devices, so indices stay contiguous even when
        // drives are skipped.
        record.index = static_cast<int32_t>(devices.size());
        record.driveInfo = drive;
        if (!IdentifyDisk(record, readSmart == QuarnTrue, quarnOnly == QuarnTrue))
            continue;
        if (record.dock.isQuarnDevice)
            ++quarnDeviceCount;
        else
            ++driveOnlyCount;
        devices.push_back(record);
    }
    return static_cast<int32_t>(devices.size());
}

bool DeviceInfoMgr::IdentifyDisk(DeviceInfo& record, bool readSmart, bool quarnOnly)
{
    DriveElt& volumes = record.driveInfo.drive;
    // A USB tamblet is recognized by the disk number and the first volume's letter. It takes its
    // own collection path and never reaches GetDeviceInfo.
    if (IsUsbTamblet(volumes.diskNumber, volumes.volumes[0].letter))
        return CollectUsbTambletInfo(record);
    DriveElt drive = record.driveInfo.drive;
    return GetDeviceInfo(drive, record, readSmart, quarnOnly);
}

bool DeviceInfoMgr::GetSmartData(char driveLetter, SMART_DATA& out)
{
    HANDLE volume = OpenDrive(driveLetter);
    if (volume == INVALID_HANDLE_VALUE)
        return false;
    uint8_t answer[512];
    // The answer is parsed only when the read succeeds, so out is left untouched on failure. The
    // handle is closed on both paths.
    const bool read = AtaSmartReadData(volume, answer);
    if (read)
        ParseSmartAttributes(out, answer);
    CloseHandle(volume);
    return read;
}
