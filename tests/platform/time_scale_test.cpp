// DREVIK_TIME_SCALE reads the same in every locale, as the README writes it.
#include "../support/RunProgram.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The reader runs as a child process with LC_ALL and LANG set to each locale and LOCPATH pointing
// at TEST_LOCALES. The reader exits with 3 when the locale cannot be set, so each expected exit
// code of 0 or 2 also proves the locale was found.
TEST(TimeScale, ReadsTheSameInEveryLocale)
{
    struct Case {
        const char* locale;
        const char* scale;
        int exitCode;
        std::string output;
        std::string errors;
    };
    // Under de_DE the decimal separator is a comma. Even so, "0.5" halves the wait to 500000 and
    // "0,5" is refused, so parsing does not follow the locale. An empty value leaves the wait
    // unscaled. A bad value gives exit code 2 and a single stderr line.
    const Case cases[] = {
        {"C", "0.5", 0, "500000\n", ""},
        {"de_DE.UTF-8", "0.5", 0, "500000\n", ""},
        {"tr_TR.UTF-8", "0.5", 0, "500000\n", ""},
        {"de_DE.UTF-8", "1e-3", 0, "1000\n", ""},
        {"de_DE.UTF-8", "", 0, "1000000\n", ""},
        {"de_DE.UTF-8", "0,5", 2, "", "DREVIK_TIME_SCALE: '0,5' is not a number of 0 or more\n"},
        {"C", "-1", 2, "", "DREVIK_TIME_SCALE: '-1' is not a number of 0 or more\n"},
        {"C", "inf", 2, "", "DREVIK_TIME_SCALE: 'inf' is not a number of 0 or more\n"},
        {"C", "0.5x", 2, "", "DREVIK_TIME_SCALE: '0.5x' is not a number of 0 or more\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " '" + c.scale + "'");
        const ProgramRun run = runProgram({TIME_SCALE_READER}, {},
                                          {std::string("LC_ALL=") + c.locale, std::string("LANG=") + c.locale,
                                           "LOCPATH=" TEST_LOCALES, std::string("DREVIK_TIME_SCALE=") + c.scale});
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.errors, c.errors);
    }
}

}  // namespace
