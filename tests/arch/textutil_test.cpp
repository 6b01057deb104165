/*
 * Pins down the exact output of the time, error, system, Base64, wide text and random letter
 * helpers. The tests call the helpers directly and compare whole results, so a changed separator
 * or prefix fails here. Time stamps run in a fixture that sets the process-wide TZ and puts it
 * back afterwards. The error tests set errno just before the call that reads it, because calls in
 * between may change it.
 */
#include "arch/SystemInfo.h"
#include "arch/TextUtil.h"
#include "arch/Time.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Fixes the time zone so that local times read the same on every machine.
class FixedTimeZone : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied into mOldTz before setenv, which may invalidate the pointer that
        // getenv returned.
        const char* old = std::getenv("TZ");
        mHadTz = old != nullptr;
        if (old)
            mOldTz = old;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override
    {
        // An unset TZ and an empty one mean different things to the C library, so the flag decides
        // between restoring and removing.
        if (mHadTz)
            setenv("TZ", mOldTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool mHadTz = false;
    std::string mOldTz;
};

} // namespace

TEST_F(FixedTimeZone, TimeStampTexts)
{
    std::tm time{};
    // tm_year counts from 1900 and tm_mon from 0, so month 2 is March and prints as 03.
    time.tm_year = 2024 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 5;
    time.tm_hour = 7;
    time.tm_min = 8;
    time.tm_sec = 9;
    const struct {
        int selector;
        const char* expected;
    } cases[] = {
        {2, "2024-03-05_07-08-09"},
        {0, "03-05-24 07:08:09"},
        {1, "03-05-24 07:08:09"},
        {-7, "03-05-24 07:08:09"},
    };
    // Only selector 2 gives the year-first form; 0, 1 and the out-of-range -7 all share the other
    // one.
    for (const auto& c : cases)
        EXPECT_EQ(timeStampText(c.selector, &time), c.expected) << "selector " << c.selector;

    // Without a time argument the text changes with each run, so only its shape is checked.
    EXPECT_TRUE(std::regex_match(timeStampText(2), std::regex(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d)")));
}

TEST(Clocks, WallClockIsUnixTimeAndMonotonicAdvances)
{
    const int64_t wall = wallClockMicroseconds();
    EXPECT_NEAR(static_cast<double>(wall) / 1e6, static_cast<double>(std::time(nullptr)), 2.0);
    const int64_t first = monotonicMicroseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // sleep_for waits at least the 5 ms asked for, which makes 5000 microseconds a firm lower
    // bound; a busy machine may take far longer, so there is no upper one.
    EXPECT_GE(monotonicMicroseconds() - first, 5000);
}

TEST(ErrorTexts, PrefixAndSystemText)
{
    EXPECT_EQ(systemErrorText(EACCES), "(Error code 0xd) Permission denied");
    EXPECT_EQ(systemErrorText(123456), "(Error code 0x1e240) Unknown error");
    // Code 0 makes systemErrorText fall back to errno, here ENOENT, which is 2.
    errno = ENOENT;
    EXPECT_EQ(systemErrorText(0), "(Error code 0x2) No such file or directory");
    errno = ENOENT;
    EXPECT_EQ(errnoText(), "(Error code 0x2) No such file or directory");
    EXPECT_EQ(resolverErrorText(EAI_NONAME), "(Error code -2) Name or service not known");
    // EAI_SYSTEM says that the real reason is in errno, so the text shows ECONNREFUSED, 111 or
    // 0x6f, in place of the resolver's own code.
    errno = ECONNREFUSED;
    EXPECT_EQ(resolverErrorText(EAI_SYSTEM), "(Error code 0x6f) Connection refused");
}

TEST(SystemInfo, ListsLinuxProcessorsPageAndMemory)
{
    // regex_match must cover the whole text, so leftover "old" would fail the test.
    std::string text = "old";
    ASSERT_TRUE(systemInfoText(text));
    EXPECT_TRUE(std::regex_match(text, std::regex("OS: Linux\nLogical Processors: [1-9][0-9]*\n"
                                                  "Page Size: [1-9][0-9]*\nTotal Memory \\(kB\\): [1-9][0-9]*\n")))
        << text;
}

TEST(Base64, DecodeTable)
{
    const struct {
        const char* input;
        size_t expectedSize;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"TWE=", 2, true, "Ma"},
        {"TWE=", 3, false, ""},
        {"TWE", 2, false, ""},
        {"TWFu", 3, true, "Man"},
        {"TQ==", 1, true, "M"},
        {"TQ==", 2, false, ""},
        {"", 0, true, ""},
        {"", 1, false, ""},
        {"TWFuTWE=", 5, true, "ManMa"},
        {"+/+/", 3, true, "\xfb\xff\xbf"},
        {"T@==", 1, true, "L"}, // outside the alphabet counts as zero bits
    };
    for (const auto& c : cases) {
        // The filler shows how far the decoder wrote: "TWE=" with size 2 must leave "Ma######",
        // and a refused input all eight marks.
        std::string out(8, '#');
        const bool ok = base64Decode(c.input, std::strlen(c.input), reinterpret_cast<unsigned char*>(out.data()),
                                     c.expectedSize);
        EXPECT_EQ(ok, c.ok) << c.input << " / " << c.expectedSize;
        const std::string expected = c.bytes + std::string(8 - c.bytes.size(), '#');
        EXPECT_EQ(out, expected) << c.input << " / " << c.expectedSize; // nothing written on failure
    }
}

TEST(WideText, ConversionsKeepValidTextAndRejectInvalid)
{
    bool ok = false;
    EXPECT_EQ(wideToUtf8(L"", 0, &ok), "");
    EXPECT_TRUE(ok);
    // One character for each UTF-8 length from one to four bytes, ten bytes in all.
    const wchar_t mixed[] = {L'a', 0xE9, 0x20AC, 0x1F600};
    EXPECT_EQ(wideToUtf8(mixed, 4, &ok), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_TRUE(ok);
    // A surrogate without its partner voids the whole result, even the valid letter before it.
    const wchar_t lone[] = {L'a', 0xD800};
    EXPECT_EQ(wideToUtf8(lone, 2, &ok), "");
    EXPECT_FALSE(ok);

    const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(utf8ToWide(utf8.data(), utf8.size()), std::wstring(mixed, 4));
    // In order: a cut-off sequence, an overlong form, an encoded surrogate, a code point above
    // U+10FFFF and a byte that UTF-8 never uses.
    for (const std::string bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xFF"})
        EXPECT_EQ(utf8ToWide(bad.data(), bad.size()), L"") << bad;
    EXPECT_EQ(utf8ToWide("", 0), L"");
}

TEST(RandomLetters, ThirtyTwoLowerCaseLettersFromManyThreads)
{
    // All 1600 slots exist before the threads start. Thread t writes only slots t * 200 to t * 200
    // + 199, so no lock is needed.
    std::vector<std::string> texts(8 * 200);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&texts, t] {
            for (int i = 0; i < 200; ++i)
                texts[t * 200 + i] = randomLetters();
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const std::string& text : texts)
        EXPECT_TRUE(std::regex_match(text, std::regex("[a-z]{32}"))) << text;
    // A set drops duplicates, so equal sizes mean that no two calls, on the same or on different
    // threads, gave the same text.
    EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), texts.size());
}
