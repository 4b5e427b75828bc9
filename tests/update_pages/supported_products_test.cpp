// The supported-products page that the build puts beside the program.
#include "SupportedProducts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// A catalog with CRLF line ends, a two-line name list, escaped text and four spellings of the
// support flag; products 5, 7 and 8 count as supported and 6 does not.
const char kCatalog[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<catalog>\r\n"
                        "<device><productId>5</productId><zmCode>ZM005</zmCode><names>Corran 2\r\nC2</names>"
                        "<display>Corran &lt;2&gt; &amp; Co</display><displayEsata>Corran eSATA</displayEsata>"
                        "<appDrevik>true</appDrevik></device>\r\n"
                        "<device><productId>6</productId><names>Hidden</names><display>Not ours</display>"
                        "<appDrevik>false</appDrevik></device>\r\n"
                        "<device><productId>7</productId><names>Seven</names><displayEsata>Seven eSATA</displayEsata>"
                        "<appDrevik>T</appDrevik></device>\r\n"
                        "<device><productId>8</productId><names>Eight\r\nEight B</names><appDrevik>t</appDrevik>"
                        "</device>\r\n</catalog>\r\n";

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // Searching again from at + 1 counts overlapping occurrences as well.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(SupportedProducts, ListsOnlyTheProductsThisProgramSupportsEscaped)
{
    ASSERT_TRUE(ParseDeviceCatalog(kCatalog));
    const std::string html = supportedProductsHtml(DeviceCatalog);
    EXPECT_NE(html.find("<tr><td>Corran &lt;2&gt; &amp; Co</td><td>ZM005</td><td>5</td></tr>"), std::string::npos)
        << html;
    // Product 7 has no display, so its eSATA display is listed; product 8 has neither, so the
    // first line of its names is used; a missing zmCode leaves its cell empty.
    EXPECT_NE(html.find("<tr><td>Seven eSATA</td><td></td><td>7</td></tr>"), std::string::npos) << html;
    EXPECT_NE(html.find("<tr><td>Eight</td><td></td><td>8</td></tr>"), std::string::npos) << html;
    EXPECT_EQ(html.find("Not ours"), std::string::npos);
    EXPECT_EQ(count(html, "<tr><td>"), 3u);
    // The catalog is global, so it is cleared for the tests that follow.
    ClearDeviceCatalog();
}

TEST(SupportedProducts, ThePageBesideTheProgramListsTheBuiltInCatalog)
{
    ASSERT_TRUE(LoadDeviceCatalog());
    size_t supported = 0;
    for (const CatalogEntry& entry : DeviceCatalog)
        supported += entry.appDrevik ? 1 : 0;
    ASSERT_GT(supported, 0u);

    // Read in binary mode so line ends are compared byte for byte with the page built from the
    // loaded catalog.
    std::ifstream file(DREVIK_OUTPUT_DIR "/SupportedProducts.html", std::ios::binary);
    ASSERT_TRUE(file.good());
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(content.str(), supportedProductsHtml(DeviceCatalog));
    EXPECT_EQ(count(content.str(), "<tr><td>"), supported);
    ClearDeviceCatalog();
}
