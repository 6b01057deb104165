#pragma once

#include "arch/NetAddress.h"

// Portable socket error codes (result of socketErrorCode).
struct SocketError {
    enum : int {
        Interrupted = 1,
        BadHandle = 2,
        AccessDenied = 3,
        WouldBlock = 4,
        InProgress = 5,
        AlreadyInProgress = 6,
        AddressInUse = 7,
        AddressNotAvailable = 8,
        NetworkDown = 9,
        NetworkUnreachable = 10,
        NetworkReset = 11,
        ConnectionAborted = 12,
        ConnectionReset = 13,
        NoBufferSpace = 14,
        AlreadyConnected = 15,
        NotConnected = 16,
        TimedOut = 17,
        ConnectionRefused = 18,
        HostDown = 19,
        HostUnreachable = 20,
        InvalidArgument = 21,
        Other = 22,
    };
};

// Flags and results of pollSocket.
struct PollResult {
    enum : int {
        WaitRead = 1,
        WaitWrite = 2,

        Readable = 1,
        Writable = 2,
        ReadableWritable = 3,
        Other = 4,      // error, hang-up or invalid handle only
        TimedOut = 8,   // also any failure
        Interrupted = 12,
        Woken = 16,     // the wake-up of pollSocketOrWake was signalled
    };
};

// Maps an errno value to a SocketError code.
int socketErrorCode(int error);

// Owns one socket descriptor. Every socket made here is close-on-exec.
class Socket {
public:
    Socket() = default;
    explicit Socket(int handle) : mHandle(handle) {}
    ~Socket();

    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;

    // A new IPv4 TCP socket (close-on-exec); empty on failure with errno set.
    static Socket createTcp();

    int handle() const { return mHandle; }
    bool isValid() const { return mHandle != -1; }
    bool isNonBlocking() const { return mNonBlocking; }

    bool setNonBlocking(bool on);
    bool setNoDelay(bool on) const;
    // Keep-alive probes after `seconds` idle, then every second.
    bool setKeepAlive(int seconds) const;
    bool setReceiveTimeout(int milliseconds) const;
    bool receiveTimeout(int* milliseconds) const;

    bool localAddress(zx::NetAddress* out) const;
    bool peerAddress(zx::NetAddress* out) const;

    void close();
    // Gives up ownership of the descriptor without closing it.
    int release();

private:
    int mHandle = -1;
    bool mNonBlocking = false;
};

// A wake-up another thread can signal to end a wait in pollSocketOrWake. Once signalled it stays
// signalled: every later wait on it ends at once.
class SocketWakeup {
public:
    SocketWakeup();
    ~SocketWakeup();

    SocketWakeup(const SocketWakeup&) = delete;
    SocketWakeup& operator=(const SocketWakeup&) = delete;

    // Safe from any thread.
    void wake();
    int handle() const { return mHandle; }

private:
    int mHandle = -1;
};

// Waits for flags (PollResult::WaitRead | WaitWrite) and answers with one PollResult value.
int pollSocket(const Socket& socket, int flags, int timeoutMilliseconds);
int pollSocket(int handle, int flags, int timeoutMilliseconds);
// As pollSocket, but answers PollResult::Woken as soon as the wake-up is signalled.
int pollSocketOrWake(const Socket& socket, int flags, const SocketWakeup& wakeup, int timeoutMilliseconds);

// The pending error of a socket (SO_ERROR), 0 when there is none.
int socketPendingError(const Socket& socket);

// Sends on a socket without ever raising SIGPIPE; the same results as send().
long sendNoSignal(int handle, const void* data, size_t length);
