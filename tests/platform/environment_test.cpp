/*
 * Checks lookups in the real process variables and in a set held in memory. A variable that is not
 * set gives nullopt, and the process lookup keeps that apart from one set to an empty value.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace trevanti::platform {
namespace {

TEST(ProcessEnvironment, ReadsTheProcessVariables) {
    ::setenv("TREVANTI_TEST_VAR", "N", 1);
    ::unsetenv("TREVANTI_TEST_MISSING");
    ProcessEnvironment env;
    EXPECT_EQ(env.get("TREVANTI_TEST_VAR"), "N");
    EXPECT_EQ(env.get("TREVANTI_TEST_MISSING"), std::nullopt);
    // The whole string is taken as the name, so a NAME=VALUE text finds nothing.
    EXPECT_EQ(env.get("TREVANTI_TEST_VAR=N"), std::nullopt);
    EXPECT_EQ(env.get(""), std::nullopt);
    ::setenv("TREVANTI_TEST_EMPTY", "", 1);
    EXPECT_EQ(env.get("TREVANTI_TEST_EMPTY"), "");
    ::unsetenv("TREVANTI_TEST_VAR");
    ::unsetenv("TREVANTI_TEST_EMPTY");
}

TEST(TestEnvironment, HoldsItsOwnVariables) {
    TestEnvironment env(std::map<std::string, std::string, std::less<>>{{"RETRY_COUNT", "5"}});
    EXPECT_EQ(env.get("RETRY_COUNT"), "5");
    env.set("PCBDOOR", "1;2");
    EXPECT_EQ(env.get("PCBDOOR"), "1;2");
    env.unset("RETRY_COUNT");
    // Unsetting an absent name changes nothing.
    env.unset("NEVER_SET");
    EXPECT_EQ(env.get("RETRY_COUNT"), std::nullopt);
    EXPECT_EQ(env.get("PCBDOOR"), "1;2");
}

} // namespace
} // namespace trevanti::platform
