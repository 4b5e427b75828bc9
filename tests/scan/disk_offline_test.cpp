// The dock without a readable block, completed from the uploader library while its disk is offline.
#include "bridge_scan_util.h"

namespace {

// Mirrors one entry of the simulator's property-change log: the disk number, the state change
// (kDisable 2 or kEnable 1) and whether it succeeded.
struct Change {
    uint32_t disk, state;
    bool ok;
    // EXPECT_EQ on vectors of Change needs this comparison.
    bool operator==(const Change& o) const { return disk == o.disk && state == o.state && ok == o.ok; }
};

// GoogleTest finds this overload to print a Change in failure messages; any state other than 2 is
// printed as enable.
void PrintTo(const Change& c, std::ostream* os)
{
    *os << "{disk " << c.disk << (c.state == 2 ? " disable " : " enable ") << (c.ok ? "ok}" : "failed}");
}

// Copies the log in order; the log holds only the changes made since the machine was last loaded.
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
    // Product 2 is an unsupported catalog entry; it sits after the dock and must stay listed as F.
    const std::string arven = R"("version":2,"product":"ZM018","name":"Arven 2","vendor":"Quarn","usbVendorId":12122,)"
                              R"("usbProductId":2,"serial":"A1")";
    // The first dock has only a catalog name, and its bridge chip answers only while disk 1 is
    // disabled; `attached` selects USB, FireWire or no chip at all, and `pnp` can make the disable
    // or the enable fail.
    const auto machine = [&](const std::string& attached, const std::string& pnp) {
        loadMachine({{7, kNameOnlyBlock, pnp}, {7, arven}},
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
        // findCalls counts both the USB and the FireWire search functions, so one search by the
        // manager adds two.
        int librarySearches; // two for each search of the manager
        std::vector<DWORD> pauses;
    };
    // When no chip is found, or the disable fails, the search runs a second time, giving 4 calls.
    // A failed disable is never followed by an enable. A failed enable gets a second try after
    // another 500 ms pause, and then disk E is reported as left disabled.
    const std::vector<Row> rows = {
        {"found while the disk is offline", "usb", "", true, {{1, kDisable, true}, {1, kEnable, true}}, "", 2, {500}},
        {"found over FireWire", "firewire", "", true, {{1, kDisable, true}, {1, kEnable, true}}, "", 2, {500}},
        {"not found at all: searched again once the disk is back", "none", "", false,
         {{1, kDisable, true}, {1, kEnable, true}}, "", 4, {500}},
        {"a disable that failed is not undone", "usb", R"("pnp":{"disableFails":true})", false,
         {{1, kDisable, false}}, "", 4, {500}},
        {"an enable that fails is tried once more, then reported", "usb", R"("pnp":{"enableFails":true})", true,
         {{1, kDisable, true}, {1, kEnable, false}, {1, kEnable, false}}, "E", 2, {500, 500}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        machine(r.attached, r.pnp);
        std::vector<DWORD> pauses;
        // The manager's own pause between its two buses is not the scan's.
        zmsim::observeSleeps([&pauses](DWORD milliseconds) {
            // Sleeps of any other length are recorded as the scan's pauses.
            if (milliseconds != 50)
                pauses.push_back(milliseconds);
        });
        scan();
        // The observer captures `pauses` by reference, so it is removed before that local goes out
        // of scope.
        zmsim::observeSleeps({});
        EXPECT_EQ(pauses, r.pauses);
        EXPECT_EQ(findCalls(), r.librarySearches);
        EXPECT_EQ(diskChanges(), r.changes);
        EXPECT_EQ(drivesLeftDisabled, r.leftDisabled);
        // Disk 1 stays disabled exactly when the scan reports a drive left disabled.
        EXPECT_EQ(zmsim::isDiskDisabled(1), !r.leftDisabled.isEmpty());
        EXPECT_TRUE(incompatible.isEmpty());
        ASSERT_EQ(lettersOfDevices(), "EF") << "the unsupported product after the dock stays listed";
        const Device& d = devices[0];
        // The dock is completed in place in the drive's own entry and is not added as a separate
        // library device, so the drive data and letter E remain.
        EXPECT_FALSE(d.fromBridgeLibrary);
        EXPECT_TRUE(d.driveInfo.valid) << "the drive stays";
        EXPECT_EQ(fieldText(d.driveInfo.drive.serialNumber), "DRIVE1");
        EXPECT_EQ(letterOf(d), 'E');
        // The block version stays 0 even after completion.
        EXPECT_EQ(d.dock.bufferVersion, 0);
        if (r.completed) {
            EXPECT_EQ(fieldText(d.dock.name), "Isen 3");
            EXPECT_EQ(fieldText(d.dock.serialNumber), "I3-0042");
            EXPECT_EQ(fieldText(d.dock.firmwareVersion), "f_10_0012");
            EXPECT_EQ(fieldText(d.dock.zmCode), "ZM024");
            EXPECT_EQ(fieldText(d.dock.chipModel), "944SE");
            EXPECT_EQ(d.dock.productId, 24);
            EXPECT_EQ(d.dock.hpaDcoMode, 2);
            // The bus numbers are those of the simulated docks, 4 for FireWire and 7 for USB.
            EXPECT_EQ(d.busType, r.attached == "firewire" ? 4 : 7);
        } else {
            // Without completion, the dock keeps the catalog name and product id 36 found from its
            // name-only block.
            EXPECT_EQ(fieldText(d.dock.name), "Quarn Corran Rack 8");
            EXPECT_EQ(d.dock.productId, 36);
            EXPECT_EQ(d.busType, 7);
        }
    }
}

TEST_F(BridgeScanTest, ADiskThatComesBackOnTheRetriedEnableIsNotReported)
{
    // Chip type 18 keeps nothing that the search must read again once the machine is loaded anew below.
    const auto machine = [](const std::string& pnp) {
        loadMachine({{7, kNameOnlyBlock, pnp}},
                    bridgeDock(R"("onlyWhileDiskDisabled":1,"chipType":18,"productId":36,"productName":"Isen 3",)"
                               R"("serialNumber":"I3-0042","vendorName":"Quarn","usbVendorId":12122)"));
    };
    struct Row {
        const char* why;
        bool enableWorksOnRetry;
        std::vector<Change> changes;
        QString leftDisabled;
    };
    const std::vector<Row> rows = {
        {"back on the retry", true, {{1, kDisable, true}, {1, kEnable, false}, {1, kEnable, true}}, ""},
        {"never back", false, {{1, kDisable, true}, {1, kEnable, false}, {1, kEnable, false}}, "E"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        machine(R"("pnp":{"enableFails":true})");
        // Loading the machine again empties the change log, so the changes before it are kept here.
        std::vector<Change> beforeMend;
        // Only the row that recovers mends the machine, during the pause before the second enable.
        if (r.enableWorksOnRetry) {
            zmsim::observeSleeps([&](DWORD) {
                const std::vector<Change> seen = diskChanges();
                // The hook acts once, at the first sleep after a failed enable was logged; a
                // non-empty beforeMend keeps later sleeps from reloading again.
                if (!beforeMend.empty() || seen.empty() || !(seen.back() == Change{1, kEnable, false}))
                    return;
                beforeMend = seen;
                // Reloading without the pnp failure lets the retried enable succeed, but it also
                // empties the log and re-enables the disk.
                machine("");
                // This restores the offline state so the retried enable has something to bring
                // back.
                zmsim::setDiskDisabled(1, true); // still offline, as the failed enable left it
            });
        }
        scan();
        zmsim::observeSleeps({});
        // The changes from before the reload are joined with those after it, so the whole sequence
        // is compared.
        std::vector<Change> changes = beforeMend;
        for (const Change& c : diskChanges())
            changes.push_back(c);
        EXPECT_EQ(changes, r.changes);
        EXPECT_EQ(drivesLeftDisabled, r.leftDisabled);
        EXPECT_EQ(zmsim::isDiskDisabled(1), !r.leftDisabled.isEmpty());
        ASSERT_EQ(devices.size(), 1);
        EXPECT_EQ(fieldText(devices[0].dock.name), "Isen 3") << "the dock was found while its disk was offline";
    }
}

TEST_F(BridgeScanTest, OnlyTheFirstDockWithoutBlockIsTakenOfflineAndCompleted)
{
    // Two name-only docks on one machine: only disk 1 is disabled and enabled, and only the first
    // dock takes the chip's name.
    loadMachine({{7, kNameOnlyBlock}, {7, kNameOnlyBlock}},
                bridgeDock(R"("onlyWhileDiskDisabled":1,"chipType":18,"productId":36,"productName":"Isen 3",)"
                           R"("serialNumber":"I3-0042","vendorName":"Quarn","usbVendorId":12122)"));
    scan();
    EXPECT_EQ(diskChanges(), (std::vector<Change>{{1, kDisable, true}, {1, kEnable, true}}));
    ASSERT_EQ(lettersOfDevices(), "EF");
    EXPECT_EQ(fieldText(devices[0].dock.name), "Isen 3");
    // The second dock keeps the name found from its catalog entry.
    EXPECT_EQ(fieldText(devices[1].dock.name), "Quarn Corran Rack 8");
}

TEST_F(BridgeScanTest, AWorkerWithoutAReportStringStillLeavesTheDiskOfflineQuietly)
{
    loadMachine({{7, kNameOnlyBlock, R"("pnp":{"enableFails":true})"}},
                bridgeDock(R"("onlyWhileDiskDisabled":1,"chipType":18,"productId":36,"productName":"Isen 3",)"
                           R"("serialNumber":"I3-0042","vendorName":"Quarn","usbVendorId":12122)"));
    // The worker is built with only the two lists and run without the test's scan helper; the
    // failed enable still leaves disk 1 offline, and the dock is still completed.
    ScanAllWorker(&devices, &incompatible).Scan();
    EXPECT_TRUE(zmsim::isDiskDisabled(1));
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(fieldText(devices[0].dock.name), "Isen 3");
}
