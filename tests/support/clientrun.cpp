/*
 * Client processes are spawned with an environment that points into one private temporary folder,
 * then watched from outside through waitpid, /proc and their log files. start records each pid it
 * returns, and the destructor ends those processes before it deletes the folder they write to.
 * Waits poll against a steady-clock deadline. waitForExit collects a child and its exit code,
 * while the /proc functions only look, so they also work on processes that are not children of the
 * test.
 */
#include "support/clientrun.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

// An unreadable file gives an empty string. The /proc readers below count on this: a process that
// vanished leaves no ')' to find.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void removeTree(const std::string& path)
{
    if (DIR* dir = ::opendir(path.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string child = path + "/" + name;
            struct stat info {};
            // lstat does not follow links, so a symbolic link to a folder is unlinked itself and
            // the tree it points to stays untouched.
            if (::lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                removeTree(child);
            else
                ::unlink(child.c_str());
        }
        ::closedir(dir);
    }
    ::rmdir(path.c_str());
}

// Matches variables that start drops from the inherited environment. Each key ends in '=', so
// "DISPLAY=:0" matches but "DISPLAYS=1" does not.
bool isOurEnvironmentKey(const std::string& entry)
{
    for (const char* key : {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_RUNTIME_DIR=", "QT_QPA_PLATFORM=",
                            "DISPLAY=", "WAYLAND_DISPLAY="}) {
        if (entry.rfind(key, 0) == 0)
            return true;
    }
    return false;
}

} // namespace

ClientRun::ClientRun()
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/velmorant-client-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    mRoot = pattern;
    for (const std::string& folder : {mRoot + "/home", configFolder(), dataFolder(), runtimeFolder()})
        ::mkdir(folder.c_str(), 0700);
}

ClientRun::~ClientRun()
{
    for (pid_t pid : mStarted) {
        // A time-out of 0 checks once. Only -1 means still running; a pid collected earlier gives
        // -2 and must not be signalled, as the system may have given it to another process.
        if (waitForExit(pid, 0) == -1) {
            ::kill(pid, SIGKILL);
            // Collects the killed child, so that it no longer writes into the folder when
            // removeTree runs.
            waitForExit(pid, 5000);
        }
    }
    removeTree(mRoot);
}

std::string ClientRun::clientProgram()
{
    const char* bin = std::getenv("VELMORANT_BIN_DIR");
    return std::string(bin ? bin : "build/bin") + "/velmorant";
}

// Builds the environment and argument arrays, then spawns the program at exactly this path,
// without a PATH search. The folder and display variables are filtered out first and added again
// with this run's values, so that none appears twice.
pid_t ClientRun::start(const std::vector<std::string>& arguments, const std::string& program,
                       const std::string& dataFolder)
{
    const std::string path = program.empty() ? clientProgram() : program;
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        if (!isOurEnvironmentKey(*entry))
            env.push_back(*entry);
    }
    env.push_back("HOME=" + mRoot + "/home");
    env.push_back("XDG_CONFIG_HOME=" + configFolder());
    // The parameter hides the method of the same name, hence the explicit this.
    env.push_back("XDG_DATA_HOME=" + (dataFolder.empty() ? this->dataFolder() : dataFolder));
    env.push_back("XDG_RUNTIME_DIR=" + runtimeFolder());
    if (mDisplay.empty()) {
        env.push_back("QT_QPA_PLATFORM=offscreen");
    } else {
        env.push_back("QT_QPA_PLATFORM=xcb");
        env.push_back("DISPLAY=" + mDisplay);
    }
    std::vector<char*> envp;
    // The pointers refer to the strings inside env, so nothing may be added to env after this
    // loop; a reallocation would leave them dangling. The same holds for args and argv.
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {path};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    mStarted.push_back(pid);
    return pid;
}

// Getting an exit code collects the child, so a second call for the same pid gives -2. A process
// ended by SIGKILL (9) gives 128 + 9 = 137.
int ClientRun::waitForExit(pid_t pid, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t result = ::waitpid(pid, &status, WNOHANG);
        if (result == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (result < 0)
            return -2; // not our child, or already collected
        // Tested after waitpid, so even a zero time-out looks at the process once.
        if (Clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Joins the logs in the order the folder lists them, which need not be the order of writing. A
// folder that does not exist yet gives an empty string, so waitForLog can start before the client
// has made it.
std::string ClientRun::clientLogs(const std::string& dataFolder) const
{
    const std::string logs = (dataFolder.empty() ? this->dataFolder() : dataFolder) + "/Brellow/logs";
    std::string text;
    if (DIR* dir = ::opendir(logs.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            if (std::strncmp(entry->d_name, "client_log_", 11) == 0)
                text += readFile(logs + "/" + entry->d_name);
        }
        ::closedir(dir);
    }
    return text;
}

bool ClientRun::waitForLog(const std::string& text, int timeoutMs, const std::string& dataFolder) const
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Every round reads the logs again from the start, so text written before the call counts as
    // well.
    while (clientLogs(dataFolder).find(text) == std::string::npos) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<pid_t> ClientRun::childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return children;
    while (dirent* entry = ::readdir(proc)) {
        // atoi gives 0 for names that are not numbers, such as "self" or "meminfo", and these are
        // skipped.
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
        // "pid (name) state ppid ...": the name may hold spaces, so read after the last ')'.
        const size_t close = stat.rfind(')');
        // The process may end between the listing and the read, which leaves the text empty.
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t ppid = 0;
        // For "42 (my app) S 7 ..." the rest is " S 7 ...", which gives state "S" and parent 7.
        rest >> state >> ppid;
        if (ppid == parent)
            children.push_back(pid);
    }
    ::closedir(proc);
    return children;
}

bool ClientRun::isAlive(pid_t pid)
{
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    rest >> state;
    // A zombie keeps its /proc entry until its parent collects it, so the entry alone does not
    // prove that the process still runs.
    return state != "Z" && state != "X";
}

// Does not collect the process, so waitForExit can still fetch a child's exit code afterwards.
bool ClientRun::waitUntilGone(pid_t pid, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (isAlive(pid)) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<std::string> ClientRun::openFiles(pid_t pid)
{
    std::vector<std::string> targets;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            char target[4096];
            // readlink adds no terminating zero, so the length n bounds the string. It fails for
            // "." and "..", which drops them from the result.
            const ssize_t n = ::readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
            if (n > 0)
                targets.emplace_back(target, size_t(n));
        }
        ::closedir(dir);
    }
    return targets;
}

} // namespace test_support
