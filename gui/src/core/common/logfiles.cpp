/*
 * Works out where the client's data, logs and key file live, names and thins out log files, and
 * takes in the logger's lines. The path functions build on appDataDir and only compose text. File
 * names and recorded lines get their local time from one shared helper.
 */
#include "core/common/logfiles.h"

#include "arch/CrashLogRecords.h"
#include "arch/Folders.h"
#include "arch/Logger.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace fs = boost::filesystem;

namespace {

constexpr size_t kKeptLogFiles = 10;

std::string localTimeText(std::time_t when, const char* format)
{
    // localtime_r fills this local struct instead of a shared one, so threads do not disturb each
    // other.
    std::tm parts{};
    localtime_r(&when, &parts);
    char text[64];
    const size_t length = std::strftime(text, sizeof text, format, &parts);
    return std::string(text, length);
}

struct LogFileEntry {
    fs::path path;
    std::time_t written;
};

} // namespace

std::string appDataDir()
{
    std::string base = localAppDataFolder();
    if (base.empty())
        base = userProfileFolder();
    return (fs::path(base) / "Brellow").string();
}

std::string logsDir()
{
    return (fs::path(appDataDir()) / "logs").string();
}

std::string privateKeyFile()
{
    return (fs::path(appDataDir()) / "privatestring.key").string();
}

std::string logFileName(const std::string& prefix, std::time_t when)
{
    return prefix + localTimeText(when, "%Y-%m-%d_%H-%M-%S") + ".log";
}

void rollLogFiles(const fs::path& folder)
{
    try {
        std::vector<LogFileEntry> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            // symlink_status does not follow links, so a link to a file is neither counted nor
            // deleted.
            if (fs::is_regular_file(entry.symlink_status()))
                files.push_back({entry.path(), fs::last_write_time(entry.path())});
        }
        // Also keeps the unsigned subtraction below from wrapping when there are fewer than 10
        // files.
        if (files.size() <= kKeptLogFiles)
            return;
        std::sort(files.begin(), files.end(),
                  [](const LogFileEntry& a, const LogFileEntry& b) { return a.written < b.written; });
        // Oldest come first after the sort: with 13 files, indexes 0 to 2 are removed.
        for (size_t i = 0; i < files.size() - kKeptLogFiles; ++i)
            fs::remove(files[i].path);
    } catch (const std::exception& error) {
        LOG_ASSERT_MSG("Log roll error: %s", error.what());
    }
}

void logSink(void*, int, const char* line)
{
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    appendTtyLine(localTimeText(std::time(nullptr), "%m-%d-%y %H:%M:%S") + " - " + line);
    if (isDebuggerAttached())
        std::fputs(line, stderr);
}
