// The subset of the Windows interface that the storage code calls, declared from scratch with the
// 64-bit Windows layout. On Linux every function answers from the simulated machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#define ZMPLATFORM_API __attribute__((visibility("default")))

// Windows LONG/ULONG are 32 bits wide on every 64-bit Windows, unlike Linux `long`.
typedef uint8_t BYTE;
typedef uint8_t UCHAR;
typedef uint8_t BOOLEAN;
typedef uint16_t USHORT;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint32_t ULONG;
typedef int32_t LONG;
typedef int32_t BOOL;
typedef unsigned int UINT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef void* PVOID;
typedef void* LPVOID;
typedef void* HANDLE;
typedef DWORD* LPDWORD;
typedef wchar_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef const char* LPCSTR;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};
typedef ULARGE_INTEGER* PULARGE_INTEGER;
struct SECURITY_ATTRIBUTES;
struct OVERLAPPED;

// Error codes (GetLastError)
#define ERROR_SUCCESS 0
#define ERROR_INVALID_FUNCTION 1
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_READY 21
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_SEM_TIMEOUT 121
#define ERROR_MORE_DATA 234
#define ERROR_IO_DEVICE 1117
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_UNIDENTIFIED_ERROR 1287

// CreateFileW
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define OPEN_EXISTING 3u

// GetDriveTypeW
#define DRIVE_UNKNOWN 0u
#define DRIVE_NO_ROOT_DIR 1u
#define DRIVE_REMOVABLE 2u
#define DRIVE_FIXED 3u
#define DRIVE_REMOTE 4u
#define DRIVE_CDROM 5u
#define DRIVE_RAMDISK 6u

// GetVolumeInformationW file-system flags
#define FILE_CASE_PRESERVED_NAMES 0x00000002u
#define FILE_UNICODE_ON_DISK 0x00000004u
#define FILE_READ_ONLY_VOLUME 0x00080000u

// DeviceIoControl codes
#define IOCTL_SCSI_PASS_THROUGH_DIRECT 0x0004D014u
#define IOCTL_STORAGE_QUERY_PROPERTY 0x002D1400u
#define IOCTL_STORAGE_GET_DEVICE_NUMBER 0x002D1080u
#define IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS 0x00560000u
#define IOCTL_DISK_GET_DRIVE_GEOMETRY_EX 0x000700A0u

#define SCSI_IOCTL_DATA_OUT 0
#define SCSI_IOCTL_DATA_IN 1
#define SCSI_IOCTL_DATA_UNSPECIFIED 2

#define FILE_DEVICE_DISK 0x00000007u

struct SCSI_PASS_THROUGH_DIRECT {
    USHORT Length;
    UCHAR ScsiStatus;
    UCHAR PathId;
    UCHAR TargetId;
    UCHAR Lun;
    UCHAR CdbLength;
    UCHAR SenseInfoLength;
    UCHAR DataIn;
    ULONG DataTransferLength;
    ULONG TimeOutValue;
    PVOID DataBuffer;
    ULONG SenseInfoOffset;
    UCHAR Cdb[16];
};
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == 56, "SCSI_PASS_THROUGH_DIRECT is 56 bytes");
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, ScsiStatus) == 2, "ScsiStatus at 2");
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataTransferLength) == 12, "DataTransferLength at 12");
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, TimeOutValue) == 16, "TimeOutValue at 16");
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer) == 24, "DataBuffer at 24");
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset) == 32, "SenseInfoOffset at 32");
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb) == 36, "Cdb at 36");

/// The request block that both libraries send: the pass-through record, its sense area and the
/// count of bytes returned, ahead of the data area that starts at byte 96.
struct SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER {
    SCSI_PASS_THROUGH_DIRECT sptd;
    UCHAR padding[4];
    UCHAR SenseBuf[32];
    ULONG BytesReturned;
};
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER) == 96, "request block header is 96 bytes");
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER, SenseBuf) == 60, "sense at 60");
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER, BytesReturned) == 92, "count at 92");

enum STORAGE_PROPERTY_ID : int32_t {
    StorageDeviceProperty = 0,
    StorageAdapterProperty = 1,
};
enum STORAGE_QUERY_TYPE : int32_t {
    PropertyStandardQuery = 0,
    PropertyExistsQuery = 1,
};
struct STORAGE_PROPERTY_QUERY {
    STORAGE_PROPERTY_ID PropertyId;
    STORAGE_QUERY_TYPE QueryType;
    BYTE AdditionalParameters[1];
};
static_assert(sizeof(STORAGE_PROPERTY_QUERY) == 12, "STORAGE_PROPERTY_QUERY is 12 bytes");

enum STORAGE_BUS_TYPE : int32_t {
    BusTypeUnknown = 0,
    BusTypeScsi = 1,
    BusTypeAtapi = 2,
    BusTypeAta = 3,
    BusType1394 = 4,
    BusTypeSsa = 5,
    BusTypeFibre = 6,
    BusTypeUsb = 7,
    BusTypeRAID = 8,
    BusTypeiScsi = 9,
    BusTypeSas = 10,
    BusTypeSata = 11,
};

struct STORAGE_ADAPTER_DESCRIPTOR {
    DWORD Version;
    DWORD Size;
    DWORD MaximumTransferLength;
    DWORD MaximumPhysicalPages;
    DWORD AlignmentMask;
    BOOLEAN AdapterUsesPio;
    BOOLEAN AdapterScansDown;
    BOOLEAN CommandQueueing;
    BOOLEAN AcceleratedTransfer;
    BYTE BusType;
    WORD BusMajorVersion;
    WORD BusMinorVersion;
    BYTE SrbType;
    BYTE AddressType;
};
static_assert(offsetof(STORAGE_ADAPTER_DESCRIPTOR, BusType) == 24, "BusType at 24");
static_assert(sizeof(STORAGE_ADAPTER_DESCRIPTOR) == 32, "STORAGE_ADAPTER_DESCRIPTOR is 32 bytes");

enum MEDIA_TYPE : int32_t {
    RemovableMedia = 11,
    FixedMedia = 12,
};

struct DISK_GEOMETRY {
    LARGE_INTEGER Cylinders;
    MEDIA_TYPE MediaType;
    DWORD TracksPerCylinder;
    DWORD SectorsPerTrack;
    DWORD BytesPerSector;
};
static_assert(sizeof(DISK_GEOMETRY) == 24, "DISK_GEOMETRY is 24 bytes");

struct DISK_GEOMETRY_EX {
    DISK_GEOMETRY Geometry;
    LARGE_INTEGER DiskSize;
    BYTE Data[1];
};
static_assert(sizeof(DISK_GEOMETRY_EX) == 40, "DISK_GEOMETRY_EX is 40 bytes");
static_assert(offsetof(DISK_GEOMETRY_EX, Geometry.BytesPerSector) == 20, "BytesPerSector at 20");
static_assert(offsetof(DISK_GEOMETRY_EX, DiskSize) == 24, "DiskSize at 24");

struct DISK_EXTENT {
    DWORD DiskNumber;
    LARGE_INTEGER StartingOffset;
    LARGE_INTEGER ExtentLength;
};
static_assert(sizeof(DISK_EXTENT) == 24, "DISK_EXTENT is 24 bytes");

struct VOLUME_DISK_EXTENTS {
    DWORD NumberOfDiskExtents;
    DISK_EXTENT Extents[1];
};
static_assert(sizeof(VOLUME_DISK_EXTENTS) == 32, "VOLUME_DISK_EXTENTS is 32 bytes");
static_assert(offsetof(VOLUME_DISK_EXTENTS, Extents) == 8, "Extents at 8");

struct STORAGE_DEVICE_NUMBER {
    DWORD DeviceType;
    DWORD DeviceNumber;
    DWORD PartitionNumber;
};
static_assert(sizeof(STORAGE_DEVICE_NUMBER) == 12, "STORAGE_DEVICE_NUMBER is 12 bytes");

extern "C" {
ZMPLATFORM_API DWORD GetLastError();
ZMPLATFORM_API void SetLastError(DWORD code);

/// Returns the bit mask of the drive letters that exist (bit 0 = A:).
ZMPLATFORM_API DWORD GetLogicalDrives();
/// Returns the DRIVE_* kind of a root path such as "E:\".
ZMPLATFORM_API UINT GetDriveTypeW(LPCWSTR rootPath);
/// Opens a volume ("\\?\E:", "\\.\E:"); INVALID_HANDLE_VALUE and GetLastError on failure.
ZMPLATFORM_API HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                                  SECURITY_ATTRIBUTES* securityAttributes, DWORD creationDisposition,
                                  DWORD flagsAndAttributes, HANDLE templateFile);
ZMPLATFORM_API BOOL CloseHandle(HANDLE handle);
/// Label (nameSize in characters), serial, maximum component length, flags and file-system name.
ZMPLATFORM_API BOOL GetVolumeInformationW(LPCWSTR rootPath, LPWSTR volumeName, DWORD volumeNameSize,
                                          LPDWORD serialNumber, LPDWORD maxComponentLength,
                                          LPDWORD fileSystemFlags, LPWSTR fileSystemName,
                                          DWORD fileSystemNameSize);
ZMPLATFORM_API BOOL GetDiskFreeSpaceExW(LPCWSTR directory, PULARGE_INTEGER freeBytesAvailableToCaller,
                                        PULARGE_INTEGER totalBytes, PULARGE_INTEGER totalFreeBytes);
ZMPLATFORM_API BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize,
                                    LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned,
                                    OVERLAPPED* overlapped);

/// Sleeps for the given milliseconds times the time-scale setting.
ZMPLATFORM_API void Sleep(DWORD milliseconds);

/// Writes one piece of debug output to the sink chosen by DREVIK_DEBUG_OUTPUT.
ZMPLATFORM_API void OutputDebugStringA(LPCSTR text);
ZMPLATFORM_API void OutputDebugStringW(LPCWSTR text);

/// A named mutex as a handle that nothing reads: no process here decides anything by it. Never null.
ZMPLATFORM_API HANDLE CreateMutexW(SECURITY_ATTRIBUTES* mutexAttributes, BOOL initialOwner, LPCWSTR name);
}

// Modules and the volume names of mount points.
struct ZmModule;
typedef ZmModule* HMODULE;
typedef void (*FARPROC)();

extern "C" {
/// Loads a system module by name ("ntdll.dll"); null and GetLastError on failure.
ZMPLATFORM_API HMODULE LoadLibraryW(LPCWSTR fileName);
/// The address of an entry point of a loaded module; null and GetLastError when it has none.
ZMPLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
/// Releases one LoadLibraryW reference; entry points already looked up stay callable.
ZMPLATFORM_API BOOL FreeLibrary(HMODULE module);
/// The volume name ("\\?\Volume{...}\") of a mount point "X:\"; bufferLength in characters.
ZMPLATFORM_API BOOL GetVolumeNameForVolumeMountPointW(LPCWSTR volumeMountPoint, LPWSTR volumeName,
                                                      DWORD bufferLength);
}

namespace zmplatform {

/// Returns the default value of a registry key ("HKEY_LOCAL_MACHINE\\SOFTWARE\\...") or "" (UTF-8).
ZMPLATFORM_API std::string registryDefaultValue(const std::string& key);

/// Returns the factor from DREVIK_TIME_SCALE (1 when unset) by which every timed wait is multiplied.
ZMPLATFORM_API double timeScale();

/// Returns `milliseconds` multiplied by the time scale, rounded to whole milliseconds.
ZMPLATFORM_API int64_t scaledMilliseconds(int64_t milliseconds);

}  // namespace zmplatform
