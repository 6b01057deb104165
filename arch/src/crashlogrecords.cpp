/*
 * Keeps the texts a crash report needs: product name, build info, redacted command line, last
 * error and the latest 100 terminal lines. Setters copy text in during normal running, and the
 * getters hand out references so that the crash handler reads them without allocating. The lines
 * live in a ring guarded by ringLock; the other strings have no lock, so setting one must not
 * overlap with another thread's use of it.
 */
#include "arch/CrashLogRecords.h"

#include "arch/Redaction.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

constexpr size_t kRingSize = 100;

struct Records {
    std::string productName;
    std::string buildInfo;
    std::string commandLine;
    std::string lastError;
    std::array<std::string, kRingSize> ring;
    size_t first = 0; // oldest line
    size_t count = 0;
    std::mutex ringLock; // the Qt message handler appends from any thread
};

Records& records()
{
    // Built on the first call, so static initializers elsewhere can record text whatever order
    // they run in.
    static Records instance;
    return instance;
}

// Constructs the records before main so that recording later only copies text.
const bool kRecordsReady = (records(), true);

bool hasSpace(const char* text)
{
    for (; *text; ++text) {
        // The cast is needed because isspace is undefined for negative values, which bytes of
        // UTF-8 text can be where char is signed.
        if (std::isspace(static_cast<unsigned char>(*text)))
            return true;
    }
    return false;
}

} // namespace

void crashLog_setProductName(const std::string& name)
{
    records().productName = name;
}

void crashLog_recordCommandLine(int argc, const char* const* argv)
{
    std::string& line = records().commandLine;
    line.clear();
    // Arguments may carry a link token or a password: they are redacted before being kept.
    for (const std::string& redacted : redactCommandLine(argc, argv)) {
        const char* arg = redacted.c_str();
        // Quotes only mark where an argument with blanks begins and ends; quotes inside it are not
        // escaped. The arguments prog and a b give: prog "a b", followed by a space.
        if (hasSpace(arg))
            line += std::string("\"") + arg + "\"";
        else
            line += arg;
        line += ' ';
    }
}

void crashLog_setBuildInfo(const std::string& text)
{
    records().buildInfo = text;
}

void crashLog_setLastError(const std::string& line)
{
    records().lastError = line;
}

void appendTtyLine(const std::string& line)
{
    Records& r = records();
    std::lock_guard<std::mutex> guard(r.ringLock);
    if (r.count < kRingSize) {
        r.ring[(r.first + r.count) % kRingSize] = line;
        ++r.count;
    } else {
        r.ring[r.first] = line;
        r.first = (r.first + 1) % kRingSize;
    }
}

std::string ttyLinesText()
{
    Records& r = records();
    std::lock_guard<std::mutex> guard(r.ringLock);
    std::string text;
    // Lines are joined without a separator, so each must bring its own line break.
    for (size_t i = 0; i < r.count; ++i)
        text += r.ring[(r.first + i) % kRingSize];
    return text;
}

namespace {

void writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written == -1 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        size -= static_cast<size_t>(written);
    }
}

} // namespace

bool writeTtyLines(int fd, const char* heading)
{
    // Another thread may be appending; wait for it briefly, but never block a crash report for
    // good (the crashing thread itself may hold the lock).
    Records& r = records();
    // Up to 100 pauses of one millisecond, so about a tenth of a second before giving up.
    for (int attempt = 0; !r.ringLock.try_lock(); ++attempt) {
        if (attempt == 100)
            return false;
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    // An empty ring writes no heading either and returns false, the same answer as when the lock
    // was not obtained.
    if (r.count > 0) {
        writeAll(fd, heading, std::strlen(heading));
        for (size_t i = 0; i < r.count; ++i) {
            const std::string& line = r.ring[(r.first + i) % kRingSize];
            writeAll(fd, line.data(), line.size());
        }
    }
    const bool wrote = r.count > 0;
    r.ringLock.unlock();
    return wrote;
}

const std::string& crashLog_productName()
{
    return records().productName;
}

const std::string& crashLog_buildInfo()
{
    return records().buildInfo;
}

const std::string& crashLog_commandLine()
{
    return records().commandLine;
}

const std::string& crashLog_lastError()
{
    return records().lastError;
}
