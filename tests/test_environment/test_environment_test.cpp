// The environment that ctest gives each discovered test: every variable of the list, not the first alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "(unset)";
}

TEST(TestEnvironment, EveryVariableOfTheListIsSet)
{
    EXPECT_EQ(variable("DREVIK_ENV_FIRST"), "1");
    EXPECT_EQ(variable("DREVIK_ENV_SECOND"), "two words");
    EXPECT_EQ(variable("DREVIK_ENV_EMPTY"), "");
    EXPECT_EQ(variable("DREVIK_ENV_PATH"), TEST_ENVIRONMENT_BINARY_DIR);
}

}  // namespace
