// The scan's search for a bridge-chip dock through the uploader library's stand-in.
#include "bridge_scan_util.h"

TEST_F(BridgeScanTest, WithoutMakerProductsTheBridgeDockIsTheOnlyDevice)
{
    // Each row is one dock description with the record the scan must build from it; the machine
    // also holds one plain drive.
    struct Row {
        const char* why;
        std::string dock;
        int busType;
        QString name, serial, chipModel, firmwareVersion, zmCode;
        int productId;
        bool alarms;
        QString vendor;
        std::vector<int> ids; // USB vendor, FireWire vendor, chip id high and low
    };
    // The expected product id and code come from the catalog, not from the dock: 36 gives 24 and
    // ZM024, 49 gives 31. A firmware text loses its first word, and a missing one stays empty.
    // Missing ids read 0, not the -1 preset. Chip type 17 gives "UNKNOW", six bytes with no
    // terminator. The UTF-8 serial keeps 20 bytes: two for the first character and 18 more. A
    // vendor name that differs only in letter case is accepted.
    const std::vector<Row> rows = {
        {"USB, configuration-block chip",
         R"("attached":"usb","chipType":20,"productId":36,"productName":"Isen 3","serialNumber":"I3-0001",)"
         R"("vendorName":"Quarn","usbVendorId":12122,"fireWireVendorId":42268,"chipIdHi":1,"chipIdLo":77,)"
         R"("firmware":"FW f_10_0012","configBlockHex":"514F5A31 00000000 00000002 00000000")",
         7, "Isen 3", "I3-0001", "944SE", "f_10_0012", "ZM024", 24, false, "Quarn", {12122, 42268, 1, 77}},
        {"chip type 17 of an enclosure product",
         R"("chipType":17,"productId":49,"productName":"Corran 4 SAS","serialNumber":"C4S-0017","vendorName":"Zemlit",)"
         R"("usbVendorId":12122,"fireWireVendorId":5,"chipIdHi":7,"chipIdLo":9,)" +
             kEnclosureData,
         7, "Corran 4 SAS", "C4S-0017", "UNKNOW", "", "ZM031", 31, true, "Zemlit", {12122, 5, 7, 9}},
        {"serial read as UTF-8 and cut to 20 bytes",
         R"("chipType":20,"productId":36,"productName":"Isen 3","serialNumber":"\u00c41-0001-0002-0003-0004",)"
         R"("vendorName":"Quarn","usbVendorId":12122,"firmware":"FW f_10_0012")",
         7, "Isen 3", QString::fromUtf8("\xc3\x84" "1-0001-0002-0003-0"), "944SE", "f_10_0012", "ZM024", 24, false,
         "Quarn", {12122, 0, 0, 0}},
        {"FireWire enclosure, name kept as it came",
         R"j("attached":"firewire","chipType":18,"productId":49,"productName":"Corran 4 SAS (USB 3.0)",)j"
         R"("serialNumber":"C4S-0001","vendorName":"Quarn","usbVendorId":12122,"firmware":"v f.10.0003",)" +
             kEnclosureData,
         4, "Corran 4 SAS (USB 3.0)", "C4S-0001", "936QSE", "f.10.0003", "ZM031", 31, true, "Quarn", {12122, 0, 0, 0}},
        {"product id with a letter: looked up by the name without (USB 3.0)",
         R"j("chipType":17,"productId":43,"productName":"Dovra 2 (USB 3.0)","serialNumber":"D2-9",)j"
         R"("vendorName":"qUaRn","usbVendorId":2344)",
         7, "Dovra 2 (USB 3.0)", "D2-9", "UNKNOW", "", "ZM018", 18, false, "qUaRn", {2344, 0, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // The machine is reloaded and rescanned for each row, so no row sees another's dock.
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
        EXPECT_EQ(fieldText(d.dock.vendorName), r.vendor);
        EXPECT_EQ((std::vector<int>{d.dock.usbVendorId, d.dock.fireWireVendorId, d.dock.chipIdHi, d.dock.chipIdLo}),
                  r.ids);
        // The mode is whatever the device manager reports, not a value from the dock.
        EXPECT_EQ(d.dock.hpaDcoMode, zmSingleton<OxDeviceMgr>::Instance()->GetHpaDcoMode());
        EXPECT_FALSE(d.driveInfo.valid) << "a dock found only by the uploader library has no drive";
    }
}

TEST_F(BridgeScanTest, EnclosureSettingsAndModeComeFromTheDock)
{
    // A configuration-block chip with no enclosure data: the mode comes from its block, and the
    // enclosure fields keep their presets.
    loadMachine({}, bridgeDock(R"("chipType":20,"productId":36,"productName":"Isen 3","vendorName":"Quarn",)"
                               R"("usbVendorId":12122,"configBlockHex":"514F5A31 00000000 00000002 00000000")"));
    scan();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].dock.hpaDcoMode, 2);
    EXPECT_EQ(devices[0].dock.pin[0], 0) << "no alarms: the PIN stays as the default record has it";

    // Chip type 16 with enclosure data takes over the thresholds, the switches and the PIN;
    // fieldText stops the PIN at its four bytes.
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

    // The enclosure's data of a chip without alarms is not taken over.
    loadMachine({}, bridgeDock(R"("chipType":20,"productId":49,"productName":"Corran 4 SAS","vendorName":"Quarn",)"
                               R"("usbVendorId":12122,)" +
                               kEnclosureData));
    scan();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_FALSE(devices[0].hasEnclosureAlarms);
    EXPECT_EQ(devices[0].dock.pin[0], 0);
    EXPECT_EQ(devices[0].dock.fanKickOnThreshold, -1);
    EXPECT_EQ(devices[0].dock.systemWarningEnabled, -1);
}

TEST_F(BridgeScanTest, ARejectedBridgeDockIsAnIncompatibleDevice)
{
    struct Row {
        const char* why;
        std::string dock;
        int productId;
        IncompatibleReason reason;
        // Most rows expect this name, so only the rows that differ give one.
        QString name = "Isen 3";
    };
    // A vendor name with a suffix is refused as foreign even though the product is known, and its
    // mapped id 24 is still reported. A dock with no name is still listed as incompatible, with
    // reason none and an empty name.
    const std::vector<Row> rows = {
        {"chip maker's id with a company suffix",
         R"("productId":36,"productName":"Isen 3","serialNumber":"X1","vendorName":"Quarn Inc","usbVendorId":2344)", 24,
         ReasonForeignDevice},
        {"no product id is looked up as -1", R"("productName":"Isen 3","serialNumber":"X1","vendorName":"Quarn",)"
                                             R"("usbVendorId":12122)",
         -1, ReasonUnknownProduct},
        {"not for this program", R"("productId":2,"productName":"Arven 2","serialNumber":"X1","vendorName":"Quarn",)"
                                 R"("usbVendorId":12122)",
         2, ReasonUnsupportedProduct, "Arven 2"},
        {"name kept as it came",
         R"j("productId":2,"productName":"Arven 2 (USB 3.0)","serialNumber":"X1","vendorName":"Quarn",)j"
         R"("usbVendorId":12122)",
         2, ReasonUnsupportedProduct, "Arven 2 (USB 3.0)"},
        {"no name", R"("productId":36,"serialNumber":"X1","vendorName":"Quarn","usbVendorId":12122)", 24, ReasonNone, ""},
    };
    // Each refused dock gives no device and exactly one incompatible entry, with its serial and
    // looked-up product id.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        loadMachine({}, bridgeDock(r.dock));
        scan();
        EXPECT_TRUE(devices.isEmpty());
        ASSERT_EQ(incompatible.size(), 1);
        EXPECT_EQ(incompatible[0].serial, "X1");
        EXPECT_EQ(incompatible[0].productId, r.productId);
        EXPECT_EQ(incompatible[0].reason, r.reason);
        EXPECT_EQ(incompatible[0].name, r.name);
    }
}

TEST_F(BridgeScanTest, TheUploaderLibraryIsAskedOnlyWhenNeeded)
{
    const std::string dovra = R"("version":2,"product":"ZM018","name":"Dovra 2","vendor":"Quarn","usbVendorId":12122,)"
                              R"("usbProductId":24,"serial":"D1")";
    const std::string dock = bridgeDock(R"("productId":36,"productName":"Isen 3","vendorName":"Quarn",)"
                                        R"("usbVendorId":12122)");
    // The maker product on disk 7 is found with its block, so the dock is never searched for and
    // only one device results.
    loadMachine({{7, dovra}}, dock);
    scan();
    EXPECT_EQ(findCalls(), 0) << "a maker product with its block was found";
    EXPECT_EQ(devices.size(), 1);

    // With an empty dock list and only a plain drive, the two searches find nothing, and the plain
    // drive yields neither a device nor an incompatible entry.
    loadMachine({{11, kPlainDrive}}, R"({"docks":[]})");
    scan();
    EXPECT_EQ(findCalls(), 2) << "no maker product: one search of two tries";
    EXPECT_TRUE(devices.isEmpty());
    EXPECT_TRUE(incompatible.isEmpty());
}

