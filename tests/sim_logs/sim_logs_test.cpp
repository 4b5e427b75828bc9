// A program that rescans for hours: the simulated machine keeps only the newest entries of each log,
// and those are still the ones a test reads.
#include "disk_control.h"
#include "quarnlib_test_util.h"

#include <zmplatform/bridge_chips.h>

#include <vector>

namespace {

// Disk 1 sits behind busType 7 on E and has identify and SMART data, so a scan sends it commands
// that land in its command log; disk 0 is the plain C drive.
const char* kOneDock = R"({
  "volumes": [ { "letter": "C", "type": "fixed", "disks": [0] }, { "letter": "E", "type": "fixed", "disks": [1] } ],
  "disks": [ { "number": 0, "busType": 11 },
             { "number": 1, "busType": 7, "identify": { "model": "SIM DOCK", "serial": "L1", "firmware": "1.0", "sectors": 1000000 },
               "smart": [ { "id": 9, "raw": 42 } ] } ] })";

using CommandLog = ManagerTest;

TEST_F(CommandLog, ManyScansKeepTheNewestCommands)
{
    ASSERT_EQ(zmsim::loadMachineText(kOneDock), "");
    mgr().FindDevices(QuarnTrue, QuarnFalse, QuarnFalse);
    const auto oneScan = zmsim::commandLog(1);
    ASSERT_GE(oneScan.size(), 2u);

    // Enough scans to overflow the kept entries by about three scans: if keptLogEntries were 100
    // with 4 commands a scan, 100 / 4 + 3 = 28 scans send 112 commands.
    const size_t scans = zmsim::keptLogEntries / oneScan.size() + 3;
    for (size_t i = 1; i < scans; ++i)
        ASSERT_EQ(mgr().FindDevices(QuarnTrue, QuarnFalse, QuarnFalse), 1) << "scan " << i;

    const size_t total = scans * oneScan.size();
    EXPECT_EQ(zmsim::commandCount(1), total) << "the count still counts every command";
    const auto log = zmsim::commandLog(1);
    ASSERT_EQ(log.size(), zmsim::keptLogEntries);
    // Every scan sends the same commands, so the kept ones are the last of that repeated sequence.
    const size_t dropped = total - zmsim::keptLogEntries;
    // Entry i of the trimmed log is command dropped + i of the whole run; in the 112-command
    // example dropped is 12, so entry 0 must equal oneScan[12 % 4], the first command of a scan.
    for (size_t i = 0; i < log.size(); ++i)
        ASSERT_EQ(log[i], oneScan[(dropped + i) % oneScan.size()]) << "entry " << i;

    ASSERT_EQ(zmsim::loadMachineText(kOneDock), "");
    EXPECT_TRUE(zmsim::commandLog(1).empty()) << "a new machine starts a new log";
}

TEST(UploaderCalls, KeepTheNewestCalls)
{
    ASSERT_EQ(zmsim::loadMachineText(R"({ "bridgeChips": {} })"), "");
    const size_t calls = zmsim::keptLogEntries + 5;
    for (size_t i = 0; i < calls; ++i) {
        zmplatform::BridgeChipCall call;
        call.function = "zmOxFindUsbDevice";
        call.method = 2;
        // The result numbers the calls, so with keptLogEntries + 5 calls the first five, 0 to 4,
        // are dropped and the front must hold 5.
        call.result = static_cast<int>(i);
        zmplatform::bridgeChipRecord(call);
    }
    const auto log = zmsim::bridgeChipCalls();
    ASSERT_EQ(log.size(), zmsim::keptLogEntries);
    EXPECT_EQ(log.front().result, 5);
    EXPECT_EQ(log.back().result, static_cast<int>(calls - 1));
    for (size_t i = 1; i < log.size(); ++i)
        ASSERT_EQ(log[i].result, log[i - 1].result + 1) << "entry " << i;
    zmsim::loadEmptyMachine();
    EXPECT_TRUE(zmsim::bridgeChipCalls().empty());
}

using PropertyChanges = MachineFolder;

TEST_F(PropertyChanges, KeepTheNewestChanges)
{
    load(kOneDock);
    HeldDisk disk(1);
    ASSERT_TRUE(disk.found());
    const size_t changes = zmsim::keptLogEntries + 3;  // odd: the last one takes the disk out of service
    for (size_t i = 0; i < changes; ++i)
        ASSERT_TRUE(disk.change(i % 2 == 0 ? DICS_DISABLE : DICS_ENABLE)) << "change " << i;
    EXPECT_TRUE(zmsim::isDiskDisabled(1));

    const auto log = zmsim::propertyChanges();
    ASSERT_EQ(log.size(), zmsim::keptLogEntries);
    for (size_t i = 0; i < log.size(); ++i) {
        // made is the index of the change this entry records: three changes are dropped, so entry
        // 0 is change 3, an enable.
        const size_t made = changes - zmsim::keptLogEntries + i;
        ASSERT_EQ(log[i].stateChange, static_cast<uint32_t>(made % 2 == 0 ? DICS_DISABLE : DICS_ENABLE)) << "entry " << i;
        ASSERT_EQ(log[i].diskNumber, 1u);
        ASSERT_TRUE(log[i].succeeded);
    }
    // Enabling again must still succeed after the log has been trimmed.
    ASSERT_TRUE(disk.change(DICS_ENABLE));
}

}  // namespace
