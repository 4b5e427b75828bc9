/*
 * Checks the platform's debug-output calls. While a zmsim capture runs, each call is kept as one
 * piece: wide text as its UTF-8 bytes, and a null pointer as an empty piece. Once the capture is
 * taken, later output is no longer captured. With DREVIK_DEBUG_OUTPUT set, the pieces go to that
 * file instead, each ending in a newline.
 */
#include <zmplatform/simulation.h>
#include <zmplatform/windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

TEST(DebugOutput, CaptureKeepsEachPieceAndWideTextArrivesAsUtf8)
{
    zmsim::startDebugCapture();
    OutputDebugStringA("[TAMBLET] ERROR: failed\n");
    OutputDebugStringW(L"[TAMBLET] INFO: unit \u00fc\u2122");
    OutputDebugStringA(nullptr);
    const auto lines = zmsim::takeDebugCapture();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "[TAMBLET] ERROR: failed\n");
    EXPECT_EQ(lines[1], "[TAMBLET] INFO: unit \xC3\xBC\xE2\x84\xA2");
    EXPECT_EQ(lines[2], "");
    OutputDebugStringA("after the capture");
    EXPECT_TRUE(zmsim::takeDebugCapture().empty());
}

TEST(DebugOutputDeathTest, SinkIsTheFileNamedInTheEnvironment)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = ::testing::TempDir() + "debug-sink.txt";
    std::remove(path.c_str());
    // The child process sets the variable, so the parent's environment stays unchanged. "first"
    // gains a newline in the file, while "second\n" keeps its single one.
    EXPECT_EXIT(
        {
            setenv("DREVIK_DEBUG_OUTPUT", path.c_str(), 1);
            OutputDebugStringA("first");
            OutputDebugStringW(L"second\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path.c_str());
    EXPECT_EQ(text.str(), "first\nsecond\n");
}

}  // namespace
