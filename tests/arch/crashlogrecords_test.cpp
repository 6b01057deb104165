/*
 * Checks the records kept for a crash report: the quoted command line and the ring of recent
 * output lines.
 */
#include "arch/CrashLogRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(CrashLogRecords, CommandLineQuotesArgumentsWithSpaces)
{
    const char* argv[] = {"app", "a b", "c"};
    crashLog_recordCommandLine(3, argv);
    EXPECT_EQ(crashLog_commandLine(), "app \"a b\" c ");
}

TEST(CrashLogRecords, RingKeepsTheLastHundredLines)
{
    // The ring outlives a single test; a hundred or more appends push out whatever earlier tests
    // left.
    for (int i = 1; i <= 150; ++i)
        appendTtyLine(std::to_string(i) + "\n");
    std::string expected;
    for (int i = 51; i <= 150; ++i)
        expected += std::to_string(i) + "\n";
    EXPECT_EQ(ttyLinesText(), expected);
}

TEST(CrashLogRecords, ConcurrentAppendsKeepWholeLines)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i)
                appendTtyLine("line\n");
        });
    }
    for (auto& t : threads)
        t.join();
    // Of 8000 equal lines a hundred remain, so a torn or mixed line would show.
    std::string expected;
    for (int i = 0; i < 100; ++i)
        expected += "line\n";
    EXPECT_EQ(ttyLinesText(), expected);
}
