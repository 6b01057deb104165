#pragma once

#include <cstdio>

// Level bits. A call passes exactly one bit; the mask may hold any combination.
struct LogLevel {
    enum : int {
        Verbose = 1,
        Info = 2,
        Warning = 4,
        Error = 8,
        Debug = 16,
        Assert = 32,
        Fatal = 64,
    };
};

using LogCallback = void (*)(void* user, int level, const char* line);

struct LogSettings {
    bool abortOnAssert = false;
    LogCallback callback = nullptr;
    void* user = nullptr;
    FILE* stream = stdout;
    int mask = LogLevel::Verbose | LogLevel::Info;
};

// Installs all fields at once, from any thread. Returns once no line is on its way to the sinks
// it replaced, so their owner may go away right after.
void installLogSettings(const LogSettings& settings);
LogSettings logSettings();

// Builds one line and passes it to the sinks. Returns true only when the call was due to end
// the process but a debugger is attached; the caller then breaks into the debugger.
bool logMessage(int level, const char* file, int line, FILE* extraStream, const char* condition,
                const char* format, ...) __attribute__((format(printf, 6, 7)));
bool logText(int level, const char* file, int line, const char* condition, const char* text);
bool isLogLevelEnabled(int level);

// True when a tracer (debugger) is attached to this process.
bool isDebuggerAttached();

void breakIntoDebugger();

#define ZX_LOG(level, ...)                                                                      \
    do {                                                                                        \
        if (isLogLevelEnabled(level))                                                           \
            logMessage((level), __FILE__, __LINE__, nullptr, nullptr, __VA_ARGS__);             \
    } while (0)

#define LOG_VERBOSE(...) ZX_LOG(LogLevel::Verbose, __VA_ARGS__)
#define LOG_INFO(...) ZX_LOG(LogLevel::Info, __VA_ARGS__)
#define LOG_WARNING(...) ZX_LOG(LogLevel::Warning, __VA_ARGS__)
#define LOG_ERROR(...) ZX_LOG(LogLevel::Error, __VA_ARGS__)
#define LOG_DEBUG(...) ZX_LOG(LogLevel::Debug, __VA_ARGS__)
#define LOG_ASSERT_MSG(...) ZX_LOG(LogLevel::Assert, __VA_ARGS__)
#define LOG_FATAL_MSG(...)                                                                      \
    do {                                                                                        \
        if (logMessage(LogLevel::Fatal, __FILE__, __LINE__, nullptr, nullptr, __VA_ARGS__))     \
            breakIntoDebugger();                                                                \
    } while (0)

// Soft assertion: logs at level Assert when the condition is false (never gated by the mask).
#define ZX_ASSERT(cond)                                                                         \
    do {                                                                                        \
        if (!(cond) && logMessage(LogLevel::Assert, __FILE__, __LINE__, nullptr, #cond, nullptr)) \
            breakIntoDebugger();                                                                \
    } while (0)

#define ZX_ASSERT_TEXT(cond, text)                                                              \
    do {                                                                                        \
        if (!(cond) && logMessage(LogLevel::Assert, __FILE__, __LINE__, nullptr, #cond, "%s", (text))) \
            breakIntoDebugger();                                                                \
    } while (0)

// Fatal assertion: ends the process unless a debugger is attached.
#define ZX_VERIFY(cond)                                                                         \
    do {                                                                                        \
        if (!(cond) && logMessage(LogLevel::Fatal, __FILE__, __LINE__, nullptr, #cond, nullptr)) \
            breakIntoDebugger();                                                                \
    } while (0)
