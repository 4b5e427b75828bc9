// quarnlib: the device library's records and exported functions.
// The records cross the library boundary by copy; their layout is shared with every caller.
#pragma once

#include <cstdint>
#include <cstring>

#include <zmplatform/windows.h>

#define QUARNLIB_API __attribute__((visibility("default")))

/// The maker's USB vendor id (16 bits).
constexpr int32_t kQuarnUsbVendorId = 0x2F5A;
/// The maker's FireWire company id (24 bits).
constexpr int32_t kQuarnFireWireVendorId = 0x00A51C;

/// Result and option type of the functions exported under decorated names.
enum QuarnBool : int32_t {
    QuarnFalse = 0,
    QuarnTrue = 1,
};

/// Raw values of 22 fixed SMART attributes, each cut to its low 16 bits; -1 when not reported.
struct SMART_DATA {
    uint32_t rawReadErrorRate;        // 1
    uint32_t throughputPerformance;   // 2
    uint32_t spinUpTime;              // 3
    uint32_t startStopCount;          // 4
    uint32_t reallocatedSectors;      // 5
    uint32_t seekErrorRate;           // 7
    uint32_t powerOnHours;            // 9
    uint32_t spinRetryCount;          // 10
    uint32_t calibrationRetryCount;   // 11
    uint32_t powerCycleCount;         // 12
    uint32_t softReadErrorRate;       // 13
    uint32_t loadUnloadCycleCount;    // 193
    uint32_t temperature;             // 194
    uint32_t hardwareEccRecovered;    // 195
    uint32_t reallocationEventCount;  // 196
    uint32_t currentPendingSectors;   // 197
    uint32_t offlineUncorrectable;    // 198
    uint32_t udmaCrcErrorCount;       // 199
    uint32_t multiZoneErrorRate;      // 200
    uint32_t dataAddressMarkErrors;   // 202
    uint32_t gSenseErrorRate;         // 221
    uint32_t powerOffRetractCount;    // 228

    SMART_DATA() { std::memset(this, 0xFF, sizeof(*this)); }
};
static_assert(sizeof(SMART_DATA) == 22 * 4, "SMART_DATA holds 22 values");

/// One mounted volume of a drive; letter 0 marks an empty slot.
struct VolumeElt {
    char letter = 0;
    char label[32] = {};
    int64_t totalBytes = -1;
    int64_t usedBytes = -1;
    int64_t freeBytes = -1;
};

/// The drive as its volumes and IDENTIFY data show it.
struct DriveElt {
    bool valid = false;
    int32_t diskNumber = -1;
    int32_t volumeCount = 0;
    VolumeElt volumes[32];
    char vendor[32] = {};
    char model[41] = {};
    char serialNumber[21] = {};
    char firmwareRevision[9] = {};
    // Only the write-blocker path writes these; zero keeps indeterminate bytes off the boundary.
    int32_t usbVendorId = 0;
    int32_t usbProductId = 0;
    int64_t capacity = -1;
};

/// One physical drive (one NT disk number).
struct DriveInfo {
    bool valid = false;
    DriveElt drive;
    int64_t maxCapacity = -1;
    int64_t visibleCapacity = -1;
    int64_t hpaSize = -1;
    int64_t dcoSize = -1;
    int32_t temperature[4] = {-1, -1, -1, -1};
    int32_t health[4] = {-1, -1, -1, -1};
    bool smartValid = false;
    SMART_DATA smart;
    // Zeroed rather than left indeterminate, so a disk that gives no geometry reads as 0.
    DISK_GEOMETRY_EX geometry = {};
    int32_t startsStops = -1;
    int32_t powerCycles = -1;
    int32_t badSectors = -1;
};

/// The maker's product in front of a drive.
struct DockInfo {
    bool isQuarnDevice = false;
    int32_t bufferVersion = -1;
    int32_t chipType = 0;
    char zmCode[6] = {};
    int32_t productId = -1;
    char name[100] = {};
    char vendorName[100] = {};
    int32_t fireWireVendorId = -1;
    int32_t usbVendorId = -1;
    char serialNumber[21] = {};
    char firmwareVersion[13] = {};
    char firmwareHash[33] = {};
    int32_t chipIdHi = -1;
    int32_t chipIdLo = -1;
    uint8_t blockFlag132 = 0;
    uint8_t blockFlag133 = 0;
    int32_t readWriteMode = -1;
    int32_t hpaDcoMode = -1;
    /// Up to six characters; six fill the field without a terminator.
    char chipModel[6] = {};
    /// Four characters, never terminated.
    char pin[4] = {};
    int32_t fanKickOnThreshold = -1;
    int32_t enclosureAlarmThreshold = -1;
    int32_t driveWarningThreshold = -1;
    int32_t driveAlarmThreshold = -1;
    int32_t systemWarningEnabled = -1;
    int32_t systemAlarmEnabled = -1;
    int32_t raidWarningEnabled = -1;
    int32_t raidAlarmEnabled = -1;
};

/// One device of the last scan.
struct DeviceInfo {
    int32_t index = 0;
    int32_t busType = 0;
    DockInfo dock;
    DriveInfo driveInfo;
    bool isUsbTamblet = false;
};

/// The result of a catalog lookup; written whole on success, untouched on failure.
struct QuarnDevInfo {
    int32_t productId;
    char zmCode[10];
    char display[100];
    char displayEsata[100];
    bool appTunevale;
    bool appDrevik;
};

// ---------------------------------------------------------------------------------------------
// Exported functions. Device numbers run from 0 to quarnlib_GetDeviceCount() - 1. Getters return
// 1 when they wrote a known value, 0 for an unknown value, a bad device number or a null pointer
// (and then write nothing, unless noted). Texts are copied like strncpy: zero padded up to the
// bound, unterminated when the text fills it.

extern "C" {

/// Loads the built-in catalog anew and makes sure the device manager exists; 1 when it parsed.
QUARNLIB_API int32_t quarnlib_Open();
/// Empties the catalog and deletes the device manager with its list and last-error text.
QUARNLIB_API void quarnlib_Close();
/// -1 when no catalog is loaded; else scans for maker devices only and returns their number.
QUARNLIB_API int32_t quarnlib_FindDevices(int32_t readSmart);
/// Copies the last-error text, bounded by `len`.
QUARNLIB_API void quarnlib_GetLastError(char* dst, size_t len);
/// Number of devices of the last scan.
QUARNLIB_API int32_t quarnlib_GetDeviceCount();
/// 0 USB, 1 FireWire, 2 SATA, -1 other (result 0).
QUARNLIB_API int32_t quarnlib_GetBusType(int32_t dev, int32_t* out);

/// Always writes the version; 0 when it is -1.
QUARNLIB_API int32_t quarnlib_Dock_GetBufferVersion(int32_t dev, uint32_t* out);
QUARNLIB_API int32_t quarnlib_Dock_GetZmCode(int32_t dev, char* dst, size_t len);
/// "%04X", at most 5 bytes; 0 for the ids 0 and -1.
QUARNLIB_API int32_t quarnlib_Dock_GetProductId(int32_t dev, char* dst, size_t len);
/// The result follows the product code, not the name.
QUARNLIB_API int32_t quarnlib_Dock_GetName(int32_t dev, char* dst, size_t len);
/// The result follows the product code, not the vendor name.
QUARNLIB_API int32_t quarnlib_Dock_GetVendorName(int32_t dev, char* dst, size_t len);
/// "%06X", at most 7 bytes.
QUARNLIB_API int32_t quarnlib_Dock_GetFireWireVendorId(int32_t dev, char* dst, size_t len);
/// "%04X", at most 5 bytes.
QUARNLIB_API int32_t quarnlib_Dock_GetUsbVendorId(int32_t dev, char* dst, size_t len);
QUARNLIB_API int32_t quarnlib_Dock_GetSerialNumber(int32_t dev, char* dst, size_t len);
QUARNLIB_API int32_t quarnlib_Dock_GetFirmwareVersion(int32_t dev, char* dst, size_t len);
/// "%02X", at most 3 bytes.
QUARNLIB_API int32_t quarnlib_Dock_GetChipIdHi(int32_t dev, char* dst, size_t len);
/// "%08X", at most 9 bytes.
QUARNLIB_API int32_t quarnlib_Dock_GetChipIdLo(int32_t dev, char* dst, size_t len);
/// Writes 1 when the name contains "Forensic"; 0 when the name is empty.
QUARNLIB_API int32_t quarnlib_Dock_IsForensic(int32_t dev, int32_t* out);
/// Always writes the mode (0 read/write, 1 write-blocked, -1 unknown); 0 when it is -1.
QUARNLIB_API int32_t quarnlib_Dock_GetReadWriteMode(int32_t dev, uint32_t* out);
/// Copies the PIN's four bytes (bound 4); 1 only for a maker device with block version 5 or more
/// whose first PIN byte is not 0xFF.
QUARNLIB_API int32_t quarnlib_Dock_GetPin(int32_t dev, char* dst, size_t len);
QUARNLIB_API int32_t quarnlib_Dock_GetFanKickOnThreshold(int32_t dev, uint32_t* out);
QUARNLIB_API int32_t quarnlib_Dock_GetEnclosureAlarmThreshold(int32_t dev, uint32_t* out);
QUARNLIB_API int32_t quarnlib_Dock_GetDriveWarningThreshold(int32_t dev, uint32_t* out);
QUARNLIB_API int32_t quarnlib_Dock_GetDriveAlarmThreshold(int32_t dev, uint32_t* out);
/// Writes 1 when the switch is on, else 0.
QUARNLIB_API int32_t quarnlib_Dock_SystemWarningEnabled(int32_t dev, int32_t* out);
QUARNLIB_API int32_t quarnlib_Dock_SystemAlarmEnabled(int32_t dev, int32_t* out);
QUARNLIB_API int32_t quarnlib_Dock_RaidWarningEnabled(int32_t dev, int32_t* out);
QUARNLIB_API int32_t quarnlib_Dock_RaidAlarmEnabled(int32_t dev, int32_t* out);
/// At most the six characters of the chip model.
QUARNLIB_API int32_t quarnlib_Dock_GetOxfordChipModel(int32_t dev, char* dst, size_t len);
QUARNLIB_API int32_t quarnlib_Dock_GetHpaDcoMode(int32_t dev, uint32_t* out);

QUARNLIB_API int32_t quarnlib_Drive_GetPhysicalDriveNumber(int32_t dev, uint32_t* out);
/// The letters of volume slots 0 .. min(n, 32) - 1 (0 for an empty slot), no terminator.
QUARNLIB_API int32_t quarnlib_Drive_GetLogicalDriveLetters(int32_t dev, char* buf, int32_t n);
/// The label of volume slot `vol` (0..31), at most 32 bytes.
QUARNLIB_API int32_t quarnlib_Drive_GetVolumeName(int32_t dev, int32_t vol, char* dst, size_t len);
QUARNLIB_API int32_t quarnlib_Drive_GetModelNumber(int32_t dev, char* dst, size_t len);
QUARNLIB_API int32_t quarnlib_Drive_GetSerialNumber(int32_t dev, char* dst, size_t len);
QUARNLIB_API int32_t quarnlib_Drive_GetFirmwareRevision(int32_t dev, char* dst, size_t len);
QUARNLIB_API int32_t quarnlib_Drive_GetMaxCapacity(int32_t dev, uint64_t* out);
/// The IDENTIFY capacity of the drive.
QUARNLIB_API int32_t quarnlib_Drive_GetVisibleCapacity(int32_t dev, uint64_t* out);
QUARNLIB_API int32_t quarnlib_Drive_GetHpaSize(int32_t dev, uint64_t* out);
QUARNLIB_API int32_t quarnlib_Drive_GetDcoSize(int32_t dev, uint64_t* out);
/// Bay 0.
QUARNLIB_API int32_t quarnlib_Drive_GetTemperature(int32_t dev, uint32_t* out);
QUARNLIB_API int32_t quarnlib_DriveN_GetTemperature(int32_t dev, int32_t bay, uint32_t* out);
/// Bay 0.
QUARNLIB_API int32_t quarnlib_Drive_GetHealth(int32_t dev, uint32_t* out);
QUARNLIB_API int32_t quarnlib_DriveN_GetHealth(int32_t dev, int32_t bay, uint32_t* out);
/// Always copies all 22 values; 1 when they were read from the drive.
QUARNLIB_API int32_t quarnlib_Drive_GetSmartData(int32_t dev, SMART_DATA* out);
QUARNLIB_API int32_t quarnlib_Drive_GetStartsStops(int32_t dev, uint32_t* out);
QUARNLIB_API int32_t quarnlib_Drive_GetPowerCycles(int32_t dev, uint32_t* out);
QUARNLIB_API int32_t quarnlib_Drive_GetBadSectors(int32_t dev, uint32_t* out);

}  // extern "C"

/// Scans with every option; note the order differs from the manager's own scan.
QUARNLIB_API int32_t quarnlib_devel_FindDevices(QuarnBool quarnOnly, QuarnBool unused, QuarnBool readSmart);
QUARNLIB_API int32_t quarnlib_devel_QuarnDeviceCount();
QUARNLIB_API int32_t quarnlib_devel_DriveOnlyCount();
/// Copies the whole record of device `dev`.
QUARNLIB_API QuarnBool quarnlib_devel_GetDeviceInfo(int32_t dev, DeviceInfo* out);
/// Reads SMART now from a drive letter; absent attributes keep the caller's values.
QUARNLIB_API QuarnBool quarnlib_devel_GetSmartData(char driveLetter, SMART_DATA& out);
/// One drive letter's volume into slot 0 of `out`, and the disk geometry when asked.
QUARNLIB_API QuarnBool quarnlib_devel_CollectDriveInfo(char driveLetter, DriveElt& out, DISK_GEOMETRY_EX* geometry,
                                                       QuarnBool unused);
/// Has a write-blocker unit compute its firmware digest; 32 lower-case hex digits into `out`.
QUARNLIB_API QuarnBool quarnlib_devel_GetUsbTambletFirmwareHash(int32_t hdisk, char driveLetter, char* out,
                                                                uint64_t size);
/// Catalog lookup by the name a product reports, limited by a product-id hint other than 0 and -1.
QUARNLIB_API QuarnBool quarnlib_devel_IsValidDeviceString(const char* name, QuarnDevInfo& out, int32_t productId);
/// Catalog lookup by product id.
QUARNLIB_API QuarnBool quarnlib_devel_IsValidProductId(int32_t productId, QuarnDevInfo& out);
