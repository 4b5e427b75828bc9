// The uploader library's stand-in: what the machine description scripts, and how it answers.
#include "bridge_test_util.h"

#include "CapabilityRules.h"
#include "Device.h"

#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <type_traits>

std::string searchCatchingUploaderException();  // in the bridge_catcher shared object

static_assert(sizeof(zmOxDeviceInfo) <= 2400, "fits the storage the program allocates");
// The storage is freed without running a destructor, which is only correct for a trivially
// destructible type.
static_assert(std::is_trivially_destructible<zmOxDeviceInfo>::value, "freed without a destructor call");

// Each error names the source given to loadMachineText, then the path of the offending key, then
// the reason; for example "(test): bridgeChips.bogus: unknown key".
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
    // A refused description must leave no machine behind for the tests that follow.
    zmsim::loadEmptyMachine();
}

TEST(RuvikStandIn, ThrowInsideTheLibraryIsCaughtInAnotherSharedObject)
{
    ASSERT_EQ(zmsim::loadMachineText(
                  machineWith("{\"exceptions\": [{\"function\": \"zmOxFindUsbDevice\", \"text\": \"Read Failed\"}]}")),
              "");
    // The helper returns "caught: " followed by the exception text, so the scripted "Read Failed"
    // arrives intact.
    EXPECT_EQ(searchCatchingUploaderException(), "caught: Read Failed");
    zmsim::loadEmptyMachine();
}

TEST(RuvikStandIn, ClosedLibraryAnswersSanely)
{
    ASSERT_EQ(zmsim::loadMachineText(machineWith("{\"docks\": [" + dock(18) + "]}")), "");
    // After release the library behaves as closed, even though the machine has a dock.
    zmOxRelease();
    int count = 7;
    int result = 7;
    // Count and result start at 7 so the check can tell they were overwritten: result 1 is "No
    // device found." and the count is 0.
    zmOxFindUsbDevice(&count, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(count, 0);
    // Null output pointers are accepted by the FireWire search without raising.
    zmOxFindFireWireDevice(nullptr, nullptr);
    OxDeviceInfoPtr info = newOxDeviceInfo();
    // Every call that needs a found dock raises "No device found.", as the trace below records.
    EXPECT_THROW(zmOxGetDeviceInfo(info.get()), zmOxException);
    uint32_t block[4] = {};
    EXPECT_THROW(zmOxReadConfigBlock(block, 4), zmOxException);
    EXPECT_THROW(zmOxUploadConfig(nullptr, info.get(), nullptr), zmOxException);
    EXPECT_STREQ(zmOxResultText(1), "No device found.");
    EXPECT_STREQ(zmOxResultText(3), "Device not ready (code 3).");
    // A trace entry followed by "!" and a text records a call that raised that text; results from
    // zmOxResultText are not marked.
    EXPECT_EQ(callTrace(), (std::vector<std::string>{
                               "zmOxRelease", "zmOxFindUsbDevice/2/1", "zmOxFindFireWireDevice/1/1",
                               "zmOxGetDeviceInfo!No device found.", "zmOxReadConfigBlock!No device found.",
                               "zmOxUploadConfig!No device found.", "zmOxResultText", "zmOxResultText"}));
    // Opening needs the settings file in the folder given.
    EXPECT_THROW(zmOxInit(L"/nonexistent/", 0, 0), zmOxException);
    // A null folder is refused in the same way as a missing one.
    EXPECT_THROW(zmOxInit(nullptr, 0, 0), zmOxException);
    zmsim::loadEmptyMachine();
}

TEST_F(BridgeTest, EveryFieldReachesTheInformationObject)
{
    loadMachine(machineWith(R"json({"docks": [{"attached": "usb", "firmware": "Bridge FW f_10_0003 build 7", "chipType": 16,
        "vendorName": "Quarn", "fireWireVendorId": 42268, "chipIdHi": 7, "chipIdLo": 305419896,
        "usbVendorId": 12122, "productId": 49, "productName": "Brattle 4 (2 bay)", "serialNumber": "BR4-1",
        "customDataHex": "01020304"}]})json"));
    // Returns 4, the "Device found and ready." result.
    ASSERT_EQ(mgr().FindDevice(), 4);
    EXPECT_EQ(mgr().GetFirmwareString(), "Bridge FW f_10_0003 build 7");
    EXPECT_EQ(mgr().GetChipType(), 16);
    EXPECT_EQ(mgr().GetVendorName(), "Quarn");
    EXPECT_EQ(mgr().GetFireWireVendorId(), 42268);
    EXPECT_EQ(mgr().GetChipIdHi(), 7);
    EXPECT_EQ(mgr().GetChipIdLo(), 305419896);
    EXPECT_EQ(mgr().GetUsbVendorId(), 12122);
    // The product id is compared as an unsigned value, so a missing id reads as 0xFFFFFFFF, as the
    // enclosure-name test shows.
    EXPECT_EQ(mgr().GetProductId(), 49u);
    EXPECT_EQ(mgr().GetProductName(), "Brattle 4 (2 bay)");
    EXPECT_EQ(mgr().GetSerialNumber(), "BR4-1");
    ASSERT_NE(mgr().GetCustomData(), nullptr);
    // The four scripted bytes come first and the rest of the custom data area is zero padded.
    EXPECT_EQ(hexText(std::vector<uint8_t>(mgr().GetCustomData(), mgr().GetCustomData() + 6)), "01 02 03 04 00 00");
}

TEST_F(BridgeTest, TextsThatFillTheirFieldsAreReadWithinThem)
{
    // The texts fill their fields exactly, leaving no room for a terminator, so reading must be
    // bounded by the field size.
    const std::string serial(zmOxDeviceInfo::serialNumberSize, 'S');
    loadMachine(machineWith("{\"docks\": [{\"serialNumber\": \"" + serial + "\", \"productName\": \"" +
                            std::string(zmOxDeviceInfo::productNameSize, 'P') + "\"}]}"));
    ASSERT_EQ(mgr().FindDevice(), 4);
    EXPECT_EQ(mgr().GetSerialNumber().toStdString(), serial);
    // The product name comes back at the full field length, neither cut short nor run on into the
    // next field.
    EXPECT_EQ(mgr().GetProductName().size(), static_cast<int>(zmOxDeviceInfo::productNameSize));
}

TEST_F(BridgeTest, DockWithoutProductIdReachesTheEnclosureNameRule)
{
    // The dock has no productId, and its name is the fifth entry of enclosureModelNames.
    loadMachine(machineWith("{\"docks\": [{\"chipType\": 18, \"productName\": \"" +
                            enclosureModelNames().at(4).toStdString() + "\"}]}"));
    ASSERT_EQ(mgr().FindDevice(), 4);
    EXPECT_EQ(mgr().GetProductId(), 0xFFFFFFFFu);
    // 0xFFFFFFFF becomes -1 after the int conversion, and the catalog maps it to -1.
    const int pid = catalogProductId(static_cast<int>(mgr().GetProductId()));
    EXPECT_EQ(pid, -1);
    // With no catalog id, alarm support has to be decided from the product name alone.
    EXPECT_TRUE(supportsEnclosureAlarms(pid, mgr().GetProductName()));
}

TEST_F(BridgeTest, UploadedCustomDataIsSeenByTheNextSearch)
{
    loadMachine(machineWith("{\"docks\": [" + dock(18, "\"customDataHex\": \"0000000000000000\"") + "]}"));
    ASSERT_EQ(mgr().FindDevice(), 4);
    // Byte 4 of the custom data is changed locally and then uploaded, so the dock keeps a copy of
    // it.
    mgr().GetCustomData()[4] = 0x28;
    ASSERT_TRUE(mgr().UploadConfig(nullptr));
    mgr().GetCustomData()[4] = 0x00;  // only the dock's copy keeps the change
    ASSERT_EQ(mgr().FindDevice(), 4);
    // The fresh search reads the dock's area again, so the fan kick-on threshold reports the
    // uploaded 0x28.
    EXPECT_EQ(mgr().GetFanKickOnThreshold(), 0x28);
}

TEST_F(BridgeTest, ExceptionsCanBeScriptedForOneCall)
{
    loadMachine(machineWith("{\"exceptions\": [{\"function\": \"zmOxFindFireWireDevice\", \"call\": 2, "
                            "\"text\": \"Read Failed\"}], \"docks\": [" + dock(18, "\"attached\": \"firewire\"") + "]}"));
    // The scripted exception applies only to the numbered call, so the first FindDevice returns 8
    // and the next one finds the dock.
    EXPECT_EQ(mgr().FindDevice(), 8);  // the second try raises
    EXPECT_EQ(mgr().FindDevice(), 4);
    // A raised call is traced with "!" and the exception text.
    EXPECT_EQ(callTrace().at(1), "zmOxFindFireWireDevice/1/0!Read Failed");
}

TEST_F(BridgeTest, MachineFileDockAppearsWhileItsDiskIsOutOfService)
{
    ASSERT_EQ(zmsim::loadMachineFile(std::string(DREVIK_MACHINES_DIR) + "/test/bridge-chips.json"), "");
    // Only the FireWire enclosure is there while disk 2 is in service.
    ASSERT_EQ(mgr().FindDevice(), 4);
    // The machine file's dock is found by the FireWire search, which GetFindMethod reports as 1.
    EXPECT_EQ(mgr().GetFindMethod(), 1);
    EXPECT_EQ(mgr().GetSerialNumber(), "CS4-000042");
    EXPECT_EQ(mgr().GetPin(), "ab0f");
    EXPECT_TRUE(supportsEnclosureAlarms(catalogProductId(static_cast<int>(mgr().GetProductId())), mgr().GetProductName()));

    // The dock behind disk 2 answers the USB search only while the disk is taken out of service.
    int count = 0;
    int result = 0;
    zmOxFindUsbDevice(&count, &result);
    // Result 1, "No device found.", while disk 2 is still in service.
    EXPECT_EQ(result, 1);
    ASSERT_TRUE(zmsim::setDiskDisabled(2, true));
    zmOxFindUsbDevice(&count, &result);
    // With the disk disabled the USB search finds one dock and reports 4.
    EXPECT_EQ(result, 4);
    EXPECT_EQ(count, 1);
    OxDeviceInfoPtr info = newOxDeviceInfo();
    zmOxGetDeviceInfo(info.get());
    EXPECT_STREQ(info->serialNumber, "SK2-004711");
    // This dock has no custom data area, so the accessor returns null.
    EXPECT_EQ(info->GetCustomData(), nullptr);
    // Puts disk 2 back in service so the machine is left as the file describes it.
    ASSERT_TRUE(zmsim::setDiskDisabled(2, false));
}

TEST(RuvikStandIn, OpensOnlyWithTheSettingsFileInTheFolderGiven)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const std::filesystem::path root = work.path().toStdString();
    // A program folder whose name needs two, three and four bytes of UTF-8.
    const std::filesystem::path unicode = root / std::filesystem::u8path(u8"\u00C4\u0416\u20AC\U0001D11E");
    const std::filesystem::path iniIsAFolder = root / "folder";
    std::filesystem::create_directories(unicode);
    // Creates a directory named ruvik.ini, so a file check that only tests for existence would
    // wrongly accept it.
    std::filesystem::create_directories(iniIsAFolder / "ruvik.ini");
    std::ofstream(unicode / "ruvik.ini") << "[uploader]\n";
    // The root holds a real settings file, which the first case opens and which the working-folder
    // check below depends on.
    std::ofstream(root / "ruvik.ini") << "[uploader]\n";
    // The folder is passed as a wide string with a trailing slash, which is how the cases build
    // their paths.
    const std::wstring rootText = QString::fromStdString(root.string() + "/").toStdWString();

    // An empty folder must not fall back on the working folder, even when that one holds the file.
    const std::filesystem::path before = std::filesystem::current_path();
    // The working folder now holds ruvik.ini, so the empty-folder case only fails if the empty
    // name is not resolved against it.
    std::filesystem::current_path(root);
    struct Case {
        const char* name;
        std::wstring folder;
        bool null;
        const char* error;  // "" when it opens
    } const cases[] = {
        {"folder holding the file", rootText, false, ""},
        {"folder named in UTF-8", rootText + L"\u00C4\u0416\u20AC\U0001D11E/", false, ""},
        {"no folder", L"", true, "Cannot open the settings file ruvik.ini."},
        {"empty folder", L"", false, "Cannot open the settings file ruvik.ini."},
        {"missing folder", L"/nonexistent/", false, "Cannot open the settings file ruvik.ini."},
        {"ruvik.ini is a folder", rootText + L"folder/", false, "Cannot open the settings file ruvik.ini."},
    };
    for (const Case& c : cases) {
        // Reloading clears the call trace, so the check below sees only this case's zmOxInit.
        zmsim::loadEmptyMachine();
        std::string error;
        try {
            zmOxInit(c.null ? nullptr : c.folder.c_str(), 0, 0);
        } catch (const zmOxException& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << c.name;
        // On success the trace holds a bare "zmOxInit"; on failure it holds "zmOxInit!" followed
        // by the error text.
        EXPECT_EQ(callTrace(), std::vector<std::string>{std::string("zmOxInit") + (*c.error ? "!" : "") + c.error})
            << c.name;
    }
    // Restores the working folder before releasing the library, which the successful cases left
    // open.
    std::filesystem::current_path(before);
    zmOxRelease();
    zmsim::loadEmptyMachine();
}

TEST_F(BridgeTest, CallsThatNeedAFoundDockRaiseWithoutOne)
{
    struct Case {
        const char* name;
        int searchResult;  // of the USB search before the calls
        bool release;      // the library released after the search
    } const cases[] = {
        {"nothing found", 1, false},
        {"released after finding the dock", 4, true},
    };
    for (const Case& c : cases) {
        // The library is opened for each case, since the second case releases it.
        ASSERT_TRUE(mgr().Open()) << c.name;
        // findResults scripts the USB search result, so the first case reports 1 even though a
        // dock is present.
        loadMachine(machineWith("{\"findResults\": [" + std::to_string(c.searchResult) + "], \"docks\": [" +
                                dock(20, "\"customDataHex\": \"00\"") + "]}"));
        int count = 0;
        int result = 0;
        zmOxFindUsbDevice(&count, &result);
        ASSERT_EQ(result, c.searchResult) << c.name;
        if (c.release)
            zmOxRelease();
        OxDeviceInfoPtr info = newOxDeviceInfo();
        uint32_t block[4] = {};
        EXPECT_THROW(zmOxGetDeviceInfo(info.get()), zmOxException) << c.name;
        EXPECT_THROW(zmOxUploadConfig(nullptr, info.get(), nullptr), zmOxException) << c.name;
        EXPECT_THROW(zmOxReadConfigBlock(block, 4), zmOxException) << c.name;
        EXPECT_THROW(zmOxWriteConfigBlock(block, 4, nullptr), zmOxException) << c.name;
        const std::vector<std::string> trace = callTrace();
        // Only the last four entries are compared, because the trace starts with the search and,
        // in the second case, the release.
        EXPECT_EQ(std::vector<std::string>(trace.end() - 4, trace.end()),
                  (std::vector<std::string>{"zmOxGetDeviceInfo!No device found.", "zmOxUploadConfig!No device found.",
                                            "zmOxReadConfigBlock!No device found.",
                                            "zmOxWriteConfigBlock!No device found."}))
            << c.name;
    }
}

TEST(RuvikStandIn, ResultTextsTellEachCode)
{
    zmsim::loadEmptyMachine();
    struct Case {
        int result;
        const char* text;
    } const cases[] = {
        {4, "Device found and ready."},
        {1, "No device found."},
        {0, "Device not ready (code 0)."},
        {8, "Device not ready (code 8)."},
        {INT32_MIN, "Device not ready (code -2147483648)."},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(zmOxResultText(c.result), c.text) << c.result;
}

TEST_F(BridgeTest, BadArgumentsRaiseAndReachNoDock)
{
    loadMachine(machineWith("{\"docks\": [" +
                            dock(20, "\"customDataHex\": \"0102\", \"configBlockHex\": \"514F5A31000000000000000200000000\"") +
                            "]}"));
    int count = 0;
    int result = 0;
    zmOxFindUsbDevice(&count, &result);
    ASSERT_EQ(result, 4);
    // Non-zero values, so the checks afterwards can show that no rejected call wrote into the
    // block.
    uint32_t block[4] = {1, 2, 3, 4};
    struct Case {
        const char* function;
        std::function<void()> call;
        const char* error;
    } const cases[] = {
        {"zmOxGetDeviceInfo", [] { zmOxGetDeviceInfo(nullptr); }, "No information object."},
        {"zmOxUploadConfig", [] { zmOxUploadConfig(nullptr, nullptr, nullptr); }, "No information object."},
        {"zmOxReadConfigBlock", [] { zmOxReadConfigBlock(nullptr, 4); }, "Bad configuration block."},
        {"zmOxReadConfigBlock", [&] { zmOxReadConfigBlock(block, 3); }, "Bad configuration block."},
        {"zmOxReadConfigBlock", [&] { zmOxReadConfigBlock(block, 5); }, "Bad configuration block."},
        {"zmOxWriteConfigBlock", [] { zmOxWriteConfigBlock(nullptr, 4, nullptr); }, "Bad configuration block."},
        {"zmOxWriteConfigBlock", [&] { zmOxWriteConfigBlock(block, 3, nullptr); }, "Bad configuration block."},
        {"zmOxWriteConfigBlock", [&] { zmOxWriteConfigBlock(block, 5, nullptr); }, "Bad configuration block."},
    };
    for (const Case& c : cases) {
        std::string error = "no exception";
        try {
            c.call();
        } catch (const zmOxException& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << c.function;
        // Each rejected call is still traced, with its error text.
        EXPECT_EQ(callTrace().back(), std::string(c.function) + "!" + c.error);
    }
    EXPECT_EQ(block[0], 1u);
    EXPECT_EQ(block[3], 4u);
    // The dock keeps what it had.
    zmOxReadConfigBlock(block, 4);
    EXPECT_EQ(hexText(callsOf("zmOxReadConfigBlock").back().bytes), "51 4F 5A 31 00 00 00 00 00 00 00 02 00 00 00 00");
}

TEST_F(BridgeTest, LongExceptionTextIsCutToTheExceptionsField)
{
    // The full text is 313 characters long, so only the first 255 of them fit in the exception.
    const std::string text = "Read Failed: " + std::string(300, 'x');
    loadMachine(machineWith("{\"exceptions\": [{\"function\": \"zmOxFindUsbDevice\", \"text\": \"" + text + "\"}]}"));
    std::string caught;
    try {
        // With the exception scripted, the call raises before it uses its null arguments.
        zmOxFindUsbDevice(nullptr, nullptr);
    } catch (const zmOxException& e) {
        caught = e.what();
    }
    EXPECT_EQ(caught, text.substr(0, 255));
}

TEST_F(BridgeTest, AnInformationObjectFilledAgainKeepsNothingOfTheDockBefore)
{
    loadMachine(machineWith(R"json({"docks": [
        {"attached": "usb", "firmware": "FW f_10_0003 build 7", "vendorName": "Quarn Storage", "productName": "Fjordcase 4 (v2)",
         "serialNumber": "FJ4-000812", "customDataHex": "0102030405"},
        {"attached": "firewire", "firmware": "FW", "vendorName": "Q", "productName": "F", "serialNumber": "S"}]})json"));
    // A single information object is filled twice: first from the USB dock, then from the FireWire
    // dock.
    OxDeviceInfoPtr info = newOxDeviceInfo();
    int count = 0;
    int result = 0;
    zmOxFindUsbDevice(&count, &result);
    ASSERT_EQ(result, 4);
    zmOxGetDeviceInfo(info.get());
    zmOxFindFireWireDevice(&count, &result);
    ASSERT_EQ(result, 4);
    zmOxGetDeviceInfo(info.get());
    // Zero padded to the end of each field.
    EXPECT_EQ(std::string(info->firmware, sizeof info->firmware), "FW" + std::string(sizeof info->firmware - 2, '\0'));
    EXPECT_EQ(std::string(info->vendorName, sizeof info->vendorName), "Q" + std::string(sizeof info->vendorName - 1, '\0'));
    EXPECT_EQ(std::string(info->productName, sizeof info->productName),
              "F" + std::string(sizeof info->productName - 1, '\0'));
    EXPECT_EQ(std::string(info->serialNumber, sizeof info->serialNumber),
              "S" + std::string(sizeof info->serialNumber - 1, '\0'));
    // The second dock has no custom data area, so the accessor is null and the whole area reads as
    // zeros.
    EXPECT_EQ(info->GetCustomData(), nullptr);
    EXPECT_EQ(std::vector<unsigned char>(info->customData, info->customData + sizeof info->customData),
              std::vector<unsigned char>(sizeof info->customData, 0));
}

TEST_F(BridgeTest, UploadWithoutCustomDataLeavesTheDocksArea)
{
    // The program uploads the information object it kept, which may come from a dock without an area.
    loadMachine(machineWith("{\"docks\": [" + dock(18) + ", " +
                            dock(18, "\"attached\": \"firewire\", \"customDataHex\": \"0A0B0C\"") + "]}"));
    OxDeviceInfoPtr info = newOxDeviceInfo();
    int count = 0;
    int result = 0;
    zmOxFindUsbDevice(&count, &result);
    ASSERT_EQ(result, 4);
    // The USB dock has no custom data area, so the kept object carries none.
    zmOxGetDeviceInfo(info.get());
    ASSERT_EQ(info->GetCustomData(), nullptr);
    zmOxFindFireWireDevice(&count, &result);
    ASSERT_EQ(result, 4);
    // Uploads the USB dock's object while the FireWire dock is the one that was found.
    zmOxUploadConfig(nullptr, info.get(), nullptr);
    // An object without an area uploads no bytes at all.
    EXPECT_TRUE(callsOf("zmOxUploadConfig").at(0).bytes.empty());
    OxDeviceInfoPtr after = newOxDeviceInfo();
    zmOxGetDeviceInfo(after.get());
    ASSERT_NE(after->GetCustomData(), nullptr);
    // The FireWire dock keeps its own three bytes, followed by zero padding.
    EXPECT_EQ(hexText(std::vector<uint8_t>(after->customData, after->customData + 4)), "0A 0B 0C 00");
}
