/*
 * Runs the server executable as a child process for tests and talks to it through files, signals
 * and sockets. start() prepares the state folder, the users file and, if asked, an inherited
 * socket pair, then spawns the process and polls for the port file it writes. mPid is the shared
 * state the other calls go by: it is positive while a child is still to be collected, and stop(),
 * waitForExit() or a failed start reset it. The API connections need a successful start() first.
 */
#include "support/standinserver.h"

#include "apisocket/ApiSecurityContext.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

extern char** environ;

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

// A file that cannot be opened gives an empty string; waitForPort() relies on this while the port
// file does not exist yet.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Only the quote and the backslash are escaped, so a"b becomes "a\"b". The text must hold no
// control characters, which JSON does not allow unescaped.
std::string jsonString(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Resetting to -1 makes a second call harmless: the number may by then belong to another open
// file.
void closeFd(int& fd)
{
    if (fd != -1)
        ::close(fd);
    fd = -1;
}

// Spawns argv with exactly the listed descriptors inherited; -1 on failure.
pid_t spawnProcess(const std::vector<std::string>& argv, const std::set<int>& inherited)
{
    std::vector<char*> pointers;
    for (const std::string& argument : argv)
        pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto itself clears close-on-exec for exactly these descriptors.
    for (int fd : inherited)
        posix_spawn_file_actions_adddup2(&actions, fd, fd);
    pid_t pid = -1;
    // There is no PATH lookup here, so argv[0] has to be a path. The environment is passed on
    // unchanged.
    const int failed = ::posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// The exit code once the process ended within timeoutMs, else -1 (still running).
int waitForChild(pid_t pid, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // A waitpid() that fails, as for a child already collected, gives -1 at once. The deadline
        // is checked after the query, so a timeout of 0 still asks once.
        if (done < 0 || Clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

long statusField(pid_t pid, const char* name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const size_t length = std::strlen(name);
    while (std::getline(in, line)) {
        // The colon must follow the name directly, so that a longer field name with the same start
        // does not match. From "VmRSS:   5120 kB" strtol skips the blanks, stops at the unit and
        // gives 5120.
        if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':')
            return std::strtol(line.c_str() + length + 1, nullptr, 10);
    }
    return -1;
}

} // namespace

const StandInUser& adminUser()
{
    // The values after the password are superuser, wrangler, sandboxed and permissions.
    static const StandInUser sAdmin{"admin", "admin-Pa55word", true, true, false, 0};
    return sAdmin;
}

const StandInUser& plainUser()
{
    static const StandInUser sPlain{"user", "user-Pa55word", false, false, true, 0};
    return sPlain;
}

StandInServer::StandInServer(StandInOptions options) : mOptions(std::move(options))
{
    // Test programs have no start-up sequence of their own: the first instance prepares TLS.
    static std::once_flag sSecurityReady;
    std::call_once(sSecurityReady, [] {
        if (!ApiSecurityContext::isInitialized())
            ApiSecurityContext::initialize();
    });
}

StandInServer::~StandInServer()
{
    // The process has to end before its folder goes, because stop() quotes the log from there. The
    // folder is removed even when it was given through the options, so a restart in it must happen
    // while the earlier object still lives.
    stop();
    closeInheritedSockets();
    closeFd(mClientEnd);
    if (!mStateDir.empty()) {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(mStateDir, ignored);
    }
}

std::string StandInServer::executablePath()
{
    const char* binDir = std::getenv("VELMORANT_BIN_DIR");
    return std::string(binDir ? binDir : "bin") + "/server/velmorant-embedded-server";
}

bool StandInServer::start(std::string* error)
{
    if (!makeStateDir(error) || !writeUsersFile(error))
        return false;
    if (mOptions.inheritedConnection && !makeInheritedSockets(error))
        return false;
    // arguments() names the socket descriptors by number, so the sockets must exist before it is
    // called. Once the child has its copies, the parent drops its own; otherwise the connection
    // would stay open after the child closed its end.
    if (!spawn(arguments(), error))
        return false;
    closeInheritedSockets();
    return waitForPort(error);
}

bool StandInServer::makeStateDir(std::string* error)
{
    // The port file of the earlier run is removed, or waitForPort() would read the old port before
    // the new instance listens.
    if (!mOptions.stateDir.empty()) {
        mStateDir = mOptions.stateDir;
        ::unlink((mStateDir + "/durable/api-port").c_str());
        return true;
    }
    // mkdtemp() writes the chosen name over the six X, so this must be a writable array.
    char pattern[] = "/tmp/velmorant-standin-XXXXXX";
    if (!::mkdtemp(pattern)) {
        *error = std::string("mkdtemp: ") + std::strerror(errno);
        return false;
    }
    mStateDir = pattern;
    return true;
}

bool StandInServer::writeUsersFile(std::string* error)
{
    std::string text = "{\"users\": [";
    for (size_t i = 0; i < mOptions.users.size(); ++i) {
        const StandInUser& user = mOptions.users[i];
        text += (i ? ", " : "") + std::string("{\"name\": ") + jsonString(user.name)
            + ", \"password\": " + jsonString(user.password)
            + ", \"superuser\": " + (user.superuser ? "true" : "false")
            + ", \"wrangler\": " + (user.wrangler ? "true" : "false")
            + ", \"sandboxed\": " + (user.sandboxed ? "true" : "false")
            + ", \"permissions\": " + std::to_string(user.permissions) + "}";
    }
    text += "]}";
    const std::string path = mStateDir + "/users.json";
    // The file holds passwords in clear text, hence access for the owner only. O_TRUNC matters in
    // a reused folder, where the tail of a longer old file would otherwise remain.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0)
        ::close(fd);
    if (!written)
        *error = "Cannot write " + path;
    return written;
}

bool StandInServer::makeInheritedSockets(std::string* error)
{
    // A loopback TCP pair through a listener, as the desktop client makes it.
    mListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    mClientEnd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The order counts: bind() picks a port, and getsockname() writes it into address for
    // connect(). The kernel completes the connection from the listen backlog, so one thread can
    // connect first and accept afterwards.
    const bool ok = mListener >= 0 && mClientEnd >= 0
        && ::bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::listen(mListener, 16) == 0
        && ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) == 0
        && ::connect(mClientEnd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (ok)
        mServerEnd = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
    // Sockets made before a failure stay in their members, and the destructor closes them.
    if (!ok || mServerEnd < 0) {
        *error = std::string("Cannot make the inherited sockets: ") + std::strerror(errno);
        return false;
    }
    const int on = 1;
    ::setsockopt(mClientEnd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
}

void StandInServer::dropConnections()
{
    // The guard matters because kill() with 0 or -1 would signal the whole process group or every
    // process it may reach.
    if (mPid > 0)
        ::kill(mPid, SIGUSR1);
}

std::vector<std::string> StandInServer::arguments() const
{
    std::vector<std::string> argv = {executablePath(), "server", "--state-dir", mStateDir, "--users-file",
                                     mStateDir + "/users.json", "--log", mStateDir + "/server.log",
                                     "--log-level", std::to_string(mOptions.logLevel)};
    // These are the parent's descriptor numbers; they hold in the child because spawnProcess()
    // duplicates each one onto itself.
    if (mOptions.inheritedConnection) {
        argv.insert(argv.end(), {"--pre-established-listener", std::to_string(mListener),
                                 "--pre-established-connection", std::to_string(mServerEnd)});
    } else {
        argv.insert(argv.end(), {"--api-address", mOptions.address, "--api-port", std::to_string(mOptions.apiPort)});
    }
    if (mOptions.commandLog)
        argv.insert(argv.end(), {"--command-log", mStateDir + "/commands.log"});
    argv.insert(argv.end(), mOptions.extraArguments.begin(), mOptions.extraArguments.end());
    // setpriv replaces itself with the command after "--", so mPid is still the server's process
    // and signals reach it directly.
    if (mOptions.withoutPermissionOverride && ::geteuid() == 0)
        argv.insert(argv.begin(), {"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--"});
    return argv;
}

bool StandInServer::spawn(std::vector<std::string> argv, std::string* error)
{
    // The instance stops when this process ends, however it ends: it holds the read end of a
    // pipe whose only writer is this process.
    int parentPipe[2];
    if (::pipe2(parentPipe, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    argv.insert(argv.end(), {"--parent-pipe-fd", std::to_string(parentPipe[0])});
    // Only the read end is passed on. If the child also held the write end, it would never see the
    // pipe close.
    std::set<int> inherited = {parentPipe[0]};
    if (mOptions.inheritedConnection)
        inherited.insert({mListener, mServerEnd});
    mPid = spawnProcess(argv, inherited);
    ::close(parentPipe[0]);
    mParentPipe = parentPipe[1];
    if (mPid < 0) {
        closeFd(mParentPipe);
        *error = "Cannot start " + argv[0];
        return false;
    }
    return true;
}

bool StandInServer::waitForPort(std::string* error)
{
    const std::string portFile = mStateDir + "/durable/api-port";
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        const std::string text = readFile(portFile);
        // The newline marks a complete file: a half-written "401" of "40123\n" is not taken for
        // the port.
        if (!text.empty() && text.back() == '\n') {
            mPort = static_cast<uint16_t>(std::stoi(text));
            return true;
        }
        // A timeout of 0 only looks. A result of -1 means that no exit was collected, and the wait
        // goes on.
        mExitCode = waitForChild(mPid, 0);
        if (mExitCode >= 0) {
            mPid = -1;
            closeFd(mParentPipe);
            *error = "The server ended with code " + std::to_string(mExitCode) + ": " + logText();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *error = "The server did not start listening within 10 s: " + logText();
    // The process is not ended here: mPid stays set, so stop() or the destructor deals with it.
    return false;
}

void StandInServer::stop()
{
    // Nothing is left to do when the instance never started, was stopped before or was collected
    // by waitForExit().
    if (mPid <= 0)
        return;
    ::kill(mPid, SIGTERM);
    mExitCode = waitForChild(mPid, 5000);
    // Noted before the second wait overwrites mExitCode: after the SIGKILL the code is 128 + 9 =
    // 137, the same as for an instance the test killed itself.
    const bool hung = mExitCode < 0;
    if (hung) {
        ::kill(mPid, SIGKILL);
        mExitCode = waitForChild(mPid, 5000);
    }
    mPid = -1;
    closeFd(mParentPipe);
    // Asked to stop, an instance ends with 0: anything else (a sanitizer's report, a crash, a
    // hang) is a fault the test that ran it must show. One the test killed itself is not.
    if (hung)
        ADD_FAILURE() << "The stand-in did not stop within 5 s of SIGTERM: " << logText();
    else if (mExitCode != 0 && mExitCode != 128 + SIGKILL)
        ADD_FAILURE() << "The stand-in ended with code " << mExitCode << ": " << logText();
}

int StandInServer::waitForExit(int timeoutMs)
{
    // After the end the remembered code is given again, so repeated calls agree; it is -1 when no
    // instance was started.
    if (mPid <= 0)
        return mExitCode;
    const int code = waitForChild(mPid, timeoutMs);
    // On a timeout mPid and the pipe are left alone, so the instance runs on and can still be
    // stopped.
    if (code >= 0) {
        mExitCode = code;
        mPid = -1;
        closeFd(mParentPipe);
    }
    return code;
}

std::string StandInServer::logText() const
{
    return readFile(mStateDir + "/server.log");
}

std::string StandInServer::commandLog() const
{
    return readFile(mStateDir + "/commands.log");
}

int StandInServer::takeInheritedConnection()
{
    // Clearing the member passes ownership to the caller, and the destructor no longer closes the
    // descriptor. A second call gives -1.
    const int fd = mClientEnd;
    mClientEnd = -1;
    return fd;
}

zx::velmorant::SharedApi StandInServer::connect() const
{
    zx::velmorant::SharedApi api = zx::velmorant::makeSharedApi();
    // The port is known only after start(), and the certificate is read anew from the state folder
    // on each call.
    api->connect(mOptions.address, mPort, 20, certificatePem());
    return api;
}

zx::velmorant::SharedApi StandInServer::adoptInheritedConnection()
{
    // This takes the only client end, so it works once per instance and not after
    // takeInheritedConnection().
    Socket socket(takeInheritedConnection());
    zx::velmorant::SharedApi api = zx::velmorant::makeSharedApi();
    api->secureSocket(socket, "", true, zx::velmorant::CertificateCheck::Skip);
    return api;
}

std::string StandInServer::certificatePem() const
{
    return readFile(mStateDir + "/identity/server.crt");
}

void StandInServer::closeInheritedSockets()
{
    closeFd(mListener);
    closeFd(mServerEnd);
}

int runServerExecutable(const std::vector<std::string>& arguments, int timeoutMs, const std::set<int>& inherited)
{
    std::vector<std::string> argv = {StandInServer::executablePath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const pid_t pid = spawnProcess(argv, inherited);
    if (pid < 0)
        return -1;
    const int code = waitForChild(pid, timeoutMs);
    // A child that overran the time is killed and collected, so that no zombie remains. The result
    // stays -1 and not the 137 of the kill.
    if (code < 0) {
        ::kill(pid, SIGKILL);
        waitForChild(pid, 5000);
    }
    return code;
}

long processThreads(pid_t pid)
{
    return statusField(pid, "Threads");
}

long processResidentKb(pid_t pid)
{
    return statusField(pid, "VmRSS");
}

} // namespace test_support
