// What a product can do, as tables of the rules' cases.
#include "CapabilityRules.h"

#include "qt_print.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

TEST(CapabilityRules, EnclosureAlarms)
{
    // Any name from the list works. Matching is tested on it whole, in upper and lower case and
    // with a suffix.
    const QString enclosure = enclosureModelNames().first();
    const struct {
        int productId;
        QString name;
        bool expected;
    } cases[] = {
        {17, "", true},
        {5, "anything", true},
        {31, "", true},
        {34, "", true},
        {35, "", true},
        {36, "", true},
        {18, enclosure, false},  // the name counts only without a product id
        {0, enclosure, false},
        {-1, enclosure, true},
        {-1, enclosure.toUpper(), true},
        {-1, enclosure.toLower(), true},
        {-1, enclosure + " Pro", false},
        {-1, "", false},
        {-1, "Dock", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(supportsEnclosureAlarms(c.productId, c.name), c.expected) << c.productId << " " << c.name.toStdString();
}

TEST(CapabilityRules, SeventeenDistinctEnclosureNames)
{
    const QStringList& names = enclosureModelNames();
    EXPECT_EQ(names.size(), 17);
    QSet<QString> folded;
    for (const QString& name : names) {
        // The 17 names must be non-blank and stay distinct when lowercased. Since matching ignores
        // case, two names differing only in case would collapse into one.
        EXPECT_FALSE(name.trimmed().isEmpty());
        folded.insert(name.toLower());
        EXPECT_TRUE(supportsEnclosureAlarms(-1, name)) << name.toStdString();
    }
    EXPECT_EQ(folded.size(), 17);
}

TEST(CapabilityRules, FirmwareVersionIsCutOutOfAText)
{
    const struct {
        const char* text;
        const char* version;
    } cases[] = {
        {"FW f_10_0003", "f_10_0003"},
        {"Firmware: f.10.0012 (built)", "f.10.0012"},
        {"rev 12.34.5678", "12.34.5678"},
        {"x_10_0003 then f_11_0004", "x_10_0003"},
        {"f_10_0003", "f_10_0003"},  // a match at the very start counts too
        {"no version here", ""},
        {"f_1_0003", ""},
        {"f-10-0003", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extractFirmwareVersion(c.text), QString(c.version)) << c.text;
}

TEST(CapabilityRules, ChipTypeFromName)
{
    const struct {
        const char* name;
        int code;
    } cases[] = {
        {"936QSE", 18}, {"936qs", 18}, {"936", 16}, {"93", 16}, {"", 16},     {"936DS", 16},
        {"944se", 20},  {"934", 14},   {"34", 14},  {"SE", 18}, {"937", -1}, {"936QSE1", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(oxChipTypeFromName(c.name), c.code) << c.name;
}

TEST(CapabilityRules, ChipTypeName)
{
    const struct {
        int code;
        const char* name;
    } cases[] = {{14, "934"}, {16, "936DS"}, {18, "936QSE"}, {20, "944SE"}, {17, "UNKNOWN"}, {0, "UNKNOWN"}, {-1, "UNKNOWN"}};
    for (const auto& c : cases)
        EXPECT_EQ(oxChipTypeName(c.code), QString(c.name)) << c.code;
}

TEST(CapabilityRules, HpaDcoSupport)
{
    const struct {
        int productId;
        const char* name;
        const char* firmware;
        bool expected;
    } cases[] = {
        {23, "", "", true},
        {26, "", "", true},
        {51, "", "", true},
        {52, "", "", true},
        {53, "", "", true},
        {55, "", "", true},
        {57, "", "", true},
        {31, "Forensic Dock", "f_10_0004", false},
        {-1, "", "", false},
        {54, "Dock", "", false},
        {54, "Forensic Dock", "", true},
        {54, "forensic dock", "", false},
        {24, "", "", false},
        {24, "", "f_10_0004", true},
        {24, "", "F_10_0003", true},  // the early versions compare case-sensitively
        {24, "", "f_10_0003", false},
        {24, "", "f.10.0000", false},
        {24, "", "f.10.0002", false},
        {24, "", "f_10_0001", false},
        {24, "", "f.11.0000", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(supportsHpaDco(c.productId, c.name, c.firmware), c.expected)
            << c.productId << " " << c.name << " " << c.firmware;
}

TEST(CapabilityRules, HpaDcoChosenOnTheLcd)
{
    const struct {
        int productId;
        const char* name;
        bool expected;
    } cases[] = {
        {51, "", true}, {52, "", true}, {55, "Anything", true}, {23, "", false},
        {24, "", false}, {54, "Forensic", false}, {57, "", false}, {-1, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(selectsHpaDcoOnLcd(c.productId, c.name), c.expected) << c.productId;
}

} // namespace
