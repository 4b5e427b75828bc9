// SetupAPI over the simulated machine: the storage classes' interfaces, and disks taken out of
// service and back.
#include "disk_control.h"

#include <cwchar>
#include <vector>

namespace {

// C: on disk 0, a CD-ROM on disk 2, a floppy on disk 4, a disk without volumes, a removable disk.
const char* kStorageClasses = R"({
  "volumes": [ { "letter": "C", "type": "fixed", "disks": [0] },
               { "letter": "D", "type": "cdrom", "disks": [2] },
               { "letter": "A", "type": "removable", "disks": [4], "floppy": true },
               { "letter": "F", "type": "removable", "disks": [6] } ],
  "disks": [ { "number": 0, "busType": 11 }, { "number": 2, "busType": 2 }, { "number": 4, "busType": 7 },
             { "number": 5, "busType": 11 }, { "number": 6, "busType": 7 } ] })";

using SetupApi = MachineFolder;

// Builds a device-interface set of the given class and walks it with interfaceAt until that
// returns false. For each path it records the device number, or -1 when the path cannot be opened.
// The set is destroyed before returning, so callers can compare open counts. The default flags
// include DIGCF_PRESENT, and callers may pass other flags.
std::vector<int64_t> listedDisks(const GUID& interfaceClass, DWORD flags = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)
{
    std::vector<int64_t> numbers;
    HDEVINFO set = SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr, flags);
    EXPECT_NE(set, INVALID_HANDLE_VALUE);
    std::wstring path;
    SP_DEVINFO_DATA device;
    for (DWORD i = 0; interfaceAt(set, interfaceClass, i, path, device); ++i)
        numbers.push_back(deviceNumberOf(path.c_str()));
    // interfaceAt also stops the loop when a detail call fails, so this last error separates a
    // normal end of the list from a failure partway through.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    return numbers;
}

// Each class GUID lists only its own devices, in ascending number. The disk class lists 0, 5 (a
// disk with no volume) and 6 (removable), the CD-ROM class lists 2, and the floppy class lists 4.
// Equal handle counts before and after, and no open sets, show that listing closes everything it
// opened.
TEST_F(SetupApi, EachStorageClassListsItsDisksInNumberOrder)
{
    load(kStorageClasses);
    const size_t handles = zmsim::openHandleCount();
    struct Case {
        const char* name;
        GUID interfaceClass;
        std::vector<int64_t> disks;
    };
    const Case cases[] = {
        {"disk", GUID_DEVINTERFACE_DISK, {0, 5, 6}},
        {"CD-ROM", GUID_DEVINTERFACE_CDROM, {2}},
        {"floppy", GUID_DEVINTERFACE_FLOPPY, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listedDisks(c.interfaceClass), c.disks);
    }
    EXPECT_EQ(zmsim::openHandleCount(), handles);
    EXPECT_EQ(zmsim::openDeviceInfoSetCount(), 0u);
}

// Steps through the size protocol of SetupDiGetDeviceInterfaceDetailW for the CD-ROM on disk 2,
// using one set for every call.
TEST_F(SetupApi, DetailRecordSizesAndBufferChecks)
{
    load(kStorageClasses);
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_CDROM, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_CDROM, 0, &interfaceData));
    EXPECT_TRUE(interfaceData.InterfaceClassGuid == GUID_DEVINTERFACE_CDROM);
    // The set was built for the CD-ROM class, so asking it for a disk interface finds nothing,
    // even at index 0.
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_DISK, 0, &interfaceData))
        << "a set holds one class";

    DWORD size = 0;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, &size, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    const std::wstring expected = L"\\\\?\\zmsim#cdrom#2#{53f56308-b6bf-11d0-94f2-00a0c91efb8b}";
    // The needed size is the cbSize DWORD plus the path and its terminator in WCHARs. For example,
    // a 10-character path would need 4 + 11 * 2 = 26 bytes.
    EXPECT_EQ(size, sizeof(DWORD) + (expected.size() + 1) * sizeof(WCHAR)) << "wide characters of this platform";

    alignas(8) unsigned char buffer[1024] = {};
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer);
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    // A buffer one byte below the reported size is still refused with ERROR_INSUFFICIENT_BUFFER.
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, size - 1, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    detail->cbSize = size;  // the whole record's size instead of the header's is a caller's mistake
    // cbSize is checked against the fixed header size, so this call fails with
    // ERROR_INVALID_USER_BUFFER even though the buffer is big enough.
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, size, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    // With the header size restored and the exact buffer size, the call fills both the path and
    // the device record. A nonzero DevInst shows the record was filled.
    ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, size, nullptr, &device));
    EXPECT_EQ(std::wstring(detail->DevicePath), expected);
    EXPECT_NE(device.DevInst, 0u);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    // Destroying the same handle a second time fails with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set)) << "a set is destroyed once";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Disk 3 carries both E and G, so disabling it through HeldDisk removes both from every view the
// test checks, while C on disk 0 stays. The full mask is bits 2, 4 and 6, which is 4 + 16 + 64 =
// 0x54. HeldDisk keeps the device record from before the disable, and the later enable uses that
// record.
TEST_F(SetupApi, DisabledDiskLeavesWithItsVolumesAndComesBack)
{
    load(R"({ "volumes": [ { "letter": "C", "type": "fixed", "disks": [0] }, { "letter": "E", "type": "fixed", "disks": [3] },
                           { "letter": "G", "type": "fixed", "disks": [3] } ],
              "disks": [ { "number": 0, "busType": 11 }, { "number": 3, "busType": 7 } ] })");
    const DWORD all = (1u << ('C' - 'A')) | (1u << ('E' - 'A')) | (1u << ('G' - 'A'));
    HeldDisk disk(3);
    ASSERT_TRUE(disk.found());
    ASSERT_TRUE(disk.change(DICS_DISABLE));

    EXPECT_TRUE(zmsim::isDiskDisabled(3));
    EXPECT_FALSE(zmsim::isDiskDisabled(0));
    EXPECT_EQ(GetLogicalDrives(), 1u << ('C' - 'A'));
    EXPECT_EQ(zmplatform::driveRoots(), std::vector<std::string>{"C:/"});
    EXPECT_EQ(CreateFileW(L"\\\\.\\E:", 0, 3, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetDriveTypeW(L"E:\\"), DRIVE_NO_ROOT_DIR);
    DWORD flags = 0;
    EXPECT_FALSE(GetVolumeInformationW(L"G:\\", nullptr, 0, nullptr, nullptr, &flags, nullptr, 0));
    WCHAR dos[64];
    EXPECT_EQ(QueryDosDeviceW(L"E:", dos, 64), 0u);
    // With DIGCF_PRESENT, the disabled disk is left out. Without it, the disk is listed, but its
    // path cannot be opened, so -1 stands in its place.
    EXPECT_EQ(listedDisks(GUID_DEVINTERFACE_DISK), std::vector<int64_t>{0}) << "no longer present";
    EXPECT_EQ(listedDisks(GUID_DEVINTERFACE_DISK, DIGCF_DEVICEINTERFACE), (std::vector<int64_t>{0, -1}))
        << "listed without DIGCF_PRESENT, but cannot be opened";
    // A second disable of an already disabled disk still succeeds.
    EXPECT_TRUE(disk.change(DICS_DISABLE)) << "disabling twice changes nothing";

    ASSERT_TRUE(disk.change(DICS_ENABLE));
    EXPECT_FALSE(zmsim::isDiskDisabled(3));
    EXPECT_EQ(GetLogicalDrives(), all);
    EXPECT_EQ(zmplatform::driveRoots(), (std::vector<std::string>{"C:/", "E:/", "G:/"}));
    EXPECT_EQ(listedDisks(GUID_DEVINTERFACE_DISK), (std::vector<int64_t>{0, 3}));

    // The three recorded changes are the disable, the repeated disable and the enable, in call
    // order.
    const auto changes = zmsim::propertyChanges();
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].stateChange, DICS_DISABLE);
    EXPECT_EQ(changes[2].stateChange, DICS_ENABLE);
    EXPECT_EQ(changes[2].diskNumber, 3u);
}

// Each case injects one pnp failure. The failing change returns false, change() hands back
// GetLastError, and the disk keeps its state. A failed disable leaves the disk enabled with E
// present. A failed enable leaves it disabled with E gone. The failed attempt is still recorded as
// the last change, marked not succeeded.
TEST_F(SetupApi, InjectedFailuresLeaveTheDiskAsItWas)
{
    struct Case {
        const char* pnp;
        DWORD failing;
        DWORD error;
        bool disabledAfter;
    };
    const Case cases[] = {
        {R"({ "disableFails": true })", DICS_DISABLE, ERROR_NOT_DISABLEABLE, false},
        {R"({ "enableFails": true })", DICS_ENABLE, ERROR_IO_DEVICE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pnp);
        load(std::string(R"({ "volumes": [ { "letter": "E", "type": "fixed", "disks": [3] } ],
                              "disks": [ { "number": 3, "busType": 7, "pnp": )") + c.pnp + " } ] }");
        HeldDisk disk(3);
        ASSERT_TRUE(disk.found());
        // To test a failing enable, the disk must first be disabled, and that disable has no
        // injected failure.
        if (c.failing == DICS_ENABLE) {
            ASSERT_TRUE(disk.change(DICS_DISABLE));
        }
        DWORD error = 0;
        EXPECT_FALSE(disk.change(c.failing, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(zmsim::isDiskDisabled(3), c.disabledAfter);
        EXPECT_EQ(isRoot('E'), !c.disabledAfter);
        EXPECT_FALSE(zmsim::propertyChanges().back().succeeded);
    }
}

// SetupDiCallClassInstaller must refuse in three cases: when no parameters were set, when the
// function code is other than DIF_PROPERTYCHANGE, and when no device record is given. None of
// these disables disk 0 or records a change. A class set requested without DIGCF_DEVICEINTERFACE
// is not created at all.
TEST_F(SetupApi, InstallerWithoutParametersOrForAnotherFunctionFails)
{
    load(kStorageClasses);
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_DISK, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    std::wstring path;
    SP_DEVINFO_DATA device;
    ASSERT_TRUE(interfaceAt(set, GUID_DEVINTERFACE_DISK, 0, path, device));
    EXPECT_FALSE(SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, set, &device)) << "no parameters set";
    SP_PROPCHANGE_PARAMS params{{sizeof(SP_CLASSINSTALL_HEADER), DIF_PROPERTYCHANGE}, DICS_DISABLE, DICS_FLAG_GLOBAL, 0};
    ASSERT_TRUE(SetupDiSetClassInstallParamsW(set, &device, &params.ClassInstallHeader, sizeof params));
    EXPECT_FALSE(SetupDiCallClassInstaller(0x13, set, &device)) << "only the property change is simulated";
    EXPECT_FALSE(SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, set, nullptr));
    EXPECT_FALSE(zmsim::isDiskDisabled(0));
    EXPECT_TRUE(zmsim::propertyChanges().empty());
    SetupDiDestroyDeviceInfoList(set);
    EXPECT_EQ(SetupDiGetClassDevsW(&GUID_DEVINTERFACE_DISK, nullptr, nullptr, DIGCF_PRESENT), INVALID_HANDLE_VALUE)
        << "device-interface sets only";
}

// remount(3) succeeds and leaves the disk enabled, yet E is absent right away. Since E is the only
// volume, GetLogicalDrives gives 0. After the 30 s wait, remountDelayMs 20000 has passed and E is
// back, while with neverRemounts it stays gone.
TEST_F(SetupApi, VolumesReturnAfterTheDelayOrNever)
{
    struct Case {
        const char* pnp;
        bool backAfterWait;
    };
    const Case cases[] = {
        {R"({ "remountDelayMs": 20000 })", true},
        {R"({ "neverRemounts": true })", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pnp);
        load(std::string(R"({ "volumes": [ { "letter": "E", "type": "fixed", "disks": [3] } ],
                              "disks": [ { "number": 3, "busType": 7, "pnp": )") + c.pnp + " } ] }");
        ASSERT_TRUE(remount(3));
        EXPECT_FALSE(zmsim::isDiskDisabled(3)) << "enabled, though its volumes are not back";
        EXPECT_FALSE(isRoot('E'));
        EXPECT_EQ(GetLogicalDrives(), 0u);
        Sleep(30000);
        EXPECT_EQ(isRoot('E'), c.backAfterWait);
    }
}

}  // namespace
