// Debug lines: level prefixes, rotating buffers, cut texts and assertion lines.
#include "tamblet_test_util.h"

#include "zmTambletDebug.h"

#include <cstring>
#include <cwchar>
#include <set>

using namespace tamblet;

namespace {

TEST(DebugOutput, EachLevelHasItsPrefixAndOthersNone)
{
    struct Case {
        int level;
        const char* line;
    };
    // Levels outside the named ones, such as 5 and -1, are printed with no prefix.
    const Case cases[] = {
        {LOG_FATAL, "[TAMBLET] FATAL: unit\n"},     {LOG_ERROR, "[TAMBLET] ERROR: unit\n"},
        {LOG_WARNING, "[TAMBLET] WARNING: unit\n"}, {LOG_INFO, "[TAMBLET] INFO: unit\n"},
        {LOG_TRACE, "[TAMBLET] TRACE: unit\n"},     {5, "unit\n"},
        {-1, "unit\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        DebugCapture capture;
        zmTambletLog(c.level, L"unit");
        // The wide and narrow calls must give the same bytes.
        zmTambletLogA(c.level, "unit");
        EXPECT_EQ(capture.take(), (std::vector<std::string>{c.line, c.line}));
    }
}

// Each width has eight buffers used in turn, so text stays valid for eight later format calls of
// that width.
TEST(DebugOutput, EightRotatingBuffersPerWidth)
{
    const wchar_t* wide[9];
    const char* narrow[9];
    for (int i = 0; i < 9; ++i) {
        wide[i] = FormatLogText(L"text %d", i);
        narrow[i] = FormatLogTextA("text %d", i);
    }
    EXPECT_EQ(std::set<const wchar_t*>(wide, wide + 8).size(), 8u);
    EXPECT_EQ(std::set<const char*>(narrow, narrow + 8).size(), 8u);
    // The ninth call takes the first call's buffer and so overwrites its text.
    EXPECT_EQ(wide[8], wide[0]);
    EXPECT_EQ(narrow[8], narrow[0]);
    EXPECT_STREQ(wide[0], L"text 8");
    EXPECT_STREQ(narrow[0], "text 8");
    EXPECT_STREQ(wide[7], L"text 7");
}

TEST(DebugOutput, AMessageStaysValidWhileItsLineIsFormatted)
{
    DebugCapture capture;
    // The message is the text of one rotating buffer, and zmTambletLog must still print it intact.
    zmTambletLog(LOG_TRACE, FormatLogText(L"Drive %c: is not a USB device", 'E'));
    EXPECT_EQ(capture.take(), std::vector<std::string>{"[TAMBLET] TRACE: Drive E: is not a USB device\n"});
}

TEST(DebugOutput, LongTextsAreCutAndStayTerminated)
{
    const std::wstring longWide(600, L'w');
    const std::string longNarrow(600, 'n');
    // Wide text is cut to 510 characters, narrow text to 511.
    EXPECT_EQ(std::wcslen(FormatLogText(L"%ls", longWide.c_str())), 510u);
    EXPECT_EQ(std::strlen(FormatLogTextA("%s", longNarrow.c_str())), 511u) << "only the last byte is kept free";

    DebugCapture capture;
    zmTambletLog(LOG_ERROR, longWide.c_str());
    zmTambletLogA(LOG_ERROR, longNarrow.c_str());
    TraceLine(L"%ls", longWide.c_str());
    const auto lines = capture.take();
    ASSERT_EQ(lines.size(), 3u);
    // The prefix is 17 characters, so the whole line is cut to 510, and its "\n" is lost with the
    // rest.
    EXPECT_EQ(lines[0], "[TAMBLET] ERROR: " + std::string(510 - 17, 'w'));
    EXPECT_EQ(lines[1], "[TAMBLET] ERROR: " + std::string(511 - 17, 'n'));
    // TraceLine cuts at the same 510 characters and adds no prefix.
    EXPECT_EQ(lines[2], std::string(510, 'w'));
}

TEST(DebugOutput, TraceLineWritesTheFormatUnchanged)
{
    DebugCapture capture;
    TraceLine(L"TRACE: Harddisk%d -> %c:\n", 12, 'K');
    TraceLine(L"no line end");
    // TraceLine adds no line end of its own.
    EXPECT_EQ(capture.take(), (std::vector<std::string>{"TRACE: Harddisk12 -> K:\n", "no line end"}));
}

TEST(DebugOutput, AssertionLineShowsConditionFileAndLine)
{
    DebugCapture capture;
    const int bufferSize = 100;
    // The line number of the failing check on the next line.
    const int line = __LINE__ + 1;
    // The check yields its condition's value, and only a false condition writes a line.
    EXPECT_FALSE(ZM_TAMBLET_CHECK(bufferSize >= 256));
    EXPECT_TRUE(ZM_TAMBLET_CHECK(bufferSize < 256));
    EXPECT_EQ(capture.take(), std::vector<std::string>{"[TAMBLET] ERROR: ASSERT FAILED: bufferSize >= 256\nFILE: " +
                                                       std::string(__FILE__) + "\nLINE: " + std::to_string(line) +
                                                       "\n"});
}

}  // namespace
