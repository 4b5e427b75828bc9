// The pure rules of the Firmware page, the About page, the update window and the busy indicator.
#include "QProgressIndicator.h"
#include "WidgetAbout.h"
#include "WidgetFirmware.h"
#include "WindowUpdate.h"

#include "soap_test_util.h"

#include <CapabilityRules.h>
#include <Device.h>
#include <FieldText.h>

#include <cstring>

#include <gtest/gtest.h>

TEST(FirmwareRules, NameCleaningDropsAParenthesisWithADigit)
{
    // A parenthesised part is dropped only when it holds a digit and is closed, so "(eSATA)" and
    // the unclosed "(2" stay; blanks at both ends are trimmed.
    struct Case {
        const char* name;
        const char* cleaned;
    } cases[] = {
        {"Dovra 3 (USB 3.0)", "Dovra 3"},
        {"Dovra 3 (eSATA)", "Dovra 3 (eSATA)"},
        {"Isen (v2) Dock (rev B)", "Isen"}, // greedy: from the first "(" to the last ")"
        {"Isen (rev B) Dock (v2)", "Isen"},
        {"(1) ", ""},
        {"  Corran 4-Bay  ", "Corran 4-Bay"},
        {"Corran (2", "Corran (2"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WidgetFirmware::cleanProductName(c.name), QString(c.cleaned)) << c.name;
}

TEST(FirmwareRules, ChipTypeComesFromTheSixByteModel)
{
    // The model field holds six bytes; a model of six fills it without a terminator.
    struct Case {
        const char* bytes;
        int chipType;
    } cases[] = {
        {"936QSE", 18}, {"936DS", 16}, {"944SE", 20}, {"934", 14}, {"936qs", 18}, {"", 16}, {"945", -1}, {"936QSX", -1},
    };
    // A lower-case model maps like its upper-case form, an empty model gives 16 like "936DS", and
    // an unknown model gives -1.
    for (const Case& c : cases) {
        DockInfo dock;
        std::memcpy(dock.chipModel, c.bytes, std::strlen(c.bytes));
        std::memcpy(dock.pin, "1234", 4); // the next field must not run into the model
        EXPECT_EQ(oxChipTypeFromName(fieldText(dock.chipModel)), c.chipType) << c.bytes;
    }
}

TEST(FirmwareRules, CheckButtonNeedsNameVersionIdAndChip)
{
    struct Case {
        const char* name;
        const char* version;
        int productId;
        int chipType;
        bool enabled;
    } cases[] = {
        {"Dock", "1.05.0001", 31, 16, true},   {"", "1.05.0001", 31, 16, false}, {"Dock", "", 31, 16, false},
        {"Dock", "1.05.0001", -1, 16, false},  {"Dock", "1.05.0001", 31, -1, false},
        {"Dock", "1.05.0001", 0, 14, true},
    };
    // The check is enabled only with a non-empty name and version; a product id or chip type of -1
    // disables it, while a product id of 0 still enables it.
    for (const Case& c : cases)
        EXPECT_EQ(WidgetFirmware::canCheck(c.name, c.version, c.productId, c.chipType), c.enabled)
            << c.name << " " << c.version << " " << c.productId << " " << c.chipType;
}

TEST(FirmwareRules, SizeIsWholeKilobytesRoundedUp)
{
    struct Case {
        int bytes;
        const char* text;
    } cases[] = {{1, "1 KB"}, {1024, "1 KB"}, {1025, "2 KB"}, {2048, "2 KB"}, {1048576, "1024 KB"}, {0, "0 KB"}};
    // Whole kilobytes rounded up: 1025 bytes is a little over one kilobyte and shows as 2 KB,
    // while 0 bytes stays 0 KB.
    for (const Case& c : cases)
        EXPECT_EQ(WidgetFirmware::sizeText(c.bytes), QString(c.text)) << c.bytes;
}

TEST(FirmwareRules, RateLimitRefusesTheSixthCheckWithinAMinute)
{
    const quint64 last = 1700000000000ULL;
    struct Case {
        const char* what;
        int checkCount;
        quint64 now;
        qint64 wait; // -1: the check goes ahead
    } cases[] = {
        {"fifth check at once", 4, last, -1},
        {"sixth check at once", 5, last, 60},
        {"sixth after 59.9 s", 5, last + 59999, 1},
        {"sixth at 60,000 ms exactly", 5, last + 60000, 0},
        {"sixth after 60,001 ms", 5, last + 60001, -1},
        {"clock set back", 9, last - 5000, -1},
    };
    // With five checks already made, the sixth waits out the rest of the minute in seconds rounded
    // up: 59,999 ms elapsed leaves 1 ms, reported as 1 s; at exactly 60,000 ms the wait is 0 and
    // the check is still refused; only from 60,001 ms, with fewer checks, or with now before last
    // does -1 let it through.
    for (const Case& c : cases)
        EXPECT_EQ(WidgetFirmware::checkWaitSeconds(c.checkCount, c.now, last), c.wait) << c.what;
    // A last time of 0 counts as never checked, so even a sixth check goes ahead.
    EXPECT_EQ(WidgetFirmware::checkWaitSeconds(5, last, 0), -1) << "never checked before";
}

TEST(AboutRules, RateLimitRefusesTheFourthCheckWithinAnHour)
{
    const quint64 last = 1700000000000ULL;
    struct Case {
        const char* what;
        int checkCount;
        quint64 now;
        qint64 minutes; // -1: the check goes ahead
    } cases[] = {
        {"third check at once", 2, last, -1},
        {"fourth right after the third", 3, last, 60},
        {"fourth after 59 minutes", 3, last + 59 * 60000, 1},
        {"fourth with 119 s left", 3, last + 3600000 - 119000, 1},
        {"fourth with 120 s left", 3, last + 3600000 - 120000, 2},
        {"fourth at 3,600,000 ms exactly", 3, last + 3600000, 1},
        {"fourth after 3,600,001 ms", 3, last + 3600001, -1},
        {"clock set back", 7, last - 1000, -1},
    };
    // After three checks, the time left of the hour is given in minutes rounded down but never
    // below 1 while refused: 120 s left gives 2, 119 s gives 1, and exactly one hour elapsed still
    // gives 1.
    for (const Case& c : cases)
        EXPECT_EQ(WidgetAbout::appCheckWaitMinutes(c.checkCount, c.now, last), c.minutes) << c.what;
}

TEST(UpdateWindowRules, FileSizeText)
{
    struct Case {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0.00 bytes"},        {1024, "1024.00 bytes"},  {1025, "1.00 KB"},
        {1048576, "1024.00 KB"},  {5242880, "5.00 MB"},     {1536, "1.50 KB"},
        {2147483647, "2.00 GB"},  {1099511627776LL, "1024.00 GB"},
    };
    // A value moves to the next unit only above 1024 of the current one, so 1024 bytes and 1048576
    // bytes stay as 1024.00 of the smaller unit; GB is the largest unit, so 1099511627776 bytes
    // show as 1024.00 GB.
    for (const Case& c : cases)
        EXPECT_EQ(WindowUpdate::fileSizeText(c.bytes), QString(c.text)) << c.bytes;
}

TEST(UpdateWindowRules, DescriptionIsCutAtHundredCharacters)
{
    const QString hundred(100, QChar('a'));
    // Exactly 100 characters are kept whole; a 101st is cut and "..." appended.
    EXPECT_EQ(WindowUpdate::descriptionText(hundred), hundred);
    EXPECT_EQ(WindowUpdate::descriptionText(hundred + "b"), hundred + "...");
    EXPECT_EQ(WindowUpdate::descriptionText(""), QString(""));
}

TEST(UpdateWindowRules, OnlyTheLastComponentOfTheServiceFileNameIsProposed)
{
    struct Case {
        const char* service;
        const char* proposed;
        const char* filter;
    } cases[] = {
        {"Drevik-3.1.0.0.deb", "Drevik-3.1.0.0.deb", "*.deb"},
        {"../../.bashrc", ".bashrc", "*.bashrc"},
        {"/etc/passwd", "passwd", "*passwd"},
        {"..\\..\\Startup\\run.exe", "run.exe", "*.exe"},
        {"manual", "manual", "*manual"},
        {"", "download", "*download"},
        {"dir/", "download", "*download"},
        {"..", "download", "*download"},
    };
    // Only the text after the last '/' or '\' is proposed, so "../../.bashrc" becomes ".bashrc",
    // and an empty remainder or ".." falls back to "download"; the filter is '*' plus the part
    // from the last dot, or plus the whole name when it has none.
    for (const Case& c : cases) {
        const QString name = WindowUpdate::proposedFileName(c.service);
        EXPECT_EQ(name, QString(c.proposed)) << c.service;
        EXPECT_EQ(WindowUpdate::fileFilter(name), QString(c.filter)) << c.service;
    }
}

TEST(BusyIndicatorRules, CapsuleGeometry)
{
    struct Case {
        int side, outer, inner, height, width, radius, x, y;
    } cases[] = {
        {20, 9, 3, 6, 2, 1, -1, -9},
        {32, 15, 5, 10, 3, 1, -1, -15},
        {33, 16, 6, 10, 2, 1, -1, -16},
        {64, 31, 11, 20, 4, 2, -2, -31},
        {100, 49, 18, 31, 7, 3, -3, -49},
    };
    for (const Case& c : cases) {
        // Every row has y equal to minus outer, so capsule 0 begins at the outer radius straight
        // above the centre; for side 20 that is 9 pixels up.
        const auto g = QProgressIndicator::capsuleGeometry(c.side);
        EXPECT_EQ(g.outer, c.outer) << c.side;
        EXPECT_EQ(g.inner, c.inner) << c.side;
        EXPECT_EQ(g.height, c.height) << c.side;
        EXPECT_EQ(g.width, c.width) << c.side;
        EXPECT_EQ(g.radius, c.radius) << c.side;
        EXPECT_EQ(g.x, c.x) << c.side;
        EXPECT_EQ(g.y, c.y) << c.side;
    }
}
