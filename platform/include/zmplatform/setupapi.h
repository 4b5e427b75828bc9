// The SetupAPI subset that finds a disk's device interface and takes the device out of service and
// back, declared from scratch with the 64-bit Windows layout.
#pragma once

#include <zmplatform/windows.h>

typedef uintptr_t ULONG_PTR;
typedef void* HDEVINFO;
typedef void* HWND;
typedef UINT DI_FUNCTION;

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

inline bool operator==(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           __builtin_memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

// Device-interface classes of storage devices.
inline constexpr GUID GUID_DEVINTERFACE_DISK = {0x53f56307, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};
inline constexpr GUID GUID_DEVINTERFACE_CDROM = {0x53f56308, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};
inline constexpr GUID GUID_DEVINTERFACE_FLOPPY = {0x53f56311, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};

#define DIGCF_PRESENT 0x00000002u
#define DIGCF_DEVICEINTERFACE 0x00000010u
#define SPINT_ACTIVE 0x00000001u
#define DIF_PROPERTYCHANGE 0x00000012u
#define DICS_ENABLE 0x00000001u
#define DICS_DISABLE 0x00000002u
#define DICS_FLAG_GLOBAL 0x00000001u

#define ERROR_NO_MORE_ITEMS 259
#define ERROR_INVALID_USER_BUFFER 1784
#define ERROR_NOT_DISABLEABLE 0xE0000231u

struct SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};
static_assert(sizeof(SP_DEVINFO_DATA) == 32, "SP_DEVINFO_DATA is 32 bytes");

struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
};
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 32, "SP_DEVICE_INTERFACE_DATA is 32 bytes");

struct SP_DEVICE_INTERFACE_DETAIL_DATA_W {
    DWORD cbSize;
    WCHAR DevicePath[1];
};
static_assert(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) == 4, "DevicePath at 4");

struct SP_CLASSINSTALL_HEADER {
    DWORD cbSize;
    DI_FUNCTION InstallFunction;
};
static_assert(sizeof(SP_CLASSINSTALL_HEADER) == 8, "SP_CLASSINSTALL_HEADER is 8 bytes");

struct SP_PROPCHANGE_PARAMS {
    SP_CLASSINSTALL_HEADER ClassInstallHeader;
    DWORD StateChange;
    DWORD Scope;
    DWORD HwProfile;
};
static_assert(sizeof(SP_PROPCHANGE_PARAMS) == 20, "SP_PROPCHANGE_PARAMS is 20 bytes");

extern "C" {
/// A set of the present (DIGCF_PRESENT) interfaces of an interface class (DIGCF_DEVICEINTERFACE);
/// INVALID_HANDLE_VALUE and GetLastError on failure.
ZMPLATFORM_API HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags);
/// The interface at `memberIndex`; FALSE with ERROR_NO_MORE_ITEMS past the last one.
ZMPLATFORM_API BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, SP_DEVINFO_DATA* deviceInfo, const GUID* interfaceClass,
                                                DWORD memberIndex, SP_DEVICE_INTERFACE_DATA* interfaceData);
/// The interface's device path and its device record; `requiredSize` in bytes is set even when
/// the detail buffer is missing or too small (then FALSE with ERROR_INSUFFICIENT_BUFFER).
ZMPLATFORM_API BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* interfaceData,
                                                     SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD detailSize,
                                                     DWORD* requiredSize, SP_DEVINFO_DATA* deviceInfo);
/// Stores the class-install parameters of a device of the set (a null header clears them).
ZMPLATFORM_API BOOL SetupDiSetClassInstallParamsW(HDEVINFO set, SP_DEVINFO_DATA* deviceInfo,
                                                  SP_CLASSINSTALL_HEADER* params, DWORD paramsSize);
/// Runs the class installer: DIF_PROPERTYCHANGE enables or disables the device as its stored
/// parameters say.
ZMPLATFORM_API BOOL SetupDiCallClassInstaller(DI_FUNCTION installFunction, HDEVINFO set, SP_DEVINFO_DATA* deviceInfo);
ZMPLATFORM_API BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);
}
