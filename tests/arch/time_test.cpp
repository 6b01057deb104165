#include "arch/Time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Local broken-down times of a few instants across a year, in the zone in force now.
std::vector<std::string> localTimes()
{
    std::vector<std::string> texts;
    for (std::time_t when : {std::time_t(0), std::time_t(1700000000), std::time_t(1719800000)}) {
        std::tm parts{};
        localtime_r(&when, &parts);
        texts.push_back(std::to_string(parts.tm_hour) + ":" + std::to_string(parts.tm_min) + " "
                        + std::to_string(parts.tm_isdst) + " " + std::to_string(parts.tm_gmtoff));
    }
    return texts;
}

// Restores TZ as the test found it.
class SavedTimeZone {
public:
    SavedTimeZone()
    {
        const char* value = std::getenv("TZ");
        mSet = value != nullptr;
        mValue = value ? value : "";
    }
    ~SavedTimeZone()
    {
        if (mSet)
            ::setenv("TZ", mValue.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool mSet = false;
    std::string mValue;
};

} // namespace

// The start-up step names the system's zone once, so local times stay what they were, and it
// leaves a zone the user chose alone.
TEST(TimeBase, PinsTheSystemZoneAndKeepsTheUsersChoice)
{
    SavedTimeZone saved;
    ::unsetenv("TZ");
    ::tzset();
    const std::vector<std::string> before = localTimes();
    initTimeBase();
    ASSERT_NE(std::getenv("TZ"), nullptr);
    EXPECT_STREQ(std::getenv("TZ"), ":/etc/localtime");
    EXPECT_EQ(localTimes(), before);

    ::setenv("TZ", "IST-5:30", 1);
    initTimeBase();
    EXPECT_STREQ(std::getenv("TZ"), "IST-5:30");
    std::tm parts{};
    const std::time_t epoch = 0;
    localtime_r(&epoch, &parts);
    EXPECT_EQ(parts.tm_gmtoff, 5 * 3600 + 1800);
}
