// The write-block tests and firmware digests that the settings ask the scan for.
#include "Settings.h"
#include "bridge_scan_util.h"

#include <QDir>

namespace {

// Builds a version-2 product block whose USB ids, 12122 and 24, equal the 0x2F5A maker id and 0x18
// product that scan_test.cpp lists as catalog product 18, so every dock built here is listed and
// only the serial differs.
std::string dovra(const std::string& serial)
{
    return R"("version":2,"product":"ZM018","name":"Dovra 2","vendor":"Quarn","usbVendorId":12122,)"
           R"("usbProductId":24,"serial":")" +
           serial + R"(")";
}

/// A USB write-blocker unit; `digest` holds the keys of its digest page.
std::string tambletDisk(const std::string& serial, const std::string& digest)
{
    // The write-blocker reports writeBlockStatus 1 for itself and nests the drive behind it; the
    // `digest` keys are spliced raw into the tamblet object, so callers pass either a "digest" key
    // or "neverAnswers".
    return R"("tamblet":{"self":{"vendorId":12122,"productId":86,"manufacturer":"Quarn","product":"USB Tamblet",)"
           R"("serial":")" +
           serial + R"(","hardwareRevision":1,"writeBlockStatus":1},)" +
           R"("device":{"vendorId":4660,"productId":4661,"manufacturer":"SIMDRIVE","product":"SIMULATED HDD 500",)"
           R"("serial":"SD-)" +
           serial + R"(","hardwareRevision":16},)" + digest + "}";
}

// 32 hex characters, expected back verbatim as the dock's firmwareHash text.
const char kDigest[] = "3c5f0a9e7b21d4c88e6f1a2b3d4c5e6f";

} // namespace

TEST_F(ScanTest, WriteBlockTestsAndDigestsRunWhenTheSettingsAskForThem)
{
    // Letters follow load order: E is the write-blocked Dovra, F the read/write Dovra, G the unit
    // that answers with kDigest and H the unit that never answers.
    loadMachine({{7, dovra("WB"), R"("writeBlocked":true)"},
                 {7, dovra("RW")},
                 {7, "", tambletDisk("TB-1", R"("digest":")" + std::string(kDigest) + R"(")")},
                 {7, "", tambletDisk("TB-2", R"("neverAnswers":true)")}});
    struct Row {
        bool wbtest, hash;
        std::vector<int> results; // per letter E, F, G, H
        QStringList digests;
    };
    // With wbtest on, the write-blocked dock gives 2 and the read/write dock gives 1, while both
    // write-blockers stay 0; a digest appears only for G and only with hash on.
    const Row rows[] = {
        {false, false, {0, 0, 0, 0}, {"", "", "", ""}},
        {true, false, {2, 1, 0, 0}, {"", "", "", ""}},
        {false, true, {0, 0, 0, 0}, {"", "", kDigest, ""}},
        {true, true, {2, 1, 0, 0}, {"", "", kDigest, ""}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string("wbtest ") + (r.wbtest ? "on" : "off") + ", hash " + (r.hash ? "on" : "off"));
        // setSettingsDetect receives the addresses of these bools, and the row is const, so each
        // row's flags are copied into locals first.
        bool hash = r.hash, wbtest = r.wbtest;
        setSettingsDetect(&hash, &wbtest);
        scan();
        // This stops the row, because the positional comparisons below would be meaningless if the
        // devices were listed in another order.
        ASSERT_EQ(lettersOfDevices(), "EFGH");
        std::vector<int> results;
        QStringList digests;
        for (const Device& d : devices) {
            results.push_back(d.writeBlockTestResult);
            digests << fieldText(d.dock.firmwareHash);
        }
        EXPECT_EQ(results, r.results);
        EXPECT_EQ(digests, r.digests) << "a unit that gave no digest keeps an empty one, not 32 zeros";
    }
}

TEST_F(BridgeScanTest, ShippedMachinesMisreportWriteBlockingOnlyWhereTheyMeanTo)
{
    // A dock that reports write-blocked (1) and tests read/write (1) raises the Product page's warning.
    struct Row {
        const char* file;
        QStringList reportedAndTested; // per device: serial, reported mode, scan's write-block test result
    };
    const Row rows[] = {
        {"demo.json", {"QC4S-004711 1 2", "TB3-000117 1 0", "IS3-000451 -1 1"}},
        {"hpa-dco-dock.json", {"IS3-000452-2026-11-0 -1 0"}},
        {"misreporting-dock.json", {"QC4S-004711 1 1"}},
    };
    // The settings are set once for all rows, and each loadMachineFile below replaces the machine
    // before its scan.
    bool hash = false, wbtest = true;
    setSettingsDetect(&hash, &wbtest);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        // An empty return is expected; any other text fails the row before its scan.
        ASSERT_EQ(zmsim::loadMachineFile(std::string(DREVIK_MACHINES_DIR) + "/" + r.file), "");
        scan();
        QStringList reportedAndTested;
        // One entry per listed device, in list order; for example, "QC4S-004711 1 1" in
        // misreporting-dock.json is a dock that reports write-blocked and tests read/write.
        for (const Device& d : devices)
            reportedAndTested << QStringLiteral("%1 %2 %3")
                                     .arg(fieldText(d.dock.serialNumber))
                                     .arg(d.dock.readWriteMode)
                                     .arg(d.writeBlockTestResult);
        EXPECT_EQ(reportedAndTested, r.reportedAndTested);
    }
}
