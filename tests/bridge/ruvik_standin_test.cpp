// The uploader library's stand-in: what the machine description scripts, and how it answers.
#include "bridge_test_util.h"

#include "CapabilityRules.h"
#include "Device.h"

#include <cstring>
#include <type_traits>

std::string searchCatchingUploaderException();  // in the bridge_catcher shared object

static_assert(sizeof(zmOxDeviceInfo) <= 2400, "fits the storage the program allocates");
static_assert(std::is_trivially_destructible<zmOxDeviceInfo>::value, "freed without a destructor call");

TEST(RuvikStandIn, MachineDescriptionRefusesWhatItDoesNotKnow)
{
    struct Case {
        std::string json;
        const char* error;
    } const cases[] = {
        {machineWith("{\"docks\": [{\"chipType\": 18, \"colour\": \"red\"}]}"),
         "(test): bridgeChips.docks[0].colour: unknown key"},
        {machineWith("{\"bogus\": 1}"), "(test): bridgeChips.bogus: unknown key"},
        {machineWith("{\"docks\": [{\"attached\": \"sata\"}]}"),
         "(test): bridgeChips.docks[0].attached: 'sata' is not one of usb, firewire, none"},
        {machineWith("{\"docks\": [{\"onlyWhileDiskDisabled\": 3}]}"),
         "(test): bridgeChips.docks[0].onlyWhileDiskDisabled: no disk with number 3"},
        {machineWith("{\"exceptions\": [{\"function\": \"zmOxFormat\", \"text\": \"x\"}]}"),
         "(test): bridgeChips.exceptions[0].function: not one of the uploader library's nine functions"},
        {machineWith("{\"exceptions\": [{\"function\": \"zmOxInit\"}]}"),
         "(test): bridgeChips.exceptions[0].text: required key is missing"},
        {machineWith("{\"docks\": [{\"configBlockHex\": \"00\"}]}"),
         "(test): bridgeChips.docks[0].configBlockHex: expected 32 hex digits, found 2"},
        {machineWith("{\"docks\": [{\"customDataHex\": \"" + std::string(130, '0') + "\"}]}"),
         "(test): bridgeChips.docks[0].customDataHex: more than 64 bytes"},
        {machineWith("{\"findResults\": [\"4\"]}"),
         "(test): bridgeChips.findResults[0]: expected an integer, found string"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zmsim::loadMachineText(c.json, "(test)"), c.error) << c.json;
    zmsim::loadEmptyMachine();
}

TEST(RuvikStandIn, ThrowInsideTheLibraryIsCaughtInAnotherSharedObject)
{
    ASSERT_EQ(zmsim::loadMachineText(
                  machineWith("{\"exceptions\": [{\"function\": \"zmOxFindUsbDevice\", \"text\": \"Read Failed\"}]}")),
              "");
    EXPECT_EQ(searchCatchingUploaderException(), "caught: Read Failed");
    zmsim::loadEmptyMachine();
}

TEST(RuvikStandIn, ClosedLibraryAnswersSanely)
{
    ASSERT_EQ(zmsim::loadMachineText(machineWith("{\"docks\": [" + dock(18) + "]}")), "");
    zmOxRelease();
    int count = 7;
    int result = 7;
    zmOxFindUsbDevice(&count, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(count, 0);
    zmOxFindFireWireDevice(nullptr, nullptr);
    OxDeviceInfoPtr info = newOxDeviceInfo();
    EXPECT_THROW(zmOxGetDeviceInfo(info.get()), zmOxException);
    uint32_t block[4] = {};
    EXPECT_THROW(zmOxReadConfigBlock(block, 4), zmOxException);
    EXPECT_THROW(zmOxUploadConfig(nullptr, info.get(), nullptr), zmOxException);
    EXPECT_STREQ(zmOxResultText(1), "No device found.");
    EXPECT_STREQ(zmOxResultText(3), "Device not ready (code 3).");
    EXPECT_EQ(callTrace(), (std::vector<std::string>{
                               "zmOxRelease", "zmOxFindUsbDevice/2/1", "zmOxFindFireWireDevice/1/1",
                               "zmOxGetDeviceInfo!No device found.", "zmOxReadConfigBlock!No device found.",
                               "zmOxUploadConfig!No device found.", "zmOxResultText", "zmOxResultText"}));
    // Opening needs the settings file in the folder given.
    EXPECT_THROW(zmOxInit(L"/nonexistent/", 0, 0), zmOxException);
    EXPECT_THROW(zmOxInit(nullptr, 0, 0), zmOxException);
    zmsim::loadEmptyMachine();
}

TEST_F(BridgeTest, EveryFieldReachesTheInformationObject)
{
    loadMachine(machineWith(R"json({"docks": [{"attached": "usb", "firmware": "Bridge FW f_10_0003 build 7", "chipType": 16,
        "vendorName": "Quarn", "fireWireVendorId": 42268, "chipIdHi": 7, "chipIdLo": 305419896,
        "usbVendorId": 12122, "productId": 49, "productName": "Brattle 4 (2 bay)", "serialNumber": "BR4-1",
        "customDataHex": "01020304"}]})json"));
    ASSERT_EQ(mgr().FindDevice(), 4);
    EXPECT_EQ(mgr().GetFirmwareString(), "Bridge FW f_10_0003 build 7");
    EXPECT_EQ(mgr().GetChipType(), 16);
    EXPECT_EQ(mgr().GetVendorName(), "Quarn");
    EXPECT_EQ(mgr().GetFireWireVendorId(), 42268);
    EXPECT_EQ(mgr().GetChipIdHi(), 7);
    EXPECT_EQ(mgr().GetChipIdLo(), 305419896);
    EXPECT_EQ(mgr().GetUsbVendorId(), 12122);
    EXPECT_EQ(mgr().GetProductId(), 49u);
    EXPECT_EQ(mgr().GetProductName(), "Brattle 4 (2 bay)");
    EXPECT_EQ(mgr().GetSerialNumber(), "BR4-1");
    ASSERT_NE(mgr().GetCustomData(), nullptr);
    EXPECT_EQ(hexText(std::vector<uint8_t>(mgr().GetCustomData(), mgr().GetCustomData() + 6)), "01 02 03 04 00 00");
}

TEST_F(BridgeTest, TextsThatFillTheirFieldsAreReadWithinThem)
{
    const std::string serial(zmOxDeviceInfo::serialNumberSize, 'S');
    loadMachine(machineWith("{\"docks\": [{\"serialNumber\": \"" + serial + "\", \"productName\": \"" +
                            std::string(zmOxDeviceInfo::productNameSize, 'P') + "\"}]}"));
    ASSERT_EQ(mgr().FindDevice(), 4);
    EXPECT_EQ(mgr().GetSerialNumber().toStdString(), serial);
    EXPECT_EQ(mgr().GetProductName().size(), static_cast<int>(zmOxDeviceInfo::productNameSize));
}

TEST_F(BridgeTest, DockWithoutProductIdReachesTheEnclosureNameRule)
{
    loadMachine(machineWith("{\"docks\": [{\"chipType\": 18, \"productName\": \"" +
                            enclosureModelNames().at(4).toStdString() + "\"}]}"));
    ASSERT_EQ(mgr().FindDevice(), 4);
    EXPECT_EQ(mgr().GetProductId(), 0xFFFFFFFFu);
    const int pid = catalogProductId(static_cast<int>(mgr().GetProductId()));
    EXPECT_EQ(pid, -1);
    EXPECT_TRUE(supportsEnclosureAlarms(pid, mgr().GetProductName()));
}

TEST_F(BridgeTest, UploadedCustomDataIsSeenByTheNextSearch)
{
    loadMachine(machineWith("{\"docks\": [" + dock(18, "\"customDataHex\": \"0000000000000000\"") + "]}"));
    ASSERT_EQ(mgr().FindDevice(), 4);
    mgr().GetCustomData()[4] = 0x28;
    ASSERT_TRUE(mgr().UploadConfig(nullptr));
    mgr().GetCustomData()[4] = 0x00;  // only the dock's copy keeps the change
    ASSERT_EQ(mgr().FindDevice(), 4);
    EXPECT_EQ(mgr().GetFanKickOnThreshold(), 0x28);
}

TEST_F(BridgeTest, ExceptionsCanBeScriptedForOneCall)
{
    loadMachine(machineWith("{\"exceptions\": [{\"function\": \"zmOxFindFireWireDevice\", \"call\": 2, "
                            "\"text\": \"Read Failed\"}], \"docks\": [" + dock(18, "\"attached\": \"firewire\"") + "]}"));
    EXPECT_EQ(mgr().FindDevice(), 8);  // the second try raises
    EXPECT_EQ(mgr().FindDevice(), 4);
    EXPECT_EQ(callTrace().at(1), "zmOxFindFireWireDevice/1/0!Read Failed");
}

TEST_F(BridgeTest, MachineFileDockAppearsWhileItsDiskIsOutOfService)
{
    ASSERT_EQ(zmsim::loadMachineFile(std::string(DREVIK_MACHINES_DIR) + "/test/bridge-chips.json"), "");
    // Only the FireWire enclosure is there while disk 2 is in service.
    ASSERT_EQ(mgr().FindDevice(), 4);
    EXPECT_EQ(mgr().GetFindMethod(), 1);
    EXPECT_EQ(mgr().GetSerialNumber(), "CS4-000042");
    EXPECT_EQ(mgr().GetPin(), "ab0f");
    EXPECT_TRUE(supportsEnclosureAlarms(catalogProductId(static_cast<int>(mgr().GetProductId())), mgr().GetProductName()));

    // The dock behind disk 2 answers the USB search only while the disk is taken out of service.
    int count = 0;
    int result = 0;
    zmOxFindUsbDevice(&count, &result);
    EXPECT_EQ(result, 1);
    ASSERT_TRUE(zmsim::setDiskDisabled(2, true));
    zmOxFindUsbDevice(&count, &result);
    EXPECT_EQ(result, 4);
    EXPECT_EQ(count, 1);
    OxDeviceInfoPtr info = newOxDeviceInfo();
    zmOxGetDeviceInfo(info.get());
    EXPECT_STREQ(info->serialNumber, "SK2-004711");
    EXPECT_EQ(info->GetCustomData(), nullptr);
    ASSERT_TRUE(zmsim::setDiskDisabled(2, false));
}
