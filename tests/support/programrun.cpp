/*
 * Runs one child program to its end or to a time limit and hands back what it printed and how it
 * ended. runProgram() makes three close-on-exec pipes, fills the input pipe, spawns the child and
 * closes the ends that belong to it; collect() then alternates between draining the output pipes
 * and asking for the wait status. The parent's copies of the child's ends have to be closed before
 * collecting, or the output pipes would never report their end.
 */
#include "support/programrun.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

// Inherited entries whose name is overridden are left out and the overrides appended, so each
// overridden name occurs once. With PATH=/bin inherited and PATH=/opt given, only PATH=/opt is
// passed on. An entry without '=' is kept as it is.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& overrides)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (!equals || !overrides.count(std::string(*entry, static_cast<size_t>(equals - *entry))))
            entries.push_back(*entry);
    }
    for (const auto& [key, value] : overrides)
        entries.push_back(key + "=" + value);
    return entries;
}

// The pointers refer to the strings' own buffers, so words must outlive the result and stay
// unchanged while it is in use. The null pointer at the end is the end mark that argv and envp
// need.
std::vector<char*> pointersTo(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (std::string& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Takes what the pipes hold now; an ended pipe is marked with -1.
void readReady(pollfd (&fds)[2], ProgramOutput& output)
{
    std::string* targets[2] = {&output.out, &output.err};
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buffer[4096];
        const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
        // A read of 0 bytes is the end of the pipe, while EINTR leaves it for the next round.
        // poll() ignores negative descriptors, so -1 drops the pipe from later waits; runProgram()
        // closes the real descriptor.
        if (got > 0)
            targets[i]->append(buffer, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            fds[i].fd = -1;
    }
}

// Collects the output until the process ended and its pipes are empty, or until the deadline;
// the wait status, or -1 on the deadline. A child the program left behind may keep a pipe open:
// what it writes after the program ended is not waited for.
int collect(pid_t pid, int outFd, int errFd, ProgramOutput& output, Clock::time_point deadline)
{
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int status = 0;
    bool ended = false;
    while (Clock::now() < deadline) {
        // The wait is capped at 50 ms so that the child's end is noticed even when it prints
        // nothing. Once it has ended, a wait of 0 only takes what is already there.
        const int ready = ::poll(fds, 2, ended ? 0 : 50);
        if (ready > 0)
            readReady(fds, output);
        if (ended && ready <= 0)
            return status;
        if (fds[0].fd < 0 && fds[1].fd < 0 && ended)
            return status;
        // Asked after the read, so that the next round still takes what the child wrote between
        // that read and its end.
        if (!ended)
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    return -1;
}

void closePipe(int (&ends)[2])
{
    ::close(ends[0]);
    ::close(ends[1]);
}

} // namespace

ProgramOutput runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, int timeoutMs,
                         const std::string& input)
{
    ProgramOutput output;
    int inPipe[2];
    int outPipe[2];
    int errPipe[2];
    if (::pipe2(inPipe, O_CLOEXEC) != 0)
        return output;
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        closePipe(inPipe);
        return output;
    }
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        closePipe(inPipe);
        closePipe(outPipe);
        return output;
    }
    // Written before the program starts, while this end can still be read: no SIGPIPE, whenever
    // the program ends.
    if (!input.empty())
        [[maybe_unused]] const ssize_t written = ::write(inPipe[1], input.data(), input.size());
    ::close(inPipe[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Copies made by dup2 do not carry close-on-exec, so they survive the exec while the original
    // pipe descriptors close.
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env = mergedEnvironment(environment);
    std::vector<char*> argv = pointersTo(words);
    std::vector<char*> envp = pointersTo(env);
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (failed == 0) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        const int status = collect(pid, outPipe[0], errPipe[0], output, deadline);
        if (status >= 0) {
            // An exit with 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
            output.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        } else {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    return output;
}

} // namespace test_support
