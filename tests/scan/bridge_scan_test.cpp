// The scan's search for a bridge-chip dock through the uploader library's stand-in.
#include "OxDeviceMgr.h"
#include "scan_test_util.h"

namespace {

/// The uploader library opens with the settings file that the build puts beside the test program.
class BridgeScanTest : public ScanTest {
protected:
    void SetUp() override
    {
        ScanTest::SetUp();
        ASSERT_TRUE(zmSingleton<OxDeviceMgr>::Instance()->Open());
    }

    void TearDown() override
    {
        zmSingleton<OxDeviceMgr>::Destroy();
        ScanTest::TearDown();
    }

    static int findCalls()
    {
        int n = 0;
        for (const zmplatform::BridgeChipCall& call : zmsim::bridgeChipCalls())
            n += call.function == "zmOxFindUsbDevice" || call.function == "zmOxFindFireWireDevice";
        return n;
    }
};

/// A bridge-chip dock as the machine's `bridgeChips.docks` lists it.
std::string bridgeDock(const std::string& fields)
{
    return R"({"docks":[{)" + fields + "}]}";
}

const std::string kPlainDrive = ""; // a drive of another maker: the device library recognises no product

/// A dock whose block gives only a catalog name (version 0).
std::string kBlock0() { return R"("product":"Corran Rack 8 R2")"; }

/// Thresholds 45, 55, 50, 60; system and RAID warnings on; PIN 1357.
const std::string kEnclosureData = R"("customDataHex":"00000000 2D37323C 50001357")";

} // namespace

TEST_F(BridgeScanTest, WithoutMakerProductsTheBridgeDockIsTheOnlyDevice)
{
    struct Row {
        const char* why;
        std::string dock;
        int busType;
        QString name, serial, chipModel, firmwareVersion, zmCode;
        int productId;
        bool alarms;
    };
    const std::vector<Row> rows = {
        {"USB, configuration-block chip",
         R"("attached":"usb","chipType":20,"productId":36,"productName":"Isen 3","serialNumber":"I3-0001",)"
         R"("vendorName":"Quarn","usbVendorId":12122,"fireWireVendorId":42268,"chipIdHi":1,"chipIdLo":77,)"
         R"("firmware":"FW f_10_0012","configBlockHex":"514F5A31 00000000 00000002 00000000")",
         7, "Isen 3", "I3-0001", "944SE", "f_10_0012", "ZM024", 24, false},
        {"FireWire enclosure, name kept as it came",
         R"("attached":"firewire","chipType":18,"productId":49,"productName":"Corran 4 SAS (USB 3.0)",)"
         R"("serialNumber":"C4S-0001","vendorName":"Quarn","usbVendorId":12122,"firmware":"v f.10.0003",)" +
             kEnclosureData,
         4, "Corran 4 SAS (USB 3.0)", "C4S-0001", "936QSE", "f.10.0003", "ZM031", 31, true},
        {"product id with a letter: looked up by the name without (USB 3.0)",
         R"("chipType":17,"productId":43,"productName":"Dovra 2 (USB 3.0)","serialNumber":"D2-9",)"
         R"("vendorName":"qUaRn","usbVendorId":2344)",
         7, "Dovra 2 (USB 3.0)", "D2-9", "UNKNOW", "", "ZM018", 18, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        loadMachine({{11, kPlainDrive}}, bridgeDock(r.dock));
        scan();
        EXPECT_TRUE(incompatible.isEmpty());
        ASSERT_EQ(devices.size(), 1);
        const Device& d = devices[0];
        EXPECT_TRUE(d.fromBridgeLibrary);
        EXPECT_TRUE(d.dock.isQuarnDevice);
        EXPECT_EQ(d.busType, r.busType);
        EXPECT_EQ(fieldText(d.dock.name), r.name);
        EXPECT_EQ(fieldText(d.dock.serialNumber), r.serial);
        EXPECT_EQ(fieldText(d.dock.chipModel), r.chipModel);
        EXPECT_EQ(fieldText(d.dock.firmwareVersion), r.firmwareVersion);
        EXPECT_EQ(fieldText(d.dock.zmCode), r.zmCode);
        EXPECT_EQ(d.dock.productId, r.productId);
        EXPECT_EQ(d.hasEnclosureAlarms, r.alarms);
        EXPECT_EQ(d.dock.hpaDcoMode, zmSingleton<OxDeviceMgr>::Instance()->GetHpaDcoMode());
        EXPECT_FALSE(d.driveInfo.valid) << "a dock found only by the uploader library has no drive";
    }
}

TEST_F(BridgeScanTest, EnclosureSettingsAndModeComeFromTheDock)
{
    loadMachine({}, bridgeDock(R"("chipType":20,"productId":36,"productName":"Isen 3","vendorName":"Quarn",)"
                               R"("usbVendorId":12122,"configBlockHex":"514F5A31 00000000 00000002 00000000")"));
    scan();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].dock.hpaDcoMode, 2);
    EXPECT_EQ(devices[0].dock.pin[0], 0) << "no alarms: the PIN stays as the default record has it";

    loadMachine({}, bridgeDock(R"("chipType":16,"productId":49,"productName":"Corran 4 SAS","vendorName":"Quarn",)"
                               R"("usbVendorId":12122,)" +
                               kEnclosureData));
    scan();
    ASSERT_EQ(devices.size(), 1);
    const DockInfo& dock = devices[0].dock;
    EXPECT_TRUE(devices[0].hasEnclosureAlarms);
    EXPECT_EQ(fieldText(dock.chipModel), "936DS");
    const int thresholds[] = {dock.fanKickOnThreshold, dock.enclosureAlarmThreshold, dock.driveWarningThreshold,
                              dock.driveAlarmThreshold};
    EXPECT_EQ(std::vector<int>(std::begin(thresholds), std::end(thresholds)), (std::vector<int>{45, 55, 50, 60}));
    const int switches[] = {dock.systemWarningEnabled, dock.systemAlarmEnabled, dock.raidWarningEnabled,
                            dock.raidAlarmEnabled};
    EXPECT_EQ(std::vector<int>(std::begin(switches), std::end(switches)), (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(fieldText(dock.pin), "1357");
}

TEST_F(BridgeScanTest, ARejectedBridgeDockIsAnIncompatibleDevice)
{
    struct Row {
        const char* why;
        std::string dock;
        int productId;
        IncompatibleReason reason;
    };
    const std::vector<Row> rows = {
        {"chip maker's id with a company suffix",
         R"("productId":36,"productName":"Isen 3","serialNumber":"X1","vendorName":"Quarn Inc","usbVendorId":2344)", 24,
         ReasonForeignDevice},
        {"no product id is looked up as -1", R"("productName":"Isen 3","serialNumber":"X1","vendorName":"Quarn",)"
                                             R"("usbVendorId":12122)",
         -1, ReasonUnknownProduct},
        {"not for this program", R"("productId":2,"productName":"Arven 2","serialNumber":"X1","vendorName":"Quarn",)"
                                 R"("usbVendorId":12122)",
         2, ReasonUnsupportedProduct},
        {"no name", R"("productId":36,"serialNumber":"X1","vendorName":"Quarn","usbVendorId":12122)", 24, ReasonNone},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        loadMachine({}, bridgeDock(r.dock));
        scan();
        EXPECT_TRUE(devices.isEmpty());
        ASSERT_EQ(incompatible.size(), 1);
        EXPECT_EQ(incompatible[0].serial, "X1");
        EXPECT_EQ(incompatible[0].productId, r.productId);
        EXPECT_EQ(incompatible[0].reason, r.reason);
    }
}

TEST_F(BridgeScanTest, TheUploaderLibraryIsAskedOnlyWhenNeeded)
{
    const std::string dovra = R"("version":2,"product":"ZM018","name":"Dovra 2","vendor":"Quarn","usbVendorId":12122,)"
                              R"("usbProductId":24,"serial":"D1")";
    const std::string dock = bridgeDock(R"("productId":36,"productName":"Isen 3","vendorName":"Quarn",)"
                                        R"("usbVendorId":12122)");
    loadMachine({{7, dovra}}, dock);
    scan();
    EXPECT_EQ(findCalls(), 0) << "a maker product with its block was found";
    EXPECT_EQ(devices.size(), 1);

    loadMachine({{11, kPlainDrive}}, R"({"docks":[]})");
    scan();
    EXPECT_EQ(findCalls(), 2) << "no maker product: one search of two tries";
    EXPECT_TRUE(devices.isEmpty());
    EXPECT_TRUE(incompatible.isEmpty());
}

namespace {

struct Change {
    uint32_t disk, state;
    bool ok;
    bool operator==(const Change& o) const { return disk == o.disk && state == o.state && ok == o.ok; }
};

void PrintTo(const Change& c, std::ostream* os)
{
    *os << "{disk " << c.disk << (c.state == 2 ? " disable " : " enable ") << (c.ok ? "ok}" : "failed}");
}

std::vector<Change> diskChanges()
{
    std::vector<Change> changes;
    for (const zmsim::PropertyChange& c : zmsim::propertyChanges())
        changes.push_back({c.diskNumber, c.stateChange, c.succeeded});
    return changes;
}

constexpr uint32_t kDisable = 2, kEnable = 1;

} // namespace

TEST_F(BridgeScanTest, TheDockWithoutBlockIsCompletedInPlaceWhileItsDiskIsOffline)
{
    const std::string arven = R"("version":2,"product":"ZM018","name":"Arven 2","vendor":"Quarn","usbVendorId":12122,)"
                              R"("usbProductId":2,"serial":"A1")";
    const auto machine = [&](const std::string& attached, const std::string& pnp) {
        loadMachine({{7, kBlock0(), pnp}, {7, arven}},
                    bridgeDock(R"("attached":")" + attached + R"(","onlyWhileDiskDisabled":1,"chipType":20,)"
                               R"("productId":36,"productName":"Isen 3","serialNumber":"I3-0042","vendorName":"Quarn",)"
                               R"("usbVendorId":12122,"firmware":"FW f_10_0012",)"
                               R"("configBlockHex":"514F5A31 00000000 00000002 00000000")"));
    };
    struct Row {
        const char* why;
        std::string attached, pnp;
        bool completed;
        std::vector<Change> changes;
        QString leftDisabled;
    };
    const std::vector<Row> rows = {
        {"found while the disk is offline", "usb", "", true, {{1, kDisable, true}, {1, kEnable, true}}, ""},
        {"found over FireWire", "firewire", "", true, {{1, kDisable, true}, {1, kEnable, true}}, ""},
        {"not found at all", "none", "", false, {{1, kDisable, true}, {1, kEnable, true}}, ""},
        {"a disable that failed is not undone", "usb", R"("pnp":{"disableFails":true})", false,
         {{1, kDisable, false}}, ""},
        {"an enable that fails is tried once more, then reported", "usb", R"("pnp":{"enableFails":true})", true,
         {{1, kDisable, true}, {1, kEnable, false}, {1, kEnable, false}}, "E"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        machine(r.attached, r.pnp);
        scan();
        EXPECT_EQ(diskChanges(), r.changes);
        EXPECT_EQ(drivesLeftDisabled, r.leftDisabled);
        EXPECT_EQ(zmsim::isDiskDisabled(1), !r.leftDisabled.isEmpty());
        EXPECT_TRUE(incompatible.isEmpty());
        ASSERT_EQ(lettersOfDevices(), "EF") << "the unsupported product after the dock stays listed";
        const Device& d = devices[0];
        EXPECT_FALSE(d.fromBridgeLibrary);
        EXPECT_TRUE(d.driveInfo.valid) << "the drive stays";
        EXPECT_EQ(fieldText(d.driveInfo.drive.model), "SIM HDD");
        EXPECT_EQ(d.dock.bufferVersion, 0);
        if (r.completed) {
            EXPECT_EQ(fieldText(d.dock.name), "Isen 3");
            EXPECT_EQ(fieldText(d.dock.serialNumber), "I3-0042");
            EXPECT_EQ(fieldText(d.dock.firmwareVersion), "f_10_0012");
            EXPECT_EQ(fieldText(d.dock.zmCode), "ZM024");
            EXPECT_EQ(fieldText(d.dock.chipModel), "944SE");
            EXPECT_EQ(d.dock.productId, 24);
            EXPECT_EQ(d.dock.hpaDcoMode, 2);
            EXPECT_EQ(d.busType, r.attached == "firewire" ? 4 : 7);
        } else {
            EXPECT_EQ(fieldText(d.dock.name), "Quarn Corran Rack 8");
            EXPECT_EQ(d.dock.productId, 36);
            EXPECT_EQ(d.busType, 7);
        }
    }
}
