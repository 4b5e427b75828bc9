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
