// The scan's decisions over simulated machines: which products are listed, which are rejected and why.
#include "scan_test_util.h"

#include <QRegularExpression>

namespace {

/// A product-information block of version 2: name, vendor text and the two USB ids as the dock reports them.
std::string block2(const std::string& name, const std::string& vendor, int usbVendorId, int usbProductId,
                   const std::string& serial)
{
    // The two USB ids are written as decimal numbers, so kMakerVid appears as 12122 in the literal
    // blocks elsewhere.
    return R"("version":2,"product":"ZM018","name":")" + name + R"(","vendor":")" + vendor +
           R"(","usbVendorId":)" + std::to_string(usbVendorId) + R"(,"usbProductId":)" + std::to_string(usbProductId) +
           R"(,"serial":")" + serial + R"(")";
}

/// A dock whose block gives only a catalog name (version 0): the library finds it by that name.
const std::string kBlock0 = R"("product":"Corran Rack 8 R2")";

constexpr int kMakerVid = 0x2F5A;
constexpr int kChipVid = 0x0928;

} // namespace

TEST_F(ScanTest, VendorAndCatalogDecideWhichProductsAreListed)
{
    struct Row {
        const char* why;
        std::string name, vendor;
        int vid, usbPid;
        const char* serial;
        bool listed;
        IncompatibleReason reason;
        int productId;         // catalog form
        const char* shownName; // as stored after cleaning
    };
    // With the maker's vendor id, any vendor text that survives cleaning is accepted. With the
    // chip maker's id, the text must equal the maker's name in any case, or the brand, as a whole
    // word; any other vendor id is foreign. When the product id is 0, the name is looked up
    // without its parenthesised part holding a digit, while the shown name only loses its '.'.
    const std::vector<Row> rows = {
        {"maker's vendor id", "Dovra 2", "Quarn", kMakerVid, 0x18, "S01", true, ReasonNone, 18, "Dovra 2"},
        {"chip maker's id, maker's name in mixed case", "Dovra 2", "qUaRn", kChipVid, 0x18, "S02", true, ReasonNone,
         18, "Dovra 2"},
        {"chip maker's id, the brand", "Dovra 2", "ZEMLIT", kChipVid, 0x18, "S03", true, ReasonNone, 18, "Dovra 2"},
        {"chip maker's id, name with a company suffix", "Dovra 2", "Quarn Inc", kChipVid, 0x18, "S04", false,
         ReasonForeignDevice, 18, "Dovra 2"},
        {"another vendor id with the maker's name", "Dovra 2", "Quarn", 0x1234, 0x18, "S05", false,
         ReasonForeignDevice, 18, "Dovra 2"},
        {"vendor text that cleans to nothing", "Dovra 2", "1234", kMakerVid, 0x18, "S06", false, ReasonNone, 18,
         "Dovra 2"},
        {"product id not in the catalog", "Dovra 2", "Quarn", kMakerVid, 0x99, "S07", false, ReasonUnknownProduct, 99,
         "Dovra 2"},
        {"catalog entry not for this program", "Arven 2", "Quarn", kMakerVid, 0x02, "S08", false,
         ReasonUnsupportedProduct, 2, "Arven 2"},
        {"product id 0: looked up by name without (USB 3.0)", "Dovra 2 (USB 3.0)", "Quarn", kMakerVid, 0x1A, "S09",
         true, ReasonNone, 0, "Dovra 2 (USB 30)"},
        {"product id 0: a parenthesised part without digit stays", "Dovra 2 (USB)", "Quarn", kMakerVid, 0x1A, "S10",
         false, ReasonUnknownProduct, 0, "Dovra 2 (USB)"},
        {"product id 0: name of an unsupported entry", "Arven 2 (FW400)", "Quarn", kMakerVid, 0x2B, "S11", false,
         ReasonUnsupportedProduct, 0, "Arven 2 (FW400)"},
    };
    std::vector<SimDock> docks;
    for (const Row& r : rows)
        docks.push_back({7, block2(r.name, r.vendor, r.vid, r.usbPid, r.serial)});
    // Bus 11 with no block: the device library recognises no product there.
    docks.push_back({11, ""}); // a drive of another maker reaches neither list
    loadMachine(docks);
    scan();

    int listed = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const Device* device = nullptr;
        // Each product is found by serial, so list order does not matter here.
        for (const Device& d : devices)
            if (fieldText(d.dock.serialNumber) == r.serial)
                device = &d;
        const IncompatibleDevice* rejected = nullptr;
        for (const IncompatibleDevice& d : incompatible)
            if (d.serial == r.serial)
                rejected = &d;
        // A vendor text that cleans to nothing is still rejected into the incompatible list, but
        // with ReasonNone.
        ASSERT_NE(device == nullptr, rejected == nullptr) << "exactly one list holds the product";
        EXPECT_EQ(device != nullptr, r.listed);
        if (device) {
            ++listed;
            EXPECT_TRUE(device->dock.isQuarnDevice);
            EXPECT_FALSE(device->fromBridgeLibrary);
            EXPECT_EQ(device->dock.productId, r.productId);
            EXPECT_EQ(fieldText(device->dock.name), r.shownName);
        } else {
            EXPECT_EQ(rejected->reason, r.reason);
            EXPECT_EQ(rejected->productId, r.productId);
            EXPECT_EQ(rejected->name, r.shownName);
        }
    }
    // Every listed entry was matched to a row, so the bus-11 drive added nothing.
    EXPECT_EQ(listed, devices.size()) << "the plain drive is in no list";
}

TEST_F(ScanTest, IsSupportedReasonsForTextsThatNoDockCanSend)
{
    struct Row {
        const char* why;
        const char* name;
        const char* vendor;
        int productId, vid;
        bool supported;
        IncompatibleReason reason;
    };
    // Empty texts return false with ReasonNone before the vendor test, which is why vid 0x1234
    // does not give ReasonForeignDevice. Product id -1 is not treated like 0, and only the row
    // with product id 0 fills in catalog id 17.
    const Row rows[] = {
        {"empty name", "", "Quarn", 18, kMakerVid, false, ReasonNone},
        {"empty vendor before the vendor test", "Dovra 2", "", 18, 0x1234, false, ReasonNone},
        {"product id -1 is looked up as an id", "Dovra 2", "Quarn", -1, kMakerVid, false, ReasonUnknownProduct},
        {"product id 0 with a catalog name", "Corran 4 (2 bays)", "Zemlit", 0, kChipVid, true, ReasonNone},
        {"vendor compared whole", "Dovra 2", "Quarnx", 18, kChipVid, false, ReasonForeignDevice},
    };
    // The library is opened for the catalog lookups and closed after the rows; a zero return stops
    // the test.
    ASSERT_NE(quarnlib_Open(), 0);
    for (const Row& r : rows) {
        QuarnDevInfo info{};
        // The reason starts as ReasonUnsupportedProduct, so an expected ReasonNone proves
        // IsSupported wrote it.
        IncompatibleReason reason = ReasonUnsupportedProduct;
        EXPECT_EQ(ScanAllWorker::IsSupported(&info, &reason, r.name, r.vendor, r.productId, r.vid), r.supported)
            << r.why;
        EXPECT_EQ(reason, r.reason) << r.why;
        if (r.supported) {
            EXPECT_EQ(info.productId, 17) << r.why;
        }
    }
    quarnlib_Close();
}

TEST_F(ScanTest, CatalogNameDropsParenthesisedPartsWithADigit)
{
    const struct {
        QString name;
        QByteArray clean;
    } rows[] = {
        {"Dovra 2 (USB 3.0)", "Dovra 2"},
        {"  Isen 3 (USB)  ", "Isen 3 (USB)"},
        {"Isen (v2) Dock (rev B)", "Isen"}, // greedy: from the first "(" to the last ")"
        {QString(120, 'x'), QByteArray(99, 'x')},
    };
    // The text is trimmed, then cut from the first "(" to the last ")" when that span holds a
    // digit; "(USB)" has none and stays. Longer results are cut to 99 bytes, so 120 'x' become 99.
    for (const auto& r : rows)
        EXPECT_EQ(ScanAllWorker::CatalogName(r.name), r.clean) << r.name.toStdString();
}

TEST_F(ScanTest, FromTheFirstUsbOrFireWireDockWithoutBlockUnsupportedProductsStayListed)
{
    const std::string arven1 = block2("Arven 2", "Quarn", kMakerVid, 0x02, "A1");
    const std::string arven2 = block2("Arven 2", "Quarn", kMakerVid, 0x02, "A2");
    const std::string dovra = block2("Dovra 2", "Quarn", kMakerVid, 0x18, "D1");
    struct Row {
        const char* why;
        std::vector<SimDock> docks;
        QString listedLetters;
        QStringList rejectedSerials;
    };
    // The first version-0 dock on USB (7) or FireWire (4) sets an index. Unsupported products
    // before it are rejected, and those after it are listed, so A1 is rejected while A2 becomes G.
    // A version-0 dock on SATA (11) sets no index, so A2 after it is rejected.
    const std::vector<Row> rows = {
        {"USB dock of version 0 between two unsupported products",
         {{7, arven1}, {7, kBlock0}, {7, arven2}, {11, dovra}},
         "FGH",
         {"A1"}},
        {"FireWire counts as USB", {{7, arven1}, {4, kBlock0}, {7, arven2}}, "FG", {"A1"}},
        {"a SATA dock of version 0 sets no index", {{11, kBlock0}, {7, arven2}}, "E", {"A2"}},
        {"no dock of version 0", {{7, dovra}, {7, arven2}}, "E", {"A2"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        loadMachine(r.docks);
        scan();
        EXPECT_EQ(lettersOfDevices(), r.listedLetters);
        EXPECT_EQ(serialsOfIncompatible(), r.rejectedSerials);
    }
}

TEST_F(ScanTest, EnclosureAlarmsByChipModelFromVersion4ElseByProductId)
{
    // The serial is "C4" plus the chip, which keeps each row distinct; the chipModel key is left
    // out when the chip is empty.
    const auto block4 = [](const std::string& chip) {
        return R"("version":4,"product":"ZM031","name":"Corran 4 SAS","vendor":"Quarn","usbVendorId":12122,)"
               R"("usbProductId":49,"serial":"C4)" +
               chip + R"(")" + (chip.empty() ? "" : R"(,"chipModel":")" + chip + R"(")");
    };
    struct Row {
        const char* why;
        std::string block;
        bool alarms;
    };
    // From version 4, the alarms depend on whether the chip model occurs, in any case, within the
    // enclosure chip names, so an empty model matches. Below version 4, they depend on the product
    // id: 0x31 has them and 0x18 does not.
    const std::vector<Row> rows = {
        {"936DS in lower case", block4("936ds"), true},
        {"part of 936QSE", block4("36QS"), true},
        {"part of 936QSE in lower case", block4("6qse"), true},
        {"another chip", block4("944SE"), false},
        {"empty chip model counts as contained", block4(""), true},
        {"version 2 of an enclosure product id", block2("Corran 4 SAS", "Quarn", kMakerVid, 0x31, "V2A"), true},
        {"version 2 of a plain dock", block2("Dovra 2", "Quarn", kMakerVid, 0x18, "V2B"), false},
        {"version 3 goes by product id, though its empty chip model would count",
         R"("version":3,"product":"ZM018","name":"Dovra 2","vendor":"Quarn","usbVendorId":12122,)"
         R"("usbProductId":24,"serial":"V3")",
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        loadMachine({{7, r.block}});
        scan();
        ASSERT_EQ(devices.size(), 1);
        EXPECT_EQ(devices[0].hasEnclosureAlarms, r.alarms);
    }
}

// A second scan of the same machine must not add to either list.
TEST_F(ScanTest, EachScanReplacesBothLists)
{
    loadMachine({{7, block2("Dovra 2", "Quarn", kMakerVid, 0x18, "D1")},
                 {7, block2("Arven 2", "Quarn", kMakerVid, 0x02, "A1")}});
    scan();
    EXPECT_EQ(devices.size(), 1);
    EXPECT_EQ(incompatible.size(), 1);
    scan();
    EXPECT_EQ(devices.size(), 1);
    EXPECT_EQ(incompatible.size(), 1);

    // After a scan of an empty machine, both lists are empty rather than kept from before.
    zmsim::loadEmptyMachine();
    scan();
    EXPECT_TRUE(devices.isEmpty());
    EXPECT_TRUE(incompatible.isEmpty());
}

TEST_F(ScanTest, TextsOfAListedDeviceAreCleaned)
{
    // A scan applies the same cleaning: '!' and ':' are dropped, and the vendor text is trimmed.
    loadMachine({{7, block2("Dovra 2!", " Quarn ", kMakerVid, 0x18, "SN:0012-AB")}});
    scan();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(fieldText(devices[0].dock.name), "Dovra 2");
    EXPECT_EQ(fieldText(devices[0].dock.serialNumber), "SN0012-AB");
    EXPECT_EQ(fieldText(devices[0].dock.vendorName), "Quarn");
}

TEST_F(ScanTest, CleaningKeepsOnlyTheCharactersEachTextMayHold)
{
    struct Row {
        const char* why;
        QString name, serial, vendor;
        QString cleanName, cleanSerial, cleanVendor;
    };
    // A name keeps letters, digits, spaces, tabs and "-()_/,", but loses non-ASCII letters such as
    // the ö, along with '.' and '!'. A serial keeps only letters, digits and '-'. A vendor is
    // trimmed first and then loses its digits and '.', so "  Quarn 3. " ends with a space.
    const Row rows[] = {
        {"what each text keeps", "Isen-3 (A_b/c),\tx", "SN-0012-ab", "Quarn-Zem Lit", "Isen-3 (A_b/c),\tx",
         "SN-0012-ab", "Quarn-Zem Lit"},
        {"what each text loses", "Dövra 2.0!", "SN:00_12 /x", "  Quarn 3. ", "Dvra 20", "SN0012x", "Quarn "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Device d;
        setFieldText(d.dock.name, r.name.toUtf8());
        setFieldText(d.dock.serialNumber, r.serial.toUtf8());
        setFieldText(d.dock.vendorName, r.vendor.toUtf8());
        // Cleans the three texts of `d` in place.
        ScanAllWorker::SanitizeStrings(d);
        EXPECT_EQ(fieldText(d.dock.name), r.cleanName);
        EXPECT_EQ(fieldText(d.dock.serialNumber), r.cleanSerial);
        EXPECT_EQ(fieldText(d.dock.vendorName), r.cleanVendor) << "trimmed before the digits go";
    }
}
