#include "apiclient/API.h"

#include "arch/Logger.h"
#include "arch/TextUtil.h"

#include <sys/socket.h>

#include <cerrno>

namespace zx::velmorant {

namespace {

constexpr int kConnectTimeoutMs = 10000;
constexpr int kReceiveTimeoutMs = 15000;
constexpr int kDefaultKeepAliveSeconds = 20;
constexpr int kMinimumServerApiVersion = 43;

void reportUninitializedSecurity()
{
    if (logMessage(LogLevel::Fatal, __FILE__, __LINE__, nullptr, "sInitialized", nullptr))
        breakIntoDebugger();
}

} // namespace

std::string socketErrorText()
{
    return errnoText();
}

API::API(const char* plainMagic, const char* compressedMagic)
    : mPlainMagic(plainMagic), mCompressedMagic(compressedMagic)
{
}

API::~API()
{
    mSocket.close();
}

SharedApi makeSharedApi()
{
    return std::make_shared<API>("VM", "VZ");
}

void API::connectWithDefaults(const std::string& host, zx::NetAddress::port_number port,
                              const std::string& trustedPem, CertificateCheck check)
{
    connect(host, port, kDefaultKeepAliveSeconds, trustedPem, check);
}

void API::connect(const std::string& host, zx::NetAddress::port_number port, int keepAliveSeconds,
                  const std::string& trustedPem, CertificateCheck check)
{
    disconnect();

    // Marked before the interrupt is checked, so that an interrupt either stops this connect
    // here or finds it resolving.
    mResolving = true;
    if (mInterrupted) {
        mResolving = false;
        throwIfInterrupted();
    }
    zx::NetAddress address;
    std::string resolveError;
    const bool resolved = resolveHost(host, port, &address, &resolveError, kResolveStream);
    mResolving = false;
    throwIfInterrupted();
    if (!resolved)
        throwApiError("Failed to resolve host name: " + resolveError);

    Socket socket = Socket::createTcp();
    if (!socket.isValid())
        throwApiError("Failed to create API connection socket: " + socketErrorText());
    socket.setNoDelay(true);
    if (!socket.setReceiveTimeout(kReceiveTimeoutMs) || !socket.setNonBlocking(true))
        throwApiError("Failed to initialize API connection socket: " + socketErrorText());

    int rc;
    if (address.isUsable()) {
        rc = ::connect(socket.handle(), address.sockAddr(), address.length());
    } else {
        errno = EINVAL;
        rc = -1;
    }
    if (rc != 0) {
        int code = socketErrorCode(errno);
        if (code != SocketError::WouldBlock && code != SocketError::InProgress)
            throwApiError("Failed to create API connection: " + socketErrorText());
    }

    int ready;
    do {
        ready = pollSocketOrWake(socket, PollResult::WaitWrite, mWakeup, kConnectTimeoutMs);
    } while (ready == PollResult::Interrupted);
    if (ready == PollResult::Woken)
        throwIfInterrupted();
    if (ready == PollResult::TimedOut)
        throwApiError("Failed to establish network connection: Timed out.");
    // Linux may report a refused connect as writable; the pending error tells the truth.
    if (ready != PollResult::Writable || socketPendingError(socket) != 0)
        throwApiError("Failed to establish network connection.");

    if (!socket.setNonBlocking(false))
        throwApiError("Failed to create API connection socket: " + socketErrorText());
    if (!socket.setKeepAlive(keepAliveSeconds))
        throwApiError("Failed to initialize API connection socket: " + socketErrorText());

    secureSocket(socket, trustedPem, false, check);
}

void API::secureSocket(Socket& socket, const std::string& trustedPem, bool lockCalls, CertificateCheck check)
{
    disconnect();
    if (!ApiSecurityContext::isInitialized())
        reportUninitializedSecurity();

    ApiSecurityContextRef context = createClientSecurityContext();
    if (!context)
        throwApiError("Failed to initialize security parameters.");
    if (check == CertificateCheck::Verify && !context->setTrustedCertificates(trustedPem))
        throwApiError("Failed to set trusted certs.");

    // An adopted socket without a receive time-out could hang the handshake for ever.
    int previousTimeout = -1;
    bool bounded = false;
    if (socket.receiveTimeout(&previousTimeout) && previousTimeout == 0) {
        bounded = true;
        bool applied = socket.setReceiveTimeout(ApiSocket::kHandshakeBoundMs);
        LOG_DEBUG("API handshake bounded at %u ms (adopted socket had no receive timeout)%s",
                  static_cast<unsigned>(ApiSocket::kHandshakeBoundMs), applied ? "" : " -- FAILED TO APPLY");
    }

    std::string error = "Failed to establish secure connection.";
    mSocket.close();
    zx::NetAddress peer;
    if (!socket.isValid() || !socket.peerAddress(&peer))
        throwApiError(error);
    mSocket.adopt(std::move(socket), peer);
    // An interrupt from now on shuts the adopted socket down, so the handshake cannot hang;
    // one that came before is caught here.
    throwIfInterrupted();
    // Replies stay small until a login; the shared connection of the embedded server starts logged in.
    mSocket.setMessageLimit(lockCalls ? ApiSocket::kDefaultMessageLimit : ApiSocket::kPreLoginMessageLimit);
    mLoginPending = false;
    if (!(peer.isLoopback() && !mTlsOnLoopback))
        mSocket.attachContext(context);

    bool established = mSocket.Establish(mPlainMagic, mCompressedMagic, check == CertificateCheck::Skip, &error);
    if (bounded)
        mSocket.socket().setReceiveTimeout(previousTimeout);
    if (!established) {
        throwIfInterrupted(); // the handshake failed because it was cut short
        throwApiError(error);
    }
    mLockCalls = lockCalls;
}

void API::disconnect()
{
    // With locked calls another thread may be inside a command: shutting the connection down
    // wakes it without touching TLS. Closing (and the TLS close notification) waits for the lock.
    if (mLockCalls)
        mSocket.shutdownConnection();
    MutexGuard guard(mCallLock);
    mSocket.close();
}

void API::interrupt()
{
    mInterrupted = true;
    mWakeup.wake();
    mSocket.shutdownConnection();
}

void API::throwIfInterrupted()
{
    if (mInterrupted)
        throwApiError("The connection was interrupted.");
}

bool API::connected()
{
    const Socket& socket = mSocket.socket();
    if (!socket.isValid())
        return false;
    // Bytes that were read ahead count as waiting on the connection, as they did in the socket.
    // The read-ahead belongs to the call in progress on a shared connection: it is looked at
    // only when no call holds the connection.
    if (hasBufferedInput())
        return true;
    for (;;) {
        int ready;
        do {
            ready = pollSocket(socket, PollResult::WaitRead | PollResult::WaitWrite, 0);
        } while (ready == PollResult::Interrupted);
        if (ready == PollResult::Other)
            return false;
        if (!(ready & PollResult::Readable))
            return true;
        char byte;
        // Never waits: a command thread on the same connection may have taken the bytes that
        // made it readable, and an open connection with nothing to read is alive.
        long rc = ::recv(socket.handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (rc == 1)
            return true;
        if (rc < 0 && socketErrorCode(errno) == SocketError::WouldBlock)
            return true;
        if (rc == 0 || socketErrorCode(errno) != SocketError::Interrupted)
            return false;
    }
}

bool API::hasBufferedInput()
{
    if (!mLockCalls)
        return mSocket.bufferedInput() > 0;
    std::unique_lock<Mutex> lock(mCallLock, std::try_to_lock);
    return lock.owns_lock() && mSocket.bufferedInput() > 0;
}

void API::throwApiError(const std::string& message)
{
    disconnect();
    throw APIError(message);
}

bool checkServerApiVersion(int apiVersion, std::string* message)
{
    if (apiVersion >= kMinimumServerApiVersion)
        return true;
    if (message) {
        std::string clientVersion = std::to_string(3) + "." + std::to_string(0) + "." + std::to_string(0);
        *message = "This server is too old for this client and will not be used. Brellow " + clientVersion
            + " requires a server with API version " + std::to_string(kMinimumServerApiVersion)
            + " or newer (Brellow 3.0.0 and above); this server reports API version "
            + std::to_string(apiVersion) + ". Upgrade the server, or use a client of the server's own version.";
    }
    return false;
}

} // namespace zx::velmorant
