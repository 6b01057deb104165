#include "arch/CrashLogRecords.h"
#include "arch/Logger.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Captured {
    int level = 0;
    std::string line;
};

void capture(void* user, int level, const char* line)
{
    static_cast<std::vector<Captured>*>(user)->push_back({level, line});
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSaved = logSettings();
        LogSettings s;
        s.callback = &capture;
        s.user = &mLines;
        s.stream = nullptr;
        s.mask = 0x7f;
        installLogSettings(s);
    }
    void TearDown() override { installLogSettings(mSaved); }

    std::vector<Captured> mLines;
    LogSettings mSaved;
};

struct LineCase {
    int level;
    const char* file;
    int line;
    const char* condition;
    const char* format;
    const char* text;
    const char* expected;
};

TEST_F(LoggerTest, LineFormats)
{
    const LineCase cases[] = {
        {LogLevel::Error, "f.cpp", 1, nullptr, "%s", "x", "x\n"},
        {LogLevel::Error, "f.cpp", 1, nullptr, "%s", "x\n", "x\n"},
        {LogLevel::Error, "f.cpp", 1, nullptr, nullptr, nullptr, "\n"},
        {LogLevel::Assert, "a/b/c.cpp", 7, nullptr, "%s", "boom", "(c.cpp, line 7): boom\n"},
        {LogLevel::Assert, "src/x.cpp", 12, "p != nullptr", nullptr, nullptr,
         "ASSERTION FAILED (x.cpp, line 12): p != nullptr. \n"},
        {LogLevel::Warning, "a\\b\\c.cpp", 3, "ok", "%s", "m", "ASSERTION FAILED (a\\b\\c.cpp, line 3): ok. m\n"},
        {LogLevel::Assert, "a\\b\\c.cpp", 3, nullptr, "%s", "m", "(a\\b\\c.cpp, line 3): m\n"},
        {3, "f.cpp", 1, nullptr, "%s", "x", ""},
        {0, "f.cpp", 1, nullptr, "%s", "x", ""},
        {128, "f.cpp", 1, nullptr, "%s", "x", ""},
    };
    for (const auto& c : cases) {
        mLines.clear();
        bool result = c.format ? logMessage(c.level, c.file, c.line, nullptr, c.condition, c.format, c.text)
                               : logMessage(c.level, c.file, c.line, nullptr, c.condition, nullptr);
        EXPECT_FALSE(result);
        ASSERT_EQ(mLines.size(), 1u) << c.expected;
        EXPECT_EQ(mLines[0].line, c.expected);
        EXPECT_EQ(mLines[0].level, c.level);
    }
}

TEST_F(LoggerTest, LongMessageIsCutAndStillEnds)
{
    std::string longText(9000, 'a');
    logMessage(LogLevel::Error, "f.cpp", 1, nullptr, nullptr, "%s", longText.c_str());
    ASSERT_EQ(mLines.size(), 1u);
    EXPECT_EQ(mLines[0].line, std::string(8191, 'a') + "\n");
}

TEST_F(LoggerTest, MaskGatesMessagesButNotAssertions)
{
    LogSettings s = logSettings();
    s.mask = LogLevel::Verbose | LogLevel::Info;
    installLogSettings(s);
    LOG_ERROR("dropped %d", 1);
    LOG_INFO("kept %d", 2);
    ZX_ASSERT(1 == 2);
    ASSERT_EQ(mLines.size(), 2u);
    EXPECT_EQ(mLines[0].line, "kept 2\n");
    EXPECT_NE(mLines[1].line.find("ASSERTION FAILED"), std::string::npos);
    EXPECT_FALSE(isLogLevelEnabled(LogLevel::Error));
    EXPECT_TRUE(isLogLevelEnabled(LogLevel::Info));
}

TEST(LoggerDeathTest, FatalEndsTheProcessWithAbortLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            LogSettings s;
            s.stream = stderr;
            installLogSettings(s);
            logMessage(LogLevel::Fatal, "a/b/c.cpp", 7, nullptr, nullptr, "%s", "boom");
        },
        "\\(c.cpp, line 7\\): boom\nDebug.cpp: Aborting due to error");
}

TEST(LoggerDeathTest, AssertEndsTheProcessOnlyWhenAsked)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            LogSettings s;
            s.stream = stderr;
            s.abortOnAssert = true;
            installLogSettings(s);
            logMessage(LogLevel::Assert, "x.cpp", 1, nullptr, nullptr, "%s", "soft");
        },
        "Aborting due to error");
}

// Counts the lines handed to it after its owner put other settings in its place.
struct EndingSink {
    std::atomic<bool> ended{false};
    std::atomic<int> late{0};

    static void collect(void* user, int, const char*)
    {
        auto* self = static_cast<EndingSink*>(user);
        if (self->ended.load())
            self->late.fetch_add(1);
    }
};

TEST(LoggerThreadsTest, SinksChangeWhileAnotherThreadLogs)
{
    const LogSettings saved = logSettings();
    LogSettings quiet;
    quiet.stream = nullptr;
    installLogSettings(quiet);

    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 50'000'000 && !stop.load(); ++i) {
            LOG_INFO("line %d", i);
            started.store(true);
        }
    });
    while (!started.load())
        std::this_thread::yield();

    // Kept alive to the end, so a late line is counted here rather than written into freed memory.
    std::deque<EndingSink> sinks(300);
    for (EndingSink& sink : sinks) {
        LogSettings settings;
        settings.callback = &EndingSink::collect;
        settings.user = &sink;
        settings.stream = nullptr;
        installLogSettings(settings);
        std::this_thread::yield();
        installLogSettings(quiet);
        sink.ended.store(true);
        { // A capture starts and ends while the writer logs; its end waits for the line in progress.
            LogCapture capture;
            std::this_thread::yield();
        }
    }
    stop.store(true);
    writer.join();
    installLogSettings(saved);

    int late = 0;
    for (const EndingSink& sink : sinks)
        late += sink.late.load();
    EXPECT_EQ(late, 0);
}

TEST(LoggerTest2, NoDebuggerInTests)
{
    EXPECT_FALSE(isDebuggerAttached());
}

} // namespace
