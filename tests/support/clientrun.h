#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace test_support {

// Runs the real client (build/bin/velmorant) in folders of its own: HOME, XDG config, data and
// run-time folders under one temporary folder, offscreen (or on a display of the caller's), so
// that runs never meet each other or the user's settings. The destructor kills whatever is left
// and removes the folder.
class ClientRun {
public:
    ClientRun();
    ~ClientRun();
    ClientRun(const ClientRun&) = delete;
    ClientRun& operator=(const ClientRun&) = delete;

    // Starts the client with the arguments; its pid, or -1. The program defaults to the built
    // client; dataFolder, when given, replaces XDG_DATA_HOME (a second data folder).
    pid_t start(const std::vector<std::string>& arguments, const std::string& program = std::string(),
                const std::string& dataFolder = std::string());

    // Later starts show their windows on this X display (":N") instead of offscreen.
    void setDisplay(const std::string& display) { mDisplay = display; }

    // Waits up to timeoutMs for the process to end; its exit code, 128 + signal, or -1.
    static int waitForExit(pid_t pid, int timeoutMs);
    // Waits until a client log of the data folder holds the text.
    bool waitForLog(const std::string& text, int timeoutMs, const std::string& dataFolder = std::string()) const;
    std::string clientLogs(const std::string& dataFolder = std::string()) const;

    const std::string& root() const { return mRoot; }
    std::string configFolder() const { return mRoot + "/config"; }
    std::string dataFolder() const { return mRoot + "/data"; }
    std::string runtimeFolder() const { return mRoot + "/run"; }
    std::string settingsFile() const { return configFolder() + "/Quorvel Inc./Velmorant.conf"; }

    static std::string clientProgram();
    // Direct children of a process, by /proc.
    static std::vector<pid_t> childrenOf(pid_t pid);
    // False once the process is gone (a zombie counts as gone).
    static bool isAlive(pid_t pid);
    static bool waitUntilGone(pid_t pid, int timeoutMs);
    // The targets of a process's open descriptors.
    static std::vector<std::string> openFiles(pid_t pid);

private:
    std::string mRoot;
    std::string mDisplay;
    std::vector<pid_t> mStarted;
};

} // namespace test_support
