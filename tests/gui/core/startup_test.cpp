/*
 * Checks what the client does around its start and its end: reading settings, choosing log masks
 * and folders, trimming old logs, listing volumes, stopping the embedded server and holding off
 * sleep. The functions are called directly, without a running client. Settings and log files are
 * made in temporary directories, and the server is played by small shell children. Environment
 * variables set here hold for the whole process, not just for the test that sets them.
 */
#include "arch/CrashLogRecords.h"
#include "arch/Logger.h"
#include "arch/Process.h"
#include "core/common/embeddedserverlaunch.h"
#include "core/common/logfiles.h"
#include "core/common/sleepinhibitor.h"
#include "core/common/startupsettings.h"
#include "core/common/volumes.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <QSettings>
#include <QTemporaryDir>

#include <fstream>
#include <set>

#include <sys/stat.h>

namespace {

namespace fs = boost::filesystem;

TEST(StartupSettings, ReceivePortKeepsLow16BitsAndDropsWellKnownPorts)
{
    // The value is cut to 16 bits first and checked against 1024 afterwards. So 66560 = 65536 +
    // 1024 gives 1024, 65536 + 80 becomes 80 and is dropped to 0, and -1 becomes 65535.
    const std::pair<int, uint16_t> cases[] = {{0, 0}, {80, 0}, {1023, 0}, {1024, 1024}, {66560, 1024},
                                              {65535, 65535}, {65536 + 80, 0}, {-1, 65535}};
    for (const auto& [stored, port] : cases)
        EXPECT_EQ(receivePortFromSetting(stored), port) << stored;
}

TEST(StartupSettings, LogLevelMasks)
{
    // Each level keeps the bits of the one below and adds to them: 8, then 4, 2, 1, 32 and 16.
    // Values outside 0 to 6, on either side, give the full mask of 63.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 8}, {2, 12}, {3, 14}, {4, 15}, {5, 47}, {6, 63}, {99, 63},
                                         {-1, 63}};
    for (const auto& [level, mask] : cases) {
        EXPECT_EQ(logMaskForLevel(level), mask) << level;
        EXPECT_EQ(clientLogMask(true, level), mask) << level;
    }
    // Without a log file errors still reach the recent lines that a failed start shows.
    EXPECT_EQ(clientLogMask(false, 0), 14);
    // Without a log file the level has no say: the lowest and the highest both give 14.
    EXPECT_EQ(clientLogMask(false, 6), 14);
}

TEST(StartupSettings, DefaultsAndStoredValues)
{
    QTemporaryDir dir;
    // The file does not exist, so what is read from it can only be defaults.
    QSettings empty(dir.filePath("empty.ini"), QSettings::IniFormat);
    const StartupSettings defaults = readStartupSettings(empty);
    EXPECT_EQ(defaults.receivePort, 0);
    EXPECT_FALSE(defaults.telemetryEnabled);
    EXPECT_TRUE(defaults.saveSessionLogs);
    // 1 GiB, 1024 * 1024 * 1024 bytes.
    EXPECT_EQ(defaults.maxFileWriteCacheSize, 1073741824u);
    EXPECT_EQ(defaults.logLevel, 3);
    EXPECT_EQ(fileDriverText(defaults.fileDriverType), "mem_map");
    EXPECT_EQ(fileDriverText(2), "raw");

    QSettings stored(dir.filePath("stored.ini"), QSettings::IniFormat);
    // Shows that the reader applies the same 16-bit cut as receivePortFromSetting: 66560 is read
    // as 1024.
    stored.setValue("server/receivePort", 66560);
    stored.setValue("server/saveSessionLogs", false);
    stored.setValue("server/logLevel", 5);
    const StartupSettings read = readStartupSettings(stored);
    EXPECT_EQ(read.receivePort, 1024);
    EXPECT_FALSE(read.saveSessionLogs);
    EXPECT_EQ(read.logLevel, 5);
}

// Gives each test a log folder of its own, which mDir deletes together with the fixture.
class LogRoll : public ::testing::Test {
protected:
    // Files named n.log, written n minutes ago.
    void makeFiles(int count)
    {
        for (int n = 0; n < count; ++n) {
            // The newest file alone gets another extension, so a roll that went by name or
            // extension would treat it differently from the rest.
            const fs::path path = folder() / (std::to_string(n) + (n == 0 ? ".txt" : ".log"));
            std::ofstream(path.string()) << n;
            // The times are set by hand because files written in quick succession could share one,
            // which would leave the oldest undecided.
            fs::last_write_time(path, std::time(nullptr) - 60 * n);
        }
    }
    std::set<std::string> names() const
    {
        std::set<std::string> result;
        for (const auto& entry : fs::directory_iterator(folder()))
            result.insert(entry.path().filename().string());
        return result;
    }
    fs::path folder() const { return mDir.path().toStdString(); }
    QTemporaryDir mDir;
};

TEST_F(LogRoll, KeepsTheTenNewestFilesWhateverTheirNames)
{
    makeFiles(11);
    rollLogFiles(folder());
    const std::set<std::string> left = names();
    // Of eleven files the one written ten minutes ago, 10.log, is the oldest and the one to go.
    EXPECT_EQ(left.size(), 10u);
    EXPECT_TRUE(left.count("0.txt"));
    EXPECT_FALSE(left.count("10.log"));
}

TEST_F(LogRoll, TenFilesAndSubfoldersStay)
{
    makeFiles(10);
    fs::create_directory(folder() / "sub");
    rollLogFiles(folder());
    // Ten files and the folder make eleven names. The folder must not count towards the ten, or a
    // file would be missing.
    EXPECT_EQ(names().size(), 11u);
}

TEST(LogRollErrors, MissingFolderIsReportedNotThrown)
{
    LogCapture log;
    rollLogFiles("/nonexistent/velmorant/logs");
    bool reported = false;
    for (const std::string& line : log.lines())
        reported = reported || line.find("Log roll error: ") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST(LogFiles, NamesAndFolders)
{
    std::tm parts{};
    // Years count from 1900 and months from 0, so month 2 is March and appears as 03. With
    // tm_isdst at -1, mktime works out summer time itself and the local hour stays 14.
    parts.tm_year = 2026 - 1900;
    parts.tm_mon = 2;
    parts.tm_mday = 7;
    parts.tm_hour = 14;
    parts.tm_min = 5;
    parts.tm_sec = 9;
    parts.tm_isdst = -1;
    EXPECT_EQ(logFileName("client_log_", std::mktime(&parts)), "client_log_2026-03-07_14-05-09.log");
    qputenv("XDG_DATA_HOME", "/data/home/share");
    EXPECT_EQ(appDataDir(), "/data/home/share/Brellow");
    EXPECT_EQ(logsDir(), "/data/home/share/Brellow/logs");
    qunsetenv("XDG_DATA_HOME");
}

TEST(LogFiles, SinkKeepsLinesWithTheirTime)
{
    logSink(nullptr, LogLevel::Error, "sink line one\n");
    const std::string ring = ttyLinesText();
    const size_t at = ring.find(" - sink line one\n");
    ASSERT_NE(at, std::string::npos);
    // "%m-%d-%y %H:%M:%S" comes before it.
    EXPECT_GE(at, 17u);
    // The time stamp is 17 characters long, 8 for the date, a blank and 8 for the time. It starts
    // at at - 17, and two digits of the month come before the first dash.
    EXPECT_EQ(ring[at - 17 + 2], '-');
}

TEST(Volumes, MountInfoFieldFiveWithEscapes)
{
    // Escapes are octal: \040 is a blank and \011 a tab. The line with too few fields is passed
    // over without ending the parse.
    const std::string text = "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                             "35 22 0:31 / /media/My\\040Disk rw - vfat /dev/sdb1 rw\n"
                             "broken line\n"
                             "40 22 0:32 / /tab\\011x rw - tmpfs none rw\n";
    EXPECT_EQ(parseMountInfo(text), (std::vector<std::string>{"/", "/media/My Disk", "/tab\tx"}));
    EXPECT_FALSE(listVolumes().empty());
}

TEST(EmbeddedServerStop, ChildThatIgnoresTerminateIsKilledAfterTheWait)
{
    QTemporaryDir dir;
    const std::string script = dir.filePath("stubborn").toStdString();
    // The empty trap makes the shell ignore SIGTERM, and the endless loop keeps it alive, so only
    // a kill can end it. The file is run directly and therefore needs the execute right given
    // below.
    std::ofstream(script) << "#!/bin/sh\ntrap '' TERM\nwhile :; do sleep 1; done\n";
    ::chmod(script.c_str(), 0700);
    Process process;
    ASSERT_TRUE(process.start({script}, {}));
    LogCapture log;
    stopEmbeddedServer(process, 5000);
    EXPECT_EQ(process.exitCode(), Process::kKilledExitCode);
    EXPECT_TRUE(log.hasLineStartingWith("Embedded server has not shut down in time: killing."));
    // No pid is left once the killed child has been collected.
    EXPECT_EQ(process.pid(), -1);
}

TEST(EmbeddedServerStop, ChildThatEndsIsCollected)
{
    Process process;
    ASSERT_TRUE(process.start({"/bin/sh", "-c", "exit 3"}, {}));
    LogCapture log;
    stopEmbeddedServer(process, 5000);
    // The child's own code must come through, not the one that stands for a kill.
    EXPECT_EQ(process.exitCode(), 3);
    EXPECT_FALSE(log.hasLineStartingWith("Embedded server has not shut down in time"));
}

TEST(SleepInhibitor, WithoutASystemBusNothingIsHeld)
{
    // Points at a socket that does not exist, so the outcome is the same on machines that do have
    // a system bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velmorant-test-bus");
    SleepInhibitor inhibitor;
    EXPECT_FALSE(inhibitor.acquire());
    EXPECT_FALSE(inhibitor.held());
    inhibitor.release();
}

} // namespace
