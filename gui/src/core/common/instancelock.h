#pragma once

#include <string>
#include <vector>

// Decides which start of the client is the first instance. The first one holds a lock file in
// a folder private to the user for its whole run and listens on a local socket beside it; a
// later start finds the lock taken, connects to that socket and hands over its messages. Two
// starts at the same moment cannot both win the lock.
class InstanceLock {
public:
    enum class Role {
        First, // this process holds the lock and is to listen
        Other, // another instance listens; the connection to it is open
        Alone, // no private folder, or the other instance never answered: run without the channel
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // $XDG_RUNTIME_DIR/velmorant, or /tmp/velmorant-<uid> where XDG_RUNTIME_DIR is unset. The
    // folder is made 0700 when missing and used only when it is a real folder of this user that
    // nobody else may enter; otherwise empty (logged).
    static std::string privateFolder();
    static std::string socketPath(const std::string& folder);

    // Takes the lock, or connects to the instance that holds it, trying for up to waitMs while
    // the holder is still starting.
    Role claim(int waitMs = 5000);

    const std::string& folder() const { return mFolder; }

    // Other: sends one message ("SHOW", "CLOSE" or "URL" with its text) and waits for the
    // first instance's reply. False when the connection failed.
    bool send(const std::string& message, const std::string& payload = std::string());

private:
    std::string mFolder;
    int mLockFd = -1;
    int mConnection = -1;
};

// Connects to the instance listening at the socket path when it runs as this user; the
// descriptor, or -1.
int connectToInstance(const std::string& socketPath);

// One message as it travels: "SHOW\n", "CLOSE\n" or "URL <length>\n" followed by the bytes.
std::string encodeInstanceMessage(const std::string& message, const std::string& payload);
