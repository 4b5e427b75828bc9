// The device library's state: the device list of the last scan, its counts and the last-error text.
#pragma once

#include "AtaPassThrough.h"
#include "quarnlib.h"

#include <zmSingleton.h>

#include <cstdint>
#include <string>
#include <vector>

class DeviceInfoMgr : public zmSingleton<DeviceInfoMgr> {
public:
    ~DeviceInfoMgr() override = default;

    /// Scans every drive letter and returns the number of records; options count only as QuarnTrue.
    int32_t FindDevices(QuarnBool readSmart, QuarnBool unused, QuarnBool quarnOnly);
    /// Reads the SMART values of one drive letter now; absent attributes keep the caller's values.
    bool GetSmartData(char driveLetter, SMART_DATA& out);
    /// Returns a copy of the last-error text.
    std::string GetLastError() const { return lastError; }

    /// The records of the last scan; a record's position is its device number.
    const std::vector<DeviceInfo>& Devices() const { return devices; }
    /// Records of the last scan that are maker products.
    int32_t QuarnDeviceCount() const { return quarnDeviceCount; }
    /// Records of the last scan that are not.
    int32_t DriveOnlyCount() const { return driveOnlyCount; }

    /// Appends one DriveInfo per disk with a readable fixed or removable letter, by disk number.
    void EnumerateDrives(std::vector<DriveInfo>& out);
    /// Describes one letter's volume in slot 0 of `out` and reads the disk geometry through it.
    bool GetDrives(char driveLetter, DriveElt& out, DISK_GEOMETRY_EX* geometry);

    /// True when the disk is one of the maker's USB write-blocker units.
    bool IsUsbTamblet(int32_t diskNumber, char driveLetter);
    /// Fills `record` from the unit's two information pages instead of ATA identification.
    bool CollectUsbTambletInfo(DeviceInfo& record);
    /// Has the unit compute its firmware digest (waiting up to 60 polls of one second) and writes
    /// it as text into `out`, at most size - 1 characters and a terminator; false without a digest.
    bool GetUsbTambletFirmwareHash(int32_t hdisk, char driveLetter, char* out, uint64_t size);

    /// Identifies the disk of an enumerated drive; `drive` takes the IDENTIFY data as well.
    bool GetDeviceInfo(DriveElt& drive, DeviceInfo& out, bool readSmart, bool quarnOnly);
    /// Vendor, model, serial, firmware and capacity from byte-exchanged IDENTIFY data.
    void ParseIdentifyData(DriveElt& drive, const IdentifyData& data);
    /// Decodes a native-layout block; false when it matches no catalog entry.
    bool ParseProductInfo(DeviceInfo& out, const ProductInfoBuffer& block);
    /// Presets a maker product from the catalog entry of a product code; false when none matches.
    bool MatchZmCode(DeviceInfo& out, const char* code);
    /// Writes the raw values of the known attributes found in the table; the others stay.
    static void ParseSmartAttributes(SMART_DATA& out, const SmartReadData& answer);

private:
    friend class zmSingleton<DeviceInfoMgr>;
    DeviceInfoMgr() = default;

    /// Fills the record of one enumerated disk: the one place where the kind of disk decides how.
    bool IdentifyDisk(DeviceInfo& record, bool readSmart, bool quarnOnly);

    std::vector<DeviceInfo> devices;
    int32_t quarnDeviceCount = 0;
    int32_t driveOnlyCount = 0;
    std::string lastError = "No error.";
};
