// Helpers of the platform tests: a machine in a temporary folder, and SetupAPI's property change.
#pragma once

#include <zmplatform/drives.h>
#include <zmplatform/setupapi.h>
#include <zmplatform/simulation.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

/// A temporary folder that the machine's relative host folders lie in.
class MachineFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "writeblock-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        zmsim::loadEmptyMachine();
        std::filesystem::remove_all(folder);
    }
    void load(const std::string& json) { ASSERT_EQ(zmsim::loadMachineText(json, "test", folder), ""); }

    std::string folder;
};

inline bool isRoot(char letter)
{
    const auto roots = zmplatform::driveRoots();
    return std::find(roots.begin(), roots.end(), std::string(1, letter) + ":/") != roots.end();
}

/// The device number behind a device path, or -1.
inline int64_t deviceNumberOf(const WCHAR* path)
{
    HANDLE handle = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    STORAGE_DEVICE_NUMBER number{};
    DWORD bytes = 0;
    const BOOL ok = DeviceIoControl(handle, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &bytes,
                                    nullptr);
    CloseHandle(handle);
    return ok ? number.DeviceNumber : -1;
}

/// One interface of a set: its device path and device record; false past the last one.
inline bool interfaceAt(HDEVINFO set, const GUID& interfaceClass, DWORD index, std::wstring& path, SP_DEVINFO_DATA& device)
{
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, index, &interfaceData))
        return false;
    DWORD size = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, &size, nullptr);
    alignas(8) unsigned char buffer[1024] = {};
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer);
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    device = SP_DEVINFO_DATA{};
    device.cbSize = sizeof device;
    if (size > sizeof buffer || !SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, size, nullptr, &device))
        return false;
    path = detail->DevicePath;
    return true;
}

/// A disk-class device found by its number and kept, as the program keeps it between disabling and
/// enabling (a disabled disk cannot be opened to be found again).
class HeldDisk {
public:
    explicit HeldDisk(uint32_t diskNumber)
    {
        set_ = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_DISK, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        std::wstring path;
        for (DWORD i = 0; interfaceAt(set_, GUID_DEVINTERFACE_DISK, i, path, device_); ++i) {
            if (deviceNumberOf(path.c_str()) == diskNumber) {
                found_ = true;
                return;
            }
        }
    }
    ~HeldDisk() { SetupDiDestroyDeviceInfoList(set_); }
    HeldDisk(const HeldDisk&) = delete;
    HeldDisk& operator=(const HeldDisk&) = delete;

    bool found() const { return found_; }

    /// DICS_ENABLE or DICS_DISABLE, scope global; `error` gets GetLastError of the installer call.
    bool change(DWORD stateChange, DWORD* error = nullptr)
    {
        SP_PROPCHANGE_PARAMS params{{sizeof(SP_CLASSINSTALL_HEADER), DIF_PROPERTYCHANGE}, stateChange,
                                    DICS_FLAG_GLOBAL, 0};
        const BOOL set = SetupDiSetClassInstallParamsW(set_, &device_, &params.ClassInstallHeader, sizeof params);
        const BOOL called = SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, set_, &device_);
        if (error)
            *error = GetLastError();
        return set && called;
    }

private:
    HDEVINFO set_ = INVALID_HANDLE_VALUE;
    SP_DEVINFO_DATA device_{};
    bool found_ = false;
};

/// Takes the disk out of service and brings it back.
inline bool remount(uint32_t diskNumber)
{
    HeldDisk disk(diskNumber);
    return disk.found() && disk.change(DICS_DISABLE) && disk.change(DICS_ENABLE);
}
