/*
 * Uses a file lock to decide whether this process is the first instance, and otherwise connects to
 * the one that is. claim() picks a private folder and alternates between the lock and the socket
 * there until one succeeds or time runs out. send() needs the connection that claim() leaves with
 * Role::Other; with Role::First the open lock descriptor is the claim itself and is held until
 * destruction.
 */
#include "core/common/instancelock.h"

#include "arch/Logger.h"
#include "arch/TextUtil.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// lstat() does not follow a symbolic link, so a link at the path fails the directory test. The
// mask 077 rejects any right for group or others: 0700 passes, 0750 does not.
bool isPrivateFolder(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool peerIsThisUser(int fd)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

void setTimeouts(int fd, int seconds)
{
    timeval limit{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool writeAll(int fd, const std::string& data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE would end the
        // process.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

bool readReply(int fd)
{
    std::string reply;
    char c;
    while (reply.size() < 16) {
        const ssize_t n = ::recv(fd, &c, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (c == '\n')
            return reply == "OK";
        reply += c;
    }
    return false;
}

} // namespace

InstanceLock::~InstanceLock()
{
    if (mConnection >= 0)
        ::close(mConnection);
    if (mLockFd >= 0)
        ::close(mLockFd);
}

std::string InstanceLock::privateFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (runtime && runtime[0] == '/' && isPrivateFolder(runtime))
        folder = std::string(runtime) + "/velmorant";
    else
        folder = "/tmp/velmorant-" + std::to_string(::getuid());
    // A folder left by an earlier run is fine here; the check below judges it like a new one.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        LOG_ERROR("Cannot create the run-time folder %s: %s", folder.c_str(), errnoText().c_str());
        return {};
    }
    if (!isPrivateFolder(folder)) {
        LOG_ERROR("The run-time folder %s is not private to this user; a second start will not find this one.",
                  folder.c_str());
        return {};
    }
    return folder;
}

std::string InstanceLock::socketPath(const std::string& folder)
{
    return folder + "/instance";
}

int connectToInstance(const std::string& socketPath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero must fit too, so a path exactly as long as sun_path is refused.
    if (socketPath.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || !peerIsThisUser(fd)) {
        ::close(fd);
        return -1;
    }
    setTimeouts(fd, 5);
    return fd;
}

InstanceLock::Role InstanceLock::claim(int waitMs)
{
    mFolder = privateFolder();
    if (mFolder.empty())
        return Role::Alone;
    const std::string lockPath = mFolder + "/instance.lock";
    // An flock() lock lasts while any copy of the descriptor is open. O_CLOEXEC keeps it out of
    // started programs, which could otherwise hold the lock after this process ends.
    mLockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (mLockFd < 0) {
        LOG_ERROR("Cannot open %s: %s", lockPath.c_str(), errnoText().c_str());
        return Role::Alone;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // Tried again each round, so this process becomes First if the holder exits during the
        // wait. The kernel frees a dead holder's lock, so a leftover file does not matter.
        if (::flock(mLockFd, LOCK_EX | LOCK_NB) == 0)
            return Role::First;
        mConnection = connectToInstance(socketPath(mFolder));
        if (mConnection >= 0) {
            ::close(mLockFd);
            mLockFd = -1;
            return Role::Other;
        }
        // The holder may still be starting up and not listen yet.
        if (Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    LOG_ERROR("Another instance holds %s but does not answer; running without single-instance handling.",
              lockPath.c_str());
    ::close(mLockFd);
    mLockFd = -1;
    return Role::Alone;
}

std::string encodeInstanceMessage(const std::string& message, const std::string& payload)
{
    // The length lets the payload hold any bytes, newlines included: "abc" becomes "URL 3\nabc".
    // Other messages ignore the payload.
    if (message == "URL")
        return "URL " + std::to_string(payload.size()) + "\n" + payload;
    return message + "\n";
}

bool InstanceLock::send(const std::string& message, const std::string& payload)
{
    if (mConnection < 0)
        return false;
    return writeAll(mConnection, encodeInstanceMessage(message, payload)) && readReply(mConnection);
}
