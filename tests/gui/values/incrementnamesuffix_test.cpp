/*
 * Runs a table of names through incrementNameSuffix and compares each result with the expected
 * next name.
 */
#include "core/values/incrementnamesuffix.h"

#include <gtest/gtest.h>

#include <utility>

TEST(IncrementNameSuffix, NextNumberedName)
{
    // Only digits after the last underscore count: Server7 gains _1, a_b_09 becomes a_b_10, and
    // the eleven-digit number restarts at 1.
    const std::pair<const char*, const char*> cases[] = {
        {"", "1"},           {"Server", "Server_1"}, {"Server_", "Server_1"},
        {"Server_7", "Server_8"}, {"a_b_09", "a_b_10"}, {"Server7", "Server7_1"},
        {"x_99999999999", "x_1"}, {"a_1_b", "a_1_b_1"}, {"%2_5", "%2_6"},
    };
    for (const auto& [name, next] : cases)
        EXPECT_EQ(incrementNameSuffix(name), next) << name;
}
