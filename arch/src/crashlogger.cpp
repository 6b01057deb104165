/*
 * Catches six fatal signals, writes a crash report to a file under the user's profile folder, or
 * to standard error when none can be opened, and then lets the signal end the process.
 * crashLog_initialize gathers names, folder and zone offset into gState, then installs an
 * alternate stack and the handlers. On a crash, crashHandler lets one thread through to
 * writeReport, which formats text in FixedText buffers and adds the strings and terminal lines
 * recorded earlier. crashLog_shutdown restores the previous handlers and stack; it belongs on the
 * thread that initialized, because an alternate stack is set per thread.
 */
#include "arch/CrashLogger.h"

#include "arch/CrashLogRecords.h"
#include "arch/Folders.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>

// Everything reached from the signal handler uses async-signal-safe calls only: no allocation,
// no stdio, no locks that could be held. What needs more (names, folders, the time zone) is
// gathered by crashLog_initialize.

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
// The handler needs a stack of its own: after a stack overflow the thread's normal stack has no
// room left for the handler's frame.
constexpr size_t kAltStackSize = 128 * 1024;
constexpr int kMaxFrames = 64;

// Text built in place without allocation; cut at the capacity, always terminated.
template <size_t N>
class FixedText {
public:
    FixedText& add(const char* text) { return add(text, std::strlen(text)); }
    FixedText& add(const char* text, size_t size)
    {
        // mSize never exceeds N - 1, so this cannot wrap below zero, and the last byte stays
        // reserved for the terminator.
        const size_t room = N - 1 - mSize;
        const size_t take = size < room ? size : room;
        std::memcpy(mText + mSize, text, take);
        mSize += take;
        mText[mSize] = '\0';
        return *this;
    }
    // value in base 10 or 16, padded with zeros to width digits.
    FixedText& number(uint64_t value, unsigned base, int width = 0, bool upper = false)
    {
        // Digits come out lowest first, are padded, and are then added in reverse: number(5, 10,
        // 2) stores '5', '0' and appends "05". The do-while makes zero print as one digit. 24
        // places hold any 64-bit value in base 10 (at most 20 digits) or 16.
        const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        char reversed[24];
        int count = 0;
        do {
            reversed[count++] = digits[value % base];
            value /= base;
        } while (value != 0);
        while (count < width && count < static_cast<int>(sizeof reversed))
            reversed[count++] = '0';
        while (count > 0)
            add(&reversed[--count], 1);
        return *this;
    }
    // Fixed width, so addresses line up: 0x1234 becomes "0000000000001234".
    FixedText& pointer(uint64_t value) { return number(value, 16, 16, true); }

    const char* text() const { return mText; }
    size_t size() const { return mSize; }

private:
    char mText[N] = {};
    size_t mSize = 0;
};

// Written by crashLog_initialize in normal context and only read while a crash is handled, which
// is why the handler can use it without a lock. The texts are plain arrays so that reading them
// involves no allocation.
struct CrashState {
    bool installed = false;
    char folder[4096] = {}; // empty: no folder, the report goes to standard error
    char user[256] = {};
    char host[256] = {};
    long utcOffsetSeconds = 0;
    struct sigaction previous[kSignalCount] = {};
    stack_t previousStack = {};
    std::unique_ptr<char[]> altStack;
};

CrashState gState;
// Set by the first crash and never cleared: a process writes at most one report.
std::atomic<bool> gReporting{false};

// Cuts text to capacity - 1 bytes and terminates it; capacity must be at least 1.
void copyText(char* target, size_t capacity, const std::string& text)
{
    const size_t size = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(target, text.data(), size);
    target[size] = '\0';
}

// Continues after partial writes and interrupted calls. Any other failure ends it silently, since
// a crashing process has nowhere left to report it.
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

void writeText(int fd, const char* text)
{
    writeAll(fd, text, std::strlen(text));
}

void writeText(int fd, const std::string& text)
{
    writeAll(fd, text.data(), text.size());
}

template <size_t N>
void writeText(int fd, const FixedText<N>& text)
{
    writeAll(fd, text.text(), text.size());
}

struct CrashTime {
    long long year;
    unsigned month, day, hour, minute, second;
};

// Local time from the real-time clock and the zone offset taken at start-up (localtime_r may
// take a lock, so it cannot run here).
CrashTime localCrashTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long seconds = static_cast<long long>(now.tv_sec) + gState.utcOffsetSeconds;
    long long days = seconds / 86400;
    long long ofDay = seconds % 86400;
    // Division truncates toward zero, so times before 1970 need a correction: -1 second gives day
    // 0 and -1, which becomes day -1 and 86399, that is 23:59:59 on the day before.
    if (ofDay < 0) {
        ofDay += 86400;
        --days;
    }
    // Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
    const long long z = days + 719468;
    // An era is 400 years or 146097 days, and years are counted from 1 March so that the leap day
    // falls at the end. Day 0 gives z = 719468, era 4, dayOfEra 135080, yearOfEra 369 and
    // dayOfYear 306.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long dayOfEra = z - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March = 0. Continuing day 0: dayOfYear 306 gives monthIndex 10, hence day
    // 1 and month 1.
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    CrashTime time{};
    time.day = static_cast<unsigned>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    time.month = static_cast<unsigned>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February belong to the March-based year before, so they add one: 369 + 1600 + 1
    // = 1970.
    time.year = yearOfEra + era * 400 + (time.month <= 2 ? 1 : 0);
    time.hour = static_cast<unsigned>(ofDay / 3600);
    time.minute = static_cast<unsigned>(ofDay / 60 % 60);
    time.second = static_cast<unsigned>(ofDay % 60);
    return time;
}

// "%Y-%m-%d_%H-%M-%S"
FixedText<32> fileNameStamp(const CrashTime& t)
{
    FixedText<32> text;
    text.number(static_cast<uint64_t>(t.year), 10, 4).add("-").number(t.month, 10, 2).add("-").number(t.day, 10, 2);
    text.add("_").number(t.hour, 10, 2).add("-").number(t.minute, 10, 2).add("-").number(t.second, 10, 2);
    return text;
}

// "%m-%d-%y %H:%M:%S"
FixedText<32> humanStamp(const CrashTime& t)
{
    FixedText<32> text;
    text.number(t.month, 10, 2).add("-").number(t.day, 10, 2).add("-").number(static_cast<uint64_t>(t.year % 100), 10, 2);
    text.add(" ").number(t.hour, 10, 2).add(":").number(t.minute, 10, 2).add(":").number(t.second, 10, 2);
    return text;
}

// Zero stands for "unknown", either without a context or on another architecture; writeReport then
// substitutes an address.
uint64_t instructionPointer(const ucontext_t* context)
{
#if defined(__x86_64__)
    return context ? static_cast<uint64_t>(context->uc_mcontext.gregs[REG_RIP]) : 0;
#elif defined(__aarch64__)
    return context ? context->uc_mcontext.pc : 0;
#else
    return 0;
#endif
}

uint64_t stackPointer(const ucontext_t* context)
{
#if defined(__x86_64__)
    return context ? static_cast<uint64_t>(context->uc_mcontext.gregs[REG_RSP]) : 0;
#elif defined(__aarch64__)
    return context ? context->uc_mcontext.sp : 0;
#else
    return 0;
#endif
}

const char* accessKind(const ucontext_t* context)
{
#if defined(__x86_64__)
    // Page-fault error code: bit 1 set for a write, bit 4 for an instruction fetch.
    if (context) {
        const auto error = static_cast<uint64_t>(context->uc_mcontext.gregs[REG_ERR]);
        // The fetch bit is tested first, because a fetch has the write bit clear and would
        // otherwise be called "reading". For example 0x14 gives "executing", 0x6 "writing" and 0x4
        // "reading".
        if (error & 0x10)
            return "executing";
        return (error & 0x2) ? "writing" : "reading";
    }
#endif
    return "accessing";
}

// A fault next to the stack pointer is the guard page below an exhausted stack.
bool isStackOverflow(uint64_t address, const ucontext_t* context)
{
    // The distance is taken in both directions, as the fault may lie on either side of the stack
    // pointer. An unknown stack pointer (0) never counts as an overflow, so such a fault is
    // described as an access violation.
    const uint64_t sp = stackPointer(context);
    const uint64_t distance = address > sp ? address - sp : sp - address;
    return sp != 0 && distance < 64 * 1024;
}

// "Code: <signal hex> at [<address>]: <name>"
FixedText<256> describe(int signal, const siginfo_t* info, const ucontext_t* context, uint64_t address)
{
    FixedText<256> text;
    text.add("Code: ").number(static_cast<uint64_t>(signal), 16).add(" at [").pointer(address).add("]: ");
    // A positive si_code means the kernel raised the signal for a real fault. Only then does
    // si_addr hold a fault address, so the SIGBUS and SIGSEGV texts leave it out for signals sent
    // by a process.
    const bool fromFault = info && info->si_code > 0; // not sent by kill or raise
    const uint64_t dataAddress = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
    switch (signal) {
    case SIGABRT:
        text.add("Abort");
        break;
    case SIGTRAP:
        text.add("Breakpoint");
        break;
    case SIGILL:
        text.add("Illegal Instruction");
        break;
    case SIGBUS:
        if (fromFault && info->si_code == BUS_ADRALN)
            text.add("Data Misalignment");
        else if (fromFault)
            text.add("Page Violation: ").add(accessKind(context)).add(" ").pointer(dataAddress);
        else
            text.add("Page Violation");
        break;
    case SIGSEGV:
        if (fromFault && isStackOverflow(dataAddress, context))
            text.add("Stack Overflow");
        else if (fromFault)
            text.add("Access Violation: ").add(accessKind(context)).add(" ").pointer(dataAddress);
        else
            text.add("Access Violation");
        break;
    default:
        text.add("Unknown");
        break;
    }
    return text;
}

void writeStackTrace(int fd, uint64_t address)
{
    FixedText<32> line;
    // The crash address goes first, because the backtrace below starts inside the handler's own
    // frames.
    line.add("0x").number(address, 16, 16).add("\n");
    writeText(fd, line);
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    for (int i = 0; i < count; ++i) {
        FixedText<32> frame;
        frame.add("0x").number(reinterpret_cast<uintptr_t>(frames[i]), 16, 16).add("\n");
        writeText(fd, frame);
    }
}

// Opens <folder>/<product>_<stamp>.txt for appending, the folder and file private to the user.
int openCrashFile(const FixedText<32>& stamp, FixedText<256>& path)
{
    if (gState.folder[0] == '\0')
        return -1;
    // An existing folder is fine. Only the last path component is created, so the profile folder
    // must already exist.
    if (mkdir(gState.folder, 0700) != 0 && errno != EEXIST)
        return -1;
    path.add(gState.folder).add("/").add(crashLog_productName().c_str()).add("_").add(stamp.text()).add(".txt");
    // O_APPEND keeps an earlier report when two crashes share the same second and so the same
    // name. O_NOFOLLOW makes the open fail if the file name is a symbolic link.
    return open(path.text(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
}

void writeReport(int signal, const siginfo_t* info, const ucontext_t* context)
{
    uint64_t address = instructionPointer(context);
    if (address == 0)
        address = reinterpret_cast<uintptr_t>(&writeReport);
    const FixedText<256> description = describe(signal, info, context, address);
    const CrashTime time = localCrashTime();

    FixedText<256> path;
    const int file = openCrashFile(fileNameStamp(time), path);
    // The report is written even when no file could be opened; the notice on standard output
    // appears only when there is a file to name.
    const int out = file >= 0 ? file : STDERR_FILENO;
    if (file >= 0) {
        FixedText<300> notice;
        notice.add("Crash logged to ").add(path.text()).add("\n");
        writeText(STDOUT_FILENO, notice);
    }

    FixedText<64> initAddress;
    initAddress.pointer(reinterpret_cast<uintptr_t>(&crashLog_initialize));

    writeText(out, "Quorvel Exception Log\n\n");
    writeText(out, "Application: ");
    writeText(out, crashLog_productName());
    writeText(out, "\n");
    writeText(out, crashLog_buildInfo());
    writeText(out, "\nCommand Line: ");
    writeText(out, crashLog_commandLine());
    writeText(out, "\n\nUser: ");
    writeText(out, gState.user);
    writeText(out, "\nHost: ");
    writeText(out, gState.host);
    writeText(out, "\nDate & time: ");
    writeText(out, humanStamp(time));
    writeText(out, "\nSignal caught: ");
    writeText(out, description);
    writeText(out, "\nLast error: ");
    writeText(out, crashLog_lastError());
    writeText(out, "\nAddress of crashLog_initialize: ");
    writeText(out, initAddress);
    writeText(out, "\n");

    writeText(out, "\nStack trace:\n");
    writeStackTrace(out, address);
    // Written last because it may wait for the ring's lock; by then everything else has already
    // been written out.
    writeTtyLines(out, "\nTTY (last TTY_LINES lines):\n");
    if (file >= 0)
        close(file);
}

// The handled signal stays blocked while this runs, so the closing raise only marks it pending and
// it takes effect on return, after the report is complete.
void crashHandler(int signal, siginfo_t* info, void* context)
{
    // exchange returns the former value, so exactly one thread sees false. The others must stay
    // here: returning or raising would end the process in the middle of the report.
    if (gReporting.exchange(true)) {
        // Another thread is writing the report and will end the process.
        for (;;)
            pause();
    }
    writeReport(signal, info, static_cast<const ucontext_t*>(context));
    // The handler was reset to the default on entry: the signal, delivered again when we
    // return, ends the process as it would have without us.
    raise(signal);
}

void installAltStack()
{
    gState.altStack = std::make_unique<char[]>(kAltStackSize);
    stack_t stack{};
    stack.ss_sp = gState.altStack.get();
    stack.ss_size = kAltStackSize;
    sigaltstack(&stack, &gState.previousStack);
}

void installHandlers()
{
    struct sigaction action {};
    action.sa_sigaction = &crashHandler;
    // SA_ONSTACK selects the stack set by installAltStack, and SA_RESETHAND makes the final raise
    // meet the default action instead of this handler.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaddset(&action.sa_mask, signal); // a second crash during the report ends the process
    for (size_t i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &action, &gState.previous[i]);
}

} // namespace

void crashLog_initialize(const std::string& productName)
{
    crashLog_setProductName(productName);
    const std::string profile = userProfileFolder();
    // An empty folder text tells openCrashFile to give up, which sends the report to standard
    // error.
    copyText(gState.folder, sizeof gState.folder, profile.empty() ? std::string() : profile + "/." + productName);
    copyText(gState.user, sizeof gState.user, userName());
    char host[256] = {};
    // One byte is held back because gethostname may leave a cut name unterminated; the zeroed last
    // byte ends it.
    gethostname(host, sizeof host - 1);
    copyText(gState.host, sizeof gState.host, host);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Seconds east of UTC with daylight saving included, for example 3600 for UTC+1.
    gState.utcOffsetSeconds = local.tm_gmtoff;

    // The first backtrace loads the unwinder; do it now rather than inside the handler.
    void* frame[1];
    backtrace(frame, 1);

    // A repeated call refreshes the texts above but must not install again: that would save our
    // own handler as the previous one and free the stack in use.
    if (gState.installed)
        return;
    installAltStack();
    installHandlers();
    gState.installed = true;
}

void crashLog_shutdown()
{
    if (!gState.installed)
        return;
    // The order matters: handlers go first, then the alternate stack is replaced, and only then is
    // its memory freed, so no signal can run on released memory.
    for (size_t i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &gState.previous[i], nullptr);
    sigaltstack(&gState.previousStack, nullptr);
    gState.altStack.reset();
    gState.installed = false;
}
