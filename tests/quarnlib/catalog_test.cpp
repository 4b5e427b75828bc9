// The device catalog: the built-in document, the parser's rules and texts, and the three lookups.
#include "DeviceCatalog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

class Catalog : public ::testing::Test {
protected:
    // DeviceCatalog and catalogError are global. Clearing the catalog after each test keeps
    // entries from leaking into the next one.
    void TearDown() override { ClearDeviceCatalog(); }
};

std::string document(const std::string& devices)
{
    // Wraps the given device elements in the XML declaration and the catalog root, with CRLF line
    // ends like the built-in text.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
           "<catalog xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n" +
           devices + "</catalog>\r\n";
}

std::string device(const std::string& id, const std::string& rest)
{
    // `rest` is appended verbatim after the productId line, so it must bring its own indentation
    // and line ends.
    return "\t<device>\r\n\t\t<productId>" + id + "</productId>\r\n" + rest + "\t</device>\r\n";
}

TEST_F(Catalog, BuiltInDocumentKeepsItsFormat)
{
    const std::string text(kBuiltInDeviceCatalog);
    // rfind with a start of 0 is a starts-with check.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n", 0), 0u);
    size_t lineFeeds = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++lineFeeds;
            // Every line feed must be preceded by a carriage return.
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at byte " << i;
        }
    }
    // This is a floor of 261 line feeds: five for each of the 52 entries, plus one.
    EXPECT_GT(lineFeeds, 52u * 5);
    EXPECT_NE(text.find("\r\n\t<device>\r\n\t\t<productId>"), std::string::npos) << "tab indentation";
}

TEST_F(Catalog, BuiltInCatalogHasTheProductListCensus)
{
    ASSERT_TRUE(LoadDeviceCatalog()) << catalogError;
    ASSERT_EQ(DeviceCatalog.size(), 52u);
    size_t withCode = 0, withDisplay = 0, withEsata = 0, withSeveralNames = 0, mostNames = 0;
    std::set<int32_t> ids;
    for (const CatalogEntry& e : DeviceCatalog) {
        SCOPED_TRACE(e.productId);
        // A bool adds as 0 or 1, so each line counts the entries that have the field.
        withCode += !e.zmCode.empty();
        withDisplay += !e.display.empty();
        withEsata += !e.displayEsata.empty();
        withSeveralNames += e.names.size() > 1;
        mostNames = std::max(mostNames, e.names.size());
        EXPECT_FALSE(e.names.empty());
        EXPECT_TRUE(ids.insert(e.productId).second) << "product ids are unique";
        for (const std::string& name : e.names)
            EXPECT_LT(name.size(), 32u) << "a name fits the block's 32-byte name field: " << name;
        if (!e.zmCode.empty()) {
            // The code's digits, read as hexadecimal, give the USB product id whose digits are the id.
            char expected[8];
            // %03d pads to three digits, so product 31 must carry "ZM031".
            std::snprintf(expected, sizeof expected, "ZM%03d", e.productId);
            EXPECT_EQ(e.zmCode, expected);
        }
    }
    // These counts pin the built-in catalog. Editing it means updating them.
    EXPECT_EQ(withCode, 29u);
    EXPECT_EQ(withDisplay, 16u);
    EXPECT_EQ(withEsata, 49u);
    EXPECT_EQ(withSeveralNames, 26u);
    EXPECT_EQ(mostNames, 11u);
}

TEST_F(Catalog, ProductsThatTheProgramsRulesNameAreThere)
{
    ASSERT_TRUE(LoadDeviceCatalog());
    struct Case {
        int32_t id;
        bool hasCode;
        const char* why;
    };
    // Each product here must be found with appDrevik set. Only the two write-blocker units, 100
    // and 56, lack a code.
    const Case cases[] = {
        {5, true, "enclosure alarms"},   {17, true, "enclosure alarms"}, {31, true, "enclosure alarms"},
        {34, true, "enclosure alarms"},  {35, true, "enclosure alarms"}, {36, true, "enclosure alarms"},
        {18, true, "no enclosure"},      {21, true, "product page"},     {23, true, "FireWire dock"},
        {24, true, "HPA/DCO by firmware"}, {26, true, "HPA/DCO"},        {51, true, "HPA/DCO on its screen"},
        {52, true, "HPA/DCO on its screen"}, {53, true, "HPA/DCO"},      {54, true, "HPA/DCO when forensic"},
        {55, true, "combination dock"},  {57, true, "HPA/DCO"},          {89, true, "code in a drive model"},
        {100, false, "write-blocker unit 0x0100"}, {56, false, "write-blocker unit 0x0056"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.why);
        const CatalogLookupResult r = FindCatalogEntryByProductId(c.id);
        ASSERT_TRUE(r.found);
        EXPECT_EQ(r.productId, c.id);
        EXPECT_TRUE(r.appDrevik);
        EXPECT_EQ(!r.zmCode.empty(), c.hasCode);
    }
    EXPECT_FALSE(FindCatalogEntryByProductId(100).appTunevale);
    EXPECT_EQ(FindCatalogEntryByZmCode("ZM089").productId, 89);

    // Product 54 comes with and without the forensic kit.
    bool forensic = false, plain = false;
    for (const CatalogEntry& e : DeviceCatalog) {
        if (e.productId != 54)
            continue;
        for (const std::string& name : e.names)
            (name.find("Forensic") != std::string::npos ? forensic : plain) = true;
    }
    EXPECT_TRUE(forensic && plain);

    // The activity log tells the combination dock by its model name in the dock's name, which comes
    // from `display` or, for a code in a drive model, from `displayEsata`.
    const CatalogLookupResult combination = FindCatalogEntryByProductId(55);
    EXPECT_NE(combination.display.find("Twinkeel"), std::string::npos) << combination.display;
    EXPECT_NE(combination.displayEsata.find("Twinkeel"), std::string::npos) << combination.displayEsata;
    // The check runs both ways: every name of product 55 contains "Twinkeel", and no name of
    // another product does. A match on that word therefore identifies only the combination dock.
    for (const CatalogEntry& e : DeviceCatalog) {
        for (const std::string& name : e.names)
            EXPECT_EQ(e.productId == 55, name.find("Twinkeel") != std::string::npos) << e.productId << " " << name;
    }

    bool onlyTheTool = false;
    for (const CatalogEntry& e : DeviceCatalog)
        onlyTheTool |= e.appTunevale && !e.appDrevik;
    EXPECT_TRUE(onlyTheTool) << "some products are for the configuration tool only";
}

TEST_F(Catalog, FlagTexts)
{
    struct Case {
        const char* element;  // nullptr: no element at all
        bool expected;
    };
    // As the cases show, "true" in any letter case and "t" are accepted. "yes", "1", an empty or
    // self-closing element, a leading space and a wrong-case element name all give false, as does
    // an absent element.
    const Case cases[] = {
        {"<appDrevik>True</appDrevik>", true}, {"<appDrevik>t</appDrevik>", true},
        {"<appDrevik>TRUE</appDrevik>", true}, {"<appDrevik>true</appDrevik>", true},
        {"<appDrevik>yes</appDrevik>", false}, {"<appDrevik>1</appDrevik>", false},
        {"<appDrevik></appDrevik>", false},    {"<appDrevik/>", false},
        {"<appDrevik> true</appDrevik>", false}, {"<AppDrevik>true</AppDrevik>", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element ? c.element : "(none)");
        // The flag element follows the names line. appTunevale is never given, so it must stay
        // false.
        ASSERT_TRUE(ParseDeviceCatalog(
            document(device("7", std::string("\t\t<names>X</names>\r\n\t\t") + (c.element ? c.element : "") + "\r\n"))
                .c_str()));
        ASSERT_EQ(DeviceCatalog.size(), 1u);
        EXPECT_EQ(DeviceCatalog[0].appDrevik, c.expected);
        EXPECT_FALSE(DeviceCatalog[0].appTunevale);
    }
}

TEST_F(Catalog, NameLinesAndProductIdTexts)
{
    struct Case {
        const char* id;
        const char* names;
        int32_t expectedId;
        std::vector<std::string> expectedNames;
    };
    // Names split on CRLF, a bare LF or a bare CR, and blank lines are dropped, but inner and
    // trailing spaces are kept. For the id, leading spaces are skipped and reading stops at the
    // first non-digit, so "  42abc" gives 42. An empty id gives -1, "abc" gives 0, and an
    // overflowing id gives INT32_MAX.
    const Case cases[] = {
        {"12", "A\r\nB", 12, {"A", "B"}},
        {"12", "A\r\n\r\nB", 12, {"A", "B"}},
        {"12", "A\nB\rC", 12, {"A", "B", "C"}},
        {"12", "\r\nOnly one\r\n", 12, {"Only one"}},
        {"12", "Spaced  Name ", 12, {"Spaced  Name "}},
        {"  42abc", "A", 42, {"A"}},
        {"", "A", -1, {"A"}},
        {"abc", "A", 0, {"A"}},
        {"99999999999", "A", INT32_MAX, {"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + "|" + c.names);
        ASSERT_TRUE(ParseDeviceCatalog(document(device(c.id, std::string("\t\t<names>") + c.names + "</names>\r\n")).c_str()));
        ASSERT_EQ(DeviceCatalog.size(), 1u);
        EXPECT_EQ(DeviceCatalog[0].productId, c.expectedId);
        EXPECT_EQ(DeviceCatalog[0].names, c.expectedNames);
    }
}

TEST_F(Catalog, ParseFailuresAndTheirTexts)
{
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // a trailing space: the text starts so
        size_t entriesLeft;
    };
    const std::string good = device("1", "\t\t<names>A</names>\r\n");
    // A failed parse is not rolled back. Devices parsed before the bad one stay, so "no names"
    // leaves 2 entries.
    const Case cases[] = {
        {"not XML", "<catalog><device>", "failed to parse device catalog ", 0},
        {"no element", "<?xml version=\"1.0\"?>\r\n<!-- nothing -->\r\n", "failed to get root element", 0},
        {"other root", "<products>" + good + "</products>", "root element not <catalog>", 0},
        {"root in other case", "<Catalog>" + good + "</Catalog>", "root element not <catalog>", 0},
        {"no device", document("\t<product/>\r\n"), "failed to find any <device>s", 0},
        {"no product id", document(good + "\t<device><names>B</names></device>\r\n" + good),
         "Failed to find <productId> for <device>", 1},
        {"product id in other case", document("\t<device><ProductId>3</ProductId><names>B</names></device>\r\n"),
         "Failed to find <productId> for <device>", 0},
        {"no names", document(good + good + device("3", "\t\t<display>C</display>\r\n")),
         "Failed to find <names> for <device>", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        catalogError.clear();
        EXPECT_FALSE(ParseDeviceCatalog(c.text.c_str()));
        // A trailing space marks a prefix, because the parser's own message continues after it.
        if (c.error.back() == ' ')
            EXPECT_EQ(catalogError.rfind(c.error, 0), 0u) << catalogError;
        else
            EXPECT_EQ(catalogError, c.error);
        EXPECT_EQ(DeviceCatalog.size(), c.entriesLeft);
    }
}

TEST_F(Catalog, ElementsOtherThanDeviceAreSkipped)
{
    // Only lower-case <device> elements count, so <comment> and <Device> are skipped and only id 4
    // remains.
    ASSERT_TRUE(ParseDeviceCatalog(document("\t<comment>x</comment>\r\n" + device("4", "\t\t<names>A</names>\r\n") +
                                            "\t<Device><productId>5</productId><names>B</names></Device>\r\n")
                                       .c_str()));
    ASSERT_EQ(DeviceCatalog.size(), 1u);
    EXPECT_EQ(DeviceCatalog[0].productId, 4);
}

TEST_F(Catalog, LookupsAndHints)
{
    // The first device has an empty id, so it gets -1. Id 31 appears twice, and its second entry
    // carries the name "Late".
    ASSERT_TRUE(ParseDeviceCatalog(
        document(device("", "\t\t<names>Nameless</names>\r\n") +
                 device("31", "\t\t<zmCode>ZM031</zmCode>\r\n\t\t<names>Alpha\r\nShared</names>\r\n"
                              "\t\t<display>Alpha D</display>\r\n\t\t<displayEsata>Alpha E</displayEsata>\r\n"
                              "\t\t<appTunevale>true</appTunevale>\r\n\t\t<appDrevik>true</appDrevik>\r\n") +
                 device("32", "\t\t<zmCode>ZM032</zmCode>\r\n\t\t<names>Beta\r\nShared</names>\r\n") +
                 device("33", "\t\t<names>Gamma</names>\r\n") + device("31", "\t\t<names>Late</names>\r\n"))
            .c_str()));

    struct Case {
        const char* name;
        CatalogLookupResult result;
        bool found;
        int32_t productId;
    };
    // A hint of -1 or 0 searches every entry, as "Beta" with hint 0 shows, since no entry has id
    // 0. Any other hint restricts the search to the first entry with that id, which is why "Late"
    // under 31 is not found. A miss reports productId -1, the same as the nameless entry, so
    // callers must test `found`.
    const Case cases[] = {
        {"id 31", FindCatalogEntryByProductId(31), true, 31},
        {"id without a match", FindCatalogEntryByProductId(77), false, -1},
        {"the empty id is -1", FindCatalogEntryByProductId(-1), true, -1},
        {"name, hint 0", FindCatalogEntryByDeviceString("Beta", 0), true, 32},
        {"name, hint -1", FindCatalogEntryByDeviceString("Beta", -1), true, 32},
        {"first of two entries wins", FindCatalogEntryByDeviceString("Shared", -1), true, 31},
        {"hint limits to its entry", FindCatalogEntryByDeviceString("Beta", 31), false, -1},
        {"hint and its own name", FindCatalogEntryByDeviceString("Shared", 32), true, 32},
        {"hint takes the first entry of the id", FindCatalogEntryByDeviceString("Late", 31), false, -1},
        {"hint without an entry", FindCatalogEntryByDeviceString("Gamma", 44), false, -1},
        {"names are case-sensitive", FindCatalogEntryByDeviceString("beta", -1), false, -1},
        {"no partial names", FindCatalogEntryByDeviceString("Alph", -1), false, -1},
        {"code", FindCatalogEntryByZmCode("ZM032"), true, 32},
        {"code in lower case", FindCatalogEntryByZmCode("zm032"), false, -1},
        {"empty code: first entry without one", FindCatalogEntryByZmCode(""), true, -1},
        {"null name", FindCatalogEntryByDeviceString(nullptr, -1), false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.found, c.found);
        EXPECT_EQ(c.result.productId, c.productId);
    }

    const CatalogLookupResult alpha = FindCatalogEntryByDeviceString("Alpha", -1);
    EXPECT_EQ(alpha.zmCode, "ZM031");
    EXPECT_EQ(alpha.display, "Alpha D");
    EXPECT_EQ(alpha.displayEsata, "Alpha E");
    EXPECT_TRUE(alpha.appTunevale);
    EXPECT_TRUE(alpha.appDrevik);
    // A miss returns empty strings and false flags, not values left over from an earlier entry.
    const CatalogLookupResult miss = FindCatalogEntryByZmCode("ZM999");
    EXPECT_TRUE(miss.zmCode.empty() && miss.display.empty() && miss.displayEsata.empty());
    EXPECT_FALSE(miss.appTunevale || miss.appDrevik);

    ClearDeviceCatalog();
    EXPECT_FALSE(FindCatalogEntryByProductId(31).found) << "an emptied catalog finds nothing";
}

TEST_F(Catalog, LoadingReplacesTheCatalog)
{
    ASSERT_TRUE(ParseDeviceCatalog(document(device("7", "\t\t<names>Only</names>\r\n")).c_str()));
    // Loading replaces a parsed catalog rather than adding to it.
    ASSERT_TRUE(LoadDeviceCatalog());
    EXPECT_EQ(DeviceCatalog.size(), 52u);
    EXPECT_FALSE(FindCatalogEntryByDeviceString("Only", -1).found);
    ASSERT_TRUE(LoadDeviceCatalog());
    EXPECT_EQ(DeviceCatalog.size(), 52u) << "a second load does not append";
}

}  // namespace
