#pragma once

#include <sys/types.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

// Starts one child program from an argument vector and supervises it. The child runs with the
// parent's environment and current directory and keeps open exactly its standard streams and
// the listed descriptors. There is no shell: the arguments reach the program as they are.
class Process {
public:
    static constexpr int kNotStarted = static_cast<int>(0x80000000u);
    static constexpr int kRunning = static_cast<int>(0x80000001u);
    static constexpr int kExitUnknown = static_cast<int>(0x80000004u);
    static constexpr int kKilledExitCode = 255;

    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // argv[0] names the program (no search along PATH). False, with a log line, when the program
    // cannot be run; false without a message when a listed descriptor is not open.
    bool start(const std::vector<std::string>& argv, const std::set<int>& inheritedFds);

    // False when no child is held or the child has ended; then exitCode() holds its code.
    bool isRunning();

    // The signal the child gets when this process dies (0: none). Set before start; it makes sure
    // a child never outlives a parent that crashed or was killed.
    void setParentDeathSignal(int signalNumber) { mParentDeathSignal = signalNumber; }

    // The child's process id while it is held, else -1.
    pid_t pid() const;

    // Waits up to the given time for the child to end.
    void waitFor(int milliseconds);

    // Ends the child with SIGKILL; its exit code then reads 255.
    void kill();

    // Releases the ended child and takes its exit code. The child must be held.
    void finish();

    // kNotStarted, kRunning, the child's code (128 + signal when another signal ended it), or
    // kExitUnknown.
    int exitCode() const { return mExitCode; }

private:
    struct Child {
        pid_t pid = -1;
        bool reaped = false;
        int waitStatus = 0; // as waitpid reported it, once reaped
        bool killedByUs = false;
    };
    enum class WaitResult { Running, Ended, Failed };

    WaitResult wait(bool block);
    void killAndFinish();
    void reportErrno(const char* message);

    std::unique_ptr<Child> mProcess;
    int mExitCode = kNotStarted;
    int mParentDeathSignal = 0;
};
