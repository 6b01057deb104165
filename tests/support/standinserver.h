#pragma once

#include "apiclient/API.h"

#include <cstdint>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace test_support {

struct StandInUser {
    std::string name;
    std::string password;
    bool superuser = false;
    bool wrangler = false;
    bool sandboxed = true;
    uint64_t permissions = 0;
};

// Users every instance knows unless a test gives its own.
const StandInUser& adminUser();  // may take the superuser and wrangler roles
const StandInUser& plainUser();  // may take neither

struct StandInOptions {
    // 127.0.0.1 serves plain frames; any other address (127.0.0.2) serves TLS.
    std::string address = "127.0.0.1";
    std::vector<StandInUser> users = {adminUser(), plainUser()};
    // Hands the instance a listener and a connected socket, as the desktop client does with its
    // embedded server; the test keeps the other end (takeInheritedConnection).
    bool inheritedConnection = false;
    // An existing state folder to reuse (a restart); a new temporary one when empty.
    std::string stateDir;
    // The API port; 0 lets the system choose. A restart passes the port of the first run.
    uint16_t apiPort = 0;
    // 3 logs errors, warnings and information; 4 adds every command (slower).
    int logLevel = 3;
    std::vector<std::string> extraArguments;
    // Keeps the record of every command received (commandLog()).
    bool commandLog = false;
    // Run as root, the instance gives up the capabilities that let root pass by file permissions,
    // so that it meets them as any other user would.
    bool withoutPermissionOverride = false;
};

// One running velmorant-embedded-server with a temporary state folder and a system-chosen port.
// The destructor stops it and removes the folder; the instance also stops when the test process
// ends without running the destructor (a crash, a sanitizer's exit).
class StandInServer {
public:
    explicit StandInServer(StandInOptions options = {});
    ~StandInServer();
    StandInServer(const StandInServer&) = delete;
    StandInServer& operator=(const StandInServer&) = delete;

    // Starts the instance and waits until it listens. False with error set otherwise.
    bool start(std::string* error);
    // SIGTERM, then SIGKILL when it has not ended within 5 s. Fails the running test when the
    // instance needed the SIGKILL or ended with anything but 0 (a sanitizer's report included).
    void stop();
    // Waits up to timeoutMs for the instance to end by itself; its exit code, or -1.
    int waitForExit(int timeoutMs);

    pid_t pid() const { return mPid; }
    const std::string& address() const { return mOptions.address; }
    uint16_t port() const { return mPort; }
    const std::string& stateDir() const { return mStateDir; }
    std::string logText() const;
    // One JSON line per command received, secrets masked (needs StandInOptions::commandLog).
    std::string commandLog() const;

    // Asks the instance to shut down every live API connection (it keeps listening); the
    // connections end shortly after this returns.
    void dropConnections();

    // The test's end of the inherited connection (a descriptor the caller then owns).
    int takeInheritedConnection();

    // A new API connection to the listener, pinning this instance's own certificate.
    zx::velmorant::SharedApi connect() const;
    // The API object on the inherited connection, with calls locked as the desktop client has it.
    zx::velmorant::SharedApi adoptInheritedConnection();
    // This instance's certificate (PEM), as made in its identity folder.
    std::string certificatePem() const;

    static std::string executablePath();

private:
    bool makeStateDir(std::string* error);
    bool writeUsersFile(std::string* error);
    bool makeInheritedSockets(std::string* error);
    std::vector<std::string> arguments() const;
    bool spawn(std::vector<std::string> argv, std::string* error);
    bool waitForPort(std::string* error);
    void closeInheritedSockets();

    StandInOptions mOptions;
    std::string mStateDir;
    pid_t mPid = -1;
    int mExitCode = -1;
    uint16_t mPort = 0;
    int mListener = -1;
    int mServerEnd = -1;
    int mClientEnd = -1;
    // The write end of the pipe the instance watches; closed once it ended.
    int mParentPipe = -1;
};

// Runs the server executable with arguments and waits for it to end; its exit code, or -1. The
// inherited descriptors stay open in it.
int runServerExecutable(const std::vector<std::string>& arguments, int timeoutMs, const std::set<int>& inherited = {});

// Threads and resident memory (kB) of a process, from /proc/<pid>/status; -1 when unreadable.
long processThreads(pid_t pid);
long processResidentKb(pid_t pid);

} // namespace test_support
