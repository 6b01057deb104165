#include "arch/Process.h"

#include "arch/Logger.h"
#include "arch/TextUtil.h"

#include <boost/filesystem/operations.hpp>

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

void logStartFailure(const std::string& program, int error)
{
    boost::system::error_code ignored;
    const boost::filesystem::file_status status = boost::filesystem::status(program, ignored);
    const bool exists = boost::filesystem::status_known(status) && status.type() != boost::filesystem::file_not_found;
    LOG_ERROR("CreateProcess failed for \"%s\" (binary %s): %s", program.c_str(), exists ? "exists" : "NOT FOUND",
              systemErrorText(error).c_str());
}

// Closes every descriptor in [low, high]. Runs in the child: system calls only.
void closeRange(unsigned low, unsigned high, long openMax)
{
    if (low > high)
        return;
    if (close_range(low, high, 0) == 0)
        return;
    // No close_range: close one by one up to the descriptor limit.
    const unsigned long limit = openMax > 0 ? static_cast<unsigned long>(openMax) : 65536;
    const unsigned long last = std::min<unsigned long>(high, limit);
    for (unsigned long fd = low; fd <= last; ++fd)
        close(static_cast<int>(fd));
}

// Runs in the child: keeps 0, 1, 2 and the sorted descriptors of keep, closes the rest.
void closeAllExcept(const std::vector<int>& keep, long openMax)
{
    unsigned low = 3;
    for (int fd : keep) {
        if (fd < 3)
            continue;
        if (static_cast<unsigned>(fd) > low)
            closeRange(low, static_cast<unsigned>(fd) - 1, openMax);
        low = static_cast<unsigned>(fd) + 1;
    }
    closeRange(low, ~0U, openMax);
}

// Runs in the child: a signal handler of ours goes back to the default, so that none runs in the
// child while it still shares the parent's memory once signals are unblocked.
void resetHandlers()
{
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction action {};
        if (sigaction(number, nullptr, &action) != 0)
            continue;
        if (action.sa_handler == SIG_IGN || action.sa_handler == SIG_DFL)
            continue;
        action.sa_handler = SIG_DFL;
        action.sa_flags = 0;
        sigaction(number, &action, nullptr);
    }
}

// The child, started by vfork: system calls only, and it never returns. The listed descriptors
// become inheritable, everything else is closed, and the signal state the parent may have changed
// is reset before the program replaces us.
[[noreturn]] void execChild(const std::vector<char*>& args, const std::set<int>& inherited,
                            const std::vector<int>& keep, int errorPipe, long openMax, int deathSignal,
                            pid_t parent)
{
    if (deathSignal != 0) {
        prctl(PR_SET_PDEATHSIG, deathSignal);
        // The parent may have died before the request took hold.
        if (getppid() != parent)
            _exit(127);
    }
    resetHandlers();
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int fd : inherited) {
        const int flags = fcntl(fd, F_GETFD);
        fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
    }
    closeAllExcept(keep, openMax);
    execv(args[0], args.data());
    const int error = errno;
    ssize_t ignored = write(errorPipe, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

// Reads the child's exec error from the pipe; 0 when exec succeeded (the pipe closed empty).
int readExecError(int fd)
{
    int error = 0;
    ssize_t got;
    do {
        got = read(fd, &error, sizeof error);
    } while (got == -1 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

} // namespace

Process::~Process()
{
    if (isRunning())
        killAndFinish();
}

bool Process::start(const std::vector<std::string>& argv, const std::set<int>& inheritedFds)
{
    if (argv.empty())
        return false;
    if (mProcess) {
        ZX_ASSERT_TEXT(!mProcess, "Process::start while a child is held");
        return false;
    }
    for (int fd : inheritedFds) {
        if (fd < 0 || fcntl(fd, F_GETFD) == -1)
            return false;
    }

    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0) {
        logStartFailure(argv[0], errno);
        return false;
    }
    std::vector<int> keep(inheritedFds.begin(), inheritedFds.end());
    keep.push_back(errorPipe[1]);
    std::sort(keep.begin(), keep.end());
    const long openMax = sysconf(_SC_OPEN_MAX);
    const pid_t parent = getpid();

    // vfork, not fork: the child borrows our memory until it execs, so a start never copies the page
    // tables of a large process (that copy held a starting client for about 10 ms). Signals stay
    // blocked until the child has put back the default handlers.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = vfork();
    if (pid == 0)
        execChild(args, inheritedFds, keep, errorPipe[1], openMax, mParentDeathSignal, parent);
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    close(errorPipe[1]);
    if (pid == -1) {
        close(errorPipe[0]);
        logStartFailure(argv[0], forkError);
        return false;
    }
    const int execError = readExecError(errorPipe[0]);
    close(errorPipe[0]);
    if (execError != 0) {
        while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
        }
        logStartFailure(argv[0], execError);
        return false;
    }

    mProcess = std::make_unique<Child>();
    mProcess->pid = pid;
    mExitCode = kRunning;
    return true;
}

Process::WaitResult Process::wait(bool block)
{
    if (mProcess->reaped)
        return WaitResult::Ended;
    int status = 0;
    pid_t result;
    do {
        result = waitpid(mProcess->pid, &status, block ? 0 : WNOHANG);
    } while (result == -1 && errno == EINTR);
    if (result == 0)
        return WaitResult::Running;
    if (result == -1)
        return WaitResult::Failed;
    mProcess->reaped = true;
    mProcess->waitStatus = status;
    return WaitResult::Ended;
}

pid_t Process::pid() const
{
    return mProcess ? mProcess->pid : -1;
}

bool Process::isRunning()
{
    if (!mProcess)
        return false;
    switch (wait(false)) {
    case WaitResult::Running:
        return true;
    case WaitResult::Ended:
        finish();
        return false;
    case WaitResult::Failed:
        break;
    }
    reportErrno("Failed to query child process");
    killAndFinish();
    return false;
}

void Process::waitFor(int milliseconds)
{
    if (!mProcess)
        return;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    std::chrono::milliseconds pause(1);
    for (;;) {
        switch (wait(false)) {
        case WaitResult::Ended:
            finish();
            return;
        case WaitResult::Failed:
            reportErrno("Failed to query child process");
            killAndFinish();
            return;
        case WaitResult::Running:
            break;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

void Process::kill()
{
    if (mProcess)
        killAndFinish();
}

void Process::killAndFinish()
{
    if (!mProcess->reaped && ::kill(mProcess->pid, SIGKILL) == 0) {
        mProcess->killedByUs = true;
        wait(true);
    }
    finish();
}

void Process::finish()
{
    ZX_VERIFY(nullptr != mProcess);
    if (!mProcess)
        return;
    if (wait(false) == WaitResult::Ended) {
        const int status = mProcess->waitStatus;
        if (WIFEXITED(status))
            mExitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status) && mProcess->killedByUs && WTERMSIG(status) == SIGKILL)
            mExitCode = kKilledExitCode;
        else if (WIFSIGNALED(status))
            mExitCode = 128 + WTERMSIG(status);
        else
            mExitCode = kExitUnknown;
    } else {
        mExitCode = kExitUnknown;
    }
    mProcess.reset();
}

void Process::reportErrno(const char* message)
{
    LOG_ERROR("ERROR: %s: %s", message, errnoText().c_str());
}
