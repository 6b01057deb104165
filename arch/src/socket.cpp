#include "arch/Socket.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

int socketErrorCode(int error)
{
    switch (error) {
    case EINTR: return SocketError::Interrupted;
    case EBADF: return SocketError::BadHandle;
    case EACCES: return SocketError::AccessDenied;
#if EAGAIN != EWOULDBLOCK
    case EAGAIN:
#endif
    case EWOULDBLOCK: return SocketError::WouldBlock;
    case EINPROGRESS: return SocketError::InProgress;
    case EALREADY: return SocketError::AlreadyInProgress;
    case EADDRINUSE: return SocketError::AddressInUse;
    case EADDRNOTAVAIL: return SocketError::AddressNotAvailable;
    case ENETDOWN: return SocketError::NetworkDown;
    case ENETUNREACH: return SocketError::NetworkUnreachable;
    case ENETRESET: return SocketError::NetworkReset;
    case ECONNABORTED: return SocketError::ConnectionAborted;
    case ECONNRESET: return SocketError::ConnectionReset;
    case ENOBUFS: return SocketError::NoBufferSpace;
    case EISCONN: return SocketError::AlreadyConnected;
    case ENOTCONN: return SocketError::NotConnected;
    case ETIMEDOUT: return SocketError::TimedOut;
    case ECONNREFUSED: return SocketError::ConnectionRefused;
    case EHOSTDOWN: return SocketError::HostDown;
    case EHOSTUNREACH: return SocketError::HostUnreachable;
    case EFAULT:
    case EINVAL:
    case ENOTSOCK: return SocketError::InvalidArgument;
    default: return SocketError::Other;
    }
}

Socket::~Socket()
{
    close();
}

Socket::Socket(Socket&& other) noexcept : mHandle(other.mHandle), mNonBlocking(other.mNonBlocking)
{
    other.mHandle = -1;
    other.mNonBlocking = false;
}

Socket& Socket::operator=(Socket&& other) noexcept
{
    if (this == &other)
        return *this;
    close();
    mHandle = other.mHandle;
    mNonBlocking = other.mNonBlocking;
    other.mHandle = -1;
    other.mNonBlocking = false;
    return *this;
}

Socket Socket::createTcp()
{
    return Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

bool Socket::setNonBlocking(bool on)
{
    int flags = ::fcntl(mHandle, F_GETFL);
    if (flags == -1)
        return false;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (::fcntl(mHandle, F_SETFL, flags) == -1)
        return false;
    mNonBlocking = on;
    return true;
}

bool Socket::setNoDelay(bool on) const
{
    int value = on ? 1 : 0;
    return ::setsockopt(mHandle, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0;
}

bool Socket::setKeepAlive(int seconds) const
{
    int on = 1;
    int idle = seconds;
    int interval = 1;
    int probes = 10;
    return ::setsockopt(mHandle, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0
        && ::setsockopt(mHandle, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0
        && ::setsockopt(mHandle, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0
        && ::setsockopt(mHandle, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0;
}

bool Socket::setReceiveTimeout(int milliseconds) const
{
    timeval value {};
    value.tv_sec = milliseconds / 1000;
    value.tv_usec = (milliseconds % 1000) * 1000;
    return ::setsockopt(mHandle, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) == 0;
}

bool Socket::receiveTimeout(int* milliseconds) const
{
    timeval value {};
    socklen_t length = sizeof value;
    if (::getsockopt(mHandle, SOL_SOCKET, SO_RCVTIMEO, &value, &length) != 0)
        return false;
    if (milliseconds)
        *milliseconds = static_cast<int>(value.tv_sec * 1000 + value.tv_usec / 1000);
    return true;
}

bool Socket::localAddress(zx::NetAddress* out) const
{
    sockaddr_storage storage {};
    socklen_t length = sizeof storage;
    if (::getsockname(mHandle, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return false;
    if (out)
        *out = zx::NetAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&storage), length);
    return true;
}

bool Socket::peerAddress(zx::NetAddress* out) const
{
    sockaddr_storage storage {};
    socklen_t length = sizeof storage;
    if (::getpeername(mHandle, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return false;
    if (out)
        *out = zx::NetAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&storage), length);
    return true;
}

void Socket::close()
{
    if (mHandle != -1)
        ::close(mHandle);
    mHandle = -1;
    mNonBlocking = false;
}

int Socket::release()
{
    int handle = mHandle;
    mHandle = -1;
    mNonBlocking = false;
    return handle;
}

SocketWakeup::SocketWakeup()
    : mHandle(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

SocketWakeup::~SocketWakeup()
{
    if (mHandle != -1)
        ::close(mHandle);
}

void SocketWakeup::wake()
{
    // The counter is never read, so it stays readable; a full counter is signalled already.
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(mHandle, &one, sizeof one);
}

namespace {

// One poll of a socket and, when wakeHandle is not -1, of a wake-up beside it.
int pollWith(int handle, int flags, int wakeHandle, int timeoutMilliseconds)
{
    pollfd entries[2] {};
    pollfd& entry = entries[0];
    entry.fd = handle;
    if (flags & PollResult::WaitRead)
        entry.events |= POLLIN;
    if (flags & PollResult::WaitWrite)
        entry.events |= POLLOUT;
    entries[1].fd = wakeHandle;
    entries[1].events = POLLIN;

    int rc = ::poll(entries, wakeHandle == -1 ? 1 : 2, timeoutMilliseconds);
    if (rc < 0)
        return socketErrorCode(errno) == SocketError::Interrupted ? PollResult::Interrupted
                                                                  : PollResult::TimedOut;
    if (wakeHandle != -1 && entries[1].revents != 0)
        return PollResult::Woken;
    if (rc < 1 || entry.revents == 0)
        return PollResult::TimedOut;

    int result = 0;
    if (entry.revents & POLLIN)
        result |= PollResult::Readable;
    // Linux reports a failed socket (a refused connect above all) as writable too; a socket with
    // a pending error is not writable in any useful sense.
    if ((entry.revents & POLLOUT) && !(entry.revents & POLLERR))
        result |= PollResult::Writable;
    return result ? result : PollResult::Other;
}

} // namespace

int pollSocket(const Socket& socket, int flags, int timeoutMilliseconds)
{
    return pollWith(socket.handle(), flags, -1, timeoutMilliseconds);
}

int pollSocket(int handle, int flags, int timeoutMilliseconds)
{
    return pollWith(handle, flags, -1, timeoutMilliseconds);
}

int pollSocketOrWake(const Socket& socket, int flags, const SocketWakeup& wakeup, int timeoutMilliseconds)
{
    return pollWith(socket.handle(), flags, wakeup.handle(), timeoutMilliseconds);
}

int socketPendingError(const Socket& socket)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket.handle(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

long sendNoSignal(int handle, const void* data, size_t length)
{
    return ::send(handle, data, length, MSG_NOSIGNAL);
}
