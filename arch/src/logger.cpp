#include "arch/Logger.h"

#include "arch/CrashLogRecords.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Held while the sinks change and while a line goes out to them: a sink's owner that installs
// other settings waits for the lines in progress. Recursive so that a sink that logs (or a fatal
// line inside a sink) goes on as before instead of locking itself out.
std::recursive_mutex gSinkLock;
LogSettings gSettings;
// The mask alone gates every LOG_* call without the lock; it guards no other data.
std::atomic<int> gMask{LogSettings().mask};

const char* baseName(const char* file)
{
    if (!file)
        return "";
    const char* slash = std::strrchr(file, '/');
    return slash ? slash + 1 : file;
}

void emit(FILE* stream, const char* text)
{
    if (!stream)
        return;
    std::fputs(text, stream);
    std::fflush(stream);
}

// Control characters from outside text (a command or user name with a line break) must not
// start a line of their own in the log: they are written as escapes. A final line break stays.
void escapeControls(const char* message, char* out, size_t size)
{
    size_t length = std::strlen(message);
    const bool endsLine = length > 0 && message[length - 1] == '\n';
    if (endsLine)
        --length;
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(message[i]);
        char escape[5] = {static_cast<char>(c), 0, 0, 0, 0};
        if (c == '\n')
            std::memcpy(escape, "\\n", 2);
        else if (c == '\r')
            std::memcpy(escape, "\\r", 2);
        else if (c == '\t')
            std::memcpy(escape, "\\t", 2);
        else if (c < 0x20 || c == 0x7F)
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
        const size_t add = std::strlen(escape);
        if (used + add + (endsLine ? 2 : 1) > size)
            break;
        std::memcpy(out + used, escape, add);
        used += add;
    }
    if (endsLine)
        out[used++] = '\n';
    out[used] = '\0';
}

} // namespace

void installLogSettings(const LogSettings& settings)
{
    std::lock_guard<std::recursive_mutex> guard(gSinkLock);
    gSettings = settings;
    gMask.store(settings.mask, std::memory_order_relaxed);
}

LogSettings logSettings()
{
    std::lock_guard<std::recursive_mutex> guard(gSinkLock);
    return gSettings;
}

bool isLogLevelEnabled(int level)
{
    return (gMask.load(std::memory_order_relaxed) & level) != 0;
}

bool isDebuggerAttached()
{
    // A tracer shows up as a non-zero TracerPid in our own status file.
    FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            attached = std::strtol(line + 10, nullptr, 10) != 0;
            break;
        }
    }
    std::fclose(status);
    return attached;
}

void breakIntoDebugger()
{
    std::raise(SIGTRAP);
}

bool logMessage(int level, const char* file, int line, FILE* extraStream, const char* condition,
                const char* format, ...)
{
    char raw[8192];
    raw[0] = '\0';
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(raw, sizeof raw, format, args);
        va_end(args);
    }
    char message[8192];
    escapeControls(raw, message, sizeof message);
    const size_t length = std::strlen(message);
    const char* lineEnd = (length > 0 && message[length - 1] == '\n') ? "" : "\n";

    char text[10240];
    text[0] = '\0';
    const char* name = baseName(file);
    if (condition) {
        std::snprintf(text, sizeof text, "ASSERTION FAILED (%s, line %d): %s. %s%s", name, line, condition,
                      message, lineEnd);
    } else if (level == LogLevel::Verbose || level == LogLevel::Info || level == LogLevel::Warning
               || level == LogLevel::Error || level == LogLevel::Debug) {
        std::snprintf(text, sizeof text, "%s%s", message, lineEnd);
    } else if (level == LogLevel::Assert || level == LogLevel::Fatal) {
        std::snprintf(text, sizeof text, "(%s, line %d): %s%s", name, line, message, lineEnd);
    }

    std::lock_guard<std::recursive_mutex> guard(gSinkLock);
    if (gSettings.callback)
        gSettings.callback(gSettings.user, level, text);
    emit(gSettings.stream, text);
    emit(extraStream, text);

    const bool ends = level == LogLevel::Fatal || (level == LogLevel::Assert && gSettings.abortOnAssert);
    if (!ends)
        return false;
    if (isDebuggerAttached())
        return true;

    static const char kAborting[] = "Debug.cpp: Aborting due to error\n";
    if (gSettings.callback)
        gSettings.callback(gSettings.user, level, kAborting);
    emit(gSettings.stream, kAborting);
    crashLog_setLastError(text);
    std::abort();
}

bool logText(int level, const char* file, int line, const char* condition, const char* text)
{
    return logMessage(level, file, line, nullptr, condition, "%s", text);
}
