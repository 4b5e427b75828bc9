// The upload-target check: the bridge-chip device found now must be the device the page shows.
#include "bridge_test_util.h"

#include "DeviceIoManager.h"
#include "FieldText.h"
#include "ScanAllWorker.h"

namespace {

Device shownDevice(int productId, const char* serial)
{
    // Only the product id and the dock serial are set; every other Device field keeps its default
    // value.
    Device device;
    device.dock.productId = productId;
    setFieldText(device.dock.serialNumber, serial);
    return device;
}

/// The bridge-chip dock of `dock(18)` with another serial number.
std::string dockWithSerial(const std::string& serial)
{
    // Only the first occurrence of the usual serial is replaced. The dock text holds it exactly
    // once, so find never returns npos here.
    std::string json = dock(18);
    const std::string usual = "FJ4-000812";
    return json.replace(json.find(usual), usual.size(), serial);
}

}  // namespace

// Product id 31 matches the dock whose key says 49, and 30 does not. The serial comparison is
// exact: a different letter case, or one character too many or too few, counts as another device.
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
        {"serial in other letter case", "{\"docks\": [" + dock(18) + "]}", shownDevice(31, "fj4-000812"), false,
         "The device detected does not match the intended target."},
        {"shown serial one character short", "{\"docks\": [" + dock(18) + "]}", shownDevice(31, "FJ4-00081"), false,
         "The device detected does not match the intended target."},
        {"shown serial one character long", "{\"docks\": [" + dock(18) + "]}", shownDevice(31, "FJ4-0008120"),
         false, "The device detected does not match the intended target."},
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
        // The error is preset to "stale" so the check is seen to overwrite it, and to clear it to
        // "" when the device matches.
        QString error = "stale";
        OxDeviceMgr* found = DeviceIoManager::GetOxDeviceMgr(c.device, &error);
        EXPECT_EQ(found, c.found ? &mgr() : nullptr) << c.name;
        EXPECT_EQ(error.toStdString(), c.error) << c.name;
        // A null error pointer must be accepted on every path, including the failing ones, without
        // a throw.
        EXPECT_NO_THROW(DeviceIoManager::GetOxDeviceMgr(c.device, nullptr)) << c.name;
    }
}

TEST_F(BridgeTest, ADockWithALongSerialIsRecognisedAsTheScanKeptIt)
{
    const std::string serial = "FJ4-0123456789-ABCDEFGHIJ-9876";
    ASSERT_EQ(serial.size(), 30u);
    loadMachine(machineWith("{\"docks\": [" + dockWithSerial(serial) + "]}"));
    QVector<Device> devices;
    QVector<IncompatibleDevice> incompatible;
    ScanAllWorker(&devices, &incompatible).Scan();
    ASSERT_EQ(devices.size(), 1);
    const Device scanned = devices[0];
    // The scan keeps only the first 20 characters of a 30-character serial.
    EXPECT_EQ(fieldText(scanned.dock.serialNumber).toStdString(), serial.substr(0, 20));

    struct Case {
        const char* name;
        std::string serialNow;
        bool found;
        const char* error;
    } const cases[] = {
        {"the same dock", serial, true, ""},
        {"first 20 characters differ", "FJ4-0123456789-ABCDXFGHIJ-9876", false,
         "The device detected does not match the intended target."},
    };
    for (const Case& c : cases) {
        loadMachine(machineWith("{\"docks\": [" + dockWithSerial(c.serialNow) + "]}"));
        QString error = "stale";
        EXPECT_EQ(DeviceIoManager::GetOxDeviceMgr(scanned, &error), c.found ? &mgr() : nullptr) << c.name;
        EXPECT_EQ(error.toStdString(), c.error) << c.name;
    }
}

TEST_F(BridgeTest, UploadTargetCheckFillsAFreshInformationObject)
{
    loadMachine(machineWith("{\"docks\": [" + dock(18) + "]}"));
    // The result is compared only to null. The interest here is in how many library calls were
    // made.
    ASSERT_NE(DeviceIoManager::GetOxDeviceMgr(shownDevice(31, "FJ4-000812"), nullptr), nullptr);
    // One object for the search, one for the check.
    EXPECT_EQ(callsOf("zmOxGetDeviceInfo").size(), 2u);
}

// No fixture is used, so the test clears the machine and the singleton itself before building the
// DeviceIoManager.
TEST(DeviceIoManagerLife, CreatesOpensClosesAndDestroysTheBridgeChipManager)
{
    zmsim::loadEmptyMachine();
    zmSingleton<OxDeviceMgr>::Destroy();
    {
        DeviceIoManager manager;
        // Construction makes exactly one library call, zmOxInit, and it raises nothing.
        ASSERT_EQ(zmsim::bridgeChipCalls().size(), 1u);
        EXPECT_EQ(zmsim::bridgeChipCalls()[0].function, "zmOxInit");
        EXPECT_EQ(zmsim::bridgeChipCalls()[0].exception, "");
    }
    const auto calls = zmsim::bridgeChipCalls();
    ASSERT_EQ(calls.size(), 2u);
    // Leaving the scope adds exactly one more call, zmOxRelease.
    EXPECT_EQ(calls[1].function, "zmOxRelease");
    // A later user builds a fresh manager, which has not searched yet.
    EXPECT_FALSE(zmSingleton<OxDeviceMgr>::Instance()->IsReady());
    EXPECT_EQ(zmSingleton<OxDeviceMgr>::Instance()->GetFindMethod(), 0);
    // The fresh singleton is opened and then destroyed, so the test ends without a live manager.
    zmSingleton<OxDeviceMgr>::Instance()->Open();
    zmSingleton<OxDeviceMgr>::Destroy();
}
