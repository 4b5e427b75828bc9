// The upload-target check: the bridge-chip device found now must be the device the page shows.
#include "bridge_test_util.h"

#include "DeviceIoManager.h"
#include "FieldText.h"

namespace {

Device shownDevice(int productId, const char* serial)
{
    Device device;
    device.dock.productId = productId;
    setFieldText(device.dock.serialNumber, serial);
    return device;
}

}  // namespace

TEST_F(BridgeTest, UploadTargetCheckGivesEachOfItsTexts)
{
    struct Case {
        const char* name;
        std::string bridgeChips;
        Device device;
        bool found;
        const char* error;
    } const cases[] = {
        {"same device", "{\"docks\": [" + dock(18) + "]}", shownDevice(31, "FJ4-000812"), true, ""},
        {"another serial number", "{\"docks\": [" + dock(18) + "]}", shownDevice(31, "FJ4-000813"), false,
         "The device detected does not match the intended target."},
        {"another product", "{\"docks\": [" + dock(18) + "]}", shownDevice(30, "FJ4-000812"), false,
         "The device detected does not match the intended target."},
        {"nothing attached", "{\"docks\": []}", shownDevice(31, "FJ4-000812"), false,
         "The device could not be found."},
        {"not ready", "{\"findResults\": [3, 3], \"docks\": [" + dock(18) + "]}", shownDevice(31, "FJ4-000812"),
         false, "The device is not ready for upload. Try resetting the device."},
        {"search raises", "{\"exceptions\": [{\"function\": \"zmOxFindFireWireDevice\", \"text\": \"Bus reset\"}, "
                          "{\"function\": \"zmOxFindUsbDevice\", \"text\": \"Bus reset\"}], "
                          "\"docks\": [" + dock(18) + "]}",
         shownDevice(31, "FJ4-000812"), false, "The device is not ready for upload. Try resetting the device."},
        {"information cannot be read",
         "{\"exceptions\": [{\"function\": \"zmOxGetDeviceInfo\", \"call\": 2, \"text\": \"Bus reset\"}], "
         "\"docks\": [" + dock(18) + "]}",
         shownDevice(31, "FJ4-000812"), false, "Unknown error occurred. Try resetting the device."},
    };
    for (const Case& c : cases) {
        loadMachine(machineWith(c.bridgeChips));
        QString error = "stale";
        OxDeviceMgr* found = DeviceIoManager::GetOxDeviceMgr(c.device, &error);
        EXPECT_EQ(found, c.found ? &mgr() : nullptr) << c.name;
        EXPECT_EQ(error.toStdString(), c.error) << c.name;
        EXPECT_NO_THROW(DeviceIoManager::GetOxDeviceMgr(c.device, nullptr)) << c.name;
    }
}

TEST_F(BridgeTest, UploadTargetCheckFillsAFreshInformationObject)
{
    loadMachine(machineWith("{\"docks\": [" + dock(18) + "]}"));
    ASSERT_NE(DeviceIoManager::GetOxDeviceMgr(shownDevice(31, "FJ4-000812"), nullptr), nullptr);
    // One object for the search, one for the check.
    EXPECT_EQ(callsOf("zmOxGetDeviceInfo").size(), 2u);
}

TEST(DeviceIoManagerLife, CreatesOpensClosesAndDestroysTheBridgeChipManager)
{
    zmsim::loadEmptyMachine();
    zmSingleton<OxDeviceMgr>::Destroy();
    {
        DeviceIoManager manager;
        ASSERT_EQ(zmsim::bridgeChipCalls().size(), 1u);
        EXPECT_EQ(zmsim::bridgeChipCalls()[0].function, "zmOxInit");
        EXPECT_EQ(zmsim::bridgeChipCalls()[0].exception, "");
    }
    const auto calls = zmsim::bridgeChipCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].function, "zmOxRelease");
    // A later user builds a fresh manager, which has not searched yet.
    EXPECT_FALSE(zmSingleton<OxDeviceMgr>::Instance()->IsReady());
    EXPECT_EQ(zmSingleton<OxDeviceMgr>::Instance()->GetFindMethod(), 0);
    zmSingleton<OxDeviceMgr>::Instance()->Open();
    zmSingleton<OxDeviceMgr>::Destroy();
}
