#include "server/clientconnection.h"

#include "server/commanddispatcher.h"
#include "server/serverstate.h"
#include "server/session.h"

#include "apiclient/APIResponse.h"
#include "apisocket/ReceiveBudget.h"
#include "arch/Logger.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace {

// A TLS handshake that has not finished by then is given up (the server's login deadline
// bounds handshake and login together as well).
constexpr int kHandshakeTimeoutMs = 30000;
constexpr int kKeepAliveSeconds = 60;
// A peer that takes no bytes for this long is gone; its writes fail instead of blocking for ever.
constexpr time_t kSendTimeoutSeconds = 20;
// A logged-in user's request: room for a manifest of a few hundred thousand paths.
constexpr size_t kLoggedInMessageLimit = size_t(64) << 20;
// A request that stops arriving midway gives its memory back after this long.
constexpr int kStalledRequestMs = 30000;

} // namespace

ClientConnection::ClientConnection(uint64_t id, Socket socket, bool inherited, ApiSecurityContextRef tlsContext,
                                   CommandDispatcher& dispatcher, ServerState& server)
    : mId(id)
    , mHandle(socket.handle())
    , mPendingSocket(std::move(socket))
    , mInherited(inherited)
    , mStarted(std::chrono::steady_clock::now())
    , mTlsContext(std::move(tlsContext))
    , mDispatcher(dispatcher)
    , mServer(server)
{
    zx::NetAddress peer;
    mPendingSocket.peerAddress(&peer);
    mSession = std::make_shared<Session>(mId, peer.text(), peer.isUsable() ? peer.hostText() : std::string(), mInherited);
    if (mInherited)
        mSession->logIn(mServer.localUser());
}

ClientConnection::~ClientConnection()
{
    if (mThread.joinable())
        mThread.join();
}

void ClientConnection::start()
{
    mThread = std::thread(&ClientConnection::run, this);
}

void ClientConnection::shutdown()
{
    // By descriptor, so that it also breaks a handshake in progress; the lock keeps the number
    // from being reused by another connection in the meantime.
    std::lock_guard<std::mutex> lock(mCloseMutex);
    mShutDownRequested = true;
    if (!mClosed)
        ::shutdown(mHandle, SHUT_RDWR);
}

bool ClientConnection::loggedIn() const
{
    return mSession->loggedIn();
}

void ClientConnection::run()
{
    if (establish())
        serve();
    {
        std::lock_guard<std::mutex> lock(mCloseMutex);
        mSocket.close();
        mPendingSocket.close();
        mClosed = true;
    }
    mSession->endConnection();
    mServer.asyncRequests().dropOwner(mId);
    mFinished = true;
}

bool ClientConnection::establish()
{
    if (!mInherited)
        mPendingSocket.setKeepAlive(kKeepAliveSeconds);
    mPendingSocket.setNoDelay(true);
    mPendingSocket.setReceiveTimeout(kHandshakeTimeoutMs);
    std::string error;
    if (!mSocket.acceptConnection(std::move(mPendingSocket), mTlsContext, &error)) {
        if (mServer.peerWarnings().allow(mSession->clientAddress()))
            LOG_WARNING("Connection from %s refused: %s", mSession->clientAddress().c_str(), error.c_str());
        return false;
    }
    std::string binding;
    if (mSocket.channelBinding(&binding))
        mSession->setChannelBinding(std::move(binding));
    // Clients may stay idle for as long as they like once connected.
    const timeval noTimeout {};
    ::setsockopt(mHandle, SOL_SOCKET, SO_RCVTIMEO, &noTimeout, sizeof noTimeout);
    const timeval sendTimeout {kSendTimeoutSeconds, 0};
    ::setsockopt(mHandle, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    LOG_VERBOSE("Connection %llu from %s (%s)", static_cast<unsigned long long>(mId), mSession->clientAddress().c_str(),
                mSocket.isTls() ? "TLS" : "plain");
    return true;
}

void ClientConnection::serve()
{
    for (;;) {
        applyReceiveLimits();
        std::string request;
        const int received = mSocket.receiveMessage(&request);
        if (received == ApiSocket::Result::SwitchedToWebSocket || received == ApiSocket::Result::PingAnswered)
            continue;
        if (received == ApiSocket::Result::TooLong) {
            if (mServer.peerWarnings().allow(mSession->clientAddress()))
                LOG_WARNING("Closing connection from %s: its request would take more memory than requests may",
                            mSession->clientAddress().c_str());
            return;
        }
        if (received == ApiSocket::Result::ProtocolError || received == ApiSocket::Result::Empty) {
            if (mServer.peerWarnings().allow(mSession->clientAddress()))
                LOG_WARNING("Closing connection from %s: bad frame", mSession->clientAddress().c_str());
            return;
        }
        if (received != ApiSocket::Result::Done)
            return;
        {
            std::lock_guard<std::mutex> lock(mWriteMutex);
            mBusy = true;
            mLastSend = std::chrono::steady_clock::now();
        }
        const CommandDispatcher::Reply reply = mDispatcher.dispatch(request, mSession);
        if (!sendReply(reply.text, reply.compress))
            return;
        if (reply.endsServer)
            mServer.requestStop();
    }
}

void ClientConnection::applyReceiveLimits()
{
    const Session::State state = mSession->state();
    // The launching client's own connections, and the machine owner's logins, may send what the
    // protocol allows. Anyone else shares a budget, so that stalled requests cannot exhaust memory.
    const bool owner = mInherited || (state.user && state.token.empty() && state.user->name == mServer.localUser().name);
    mReceiveShare = owner ? nullptr : mServer.receiveShare(*mSession);
    mSocket.setReceiveBudget(mReceiveShare.get());
    mSocket.setStallTimeout(owner ? 0 : kStalledRequestMs);
    if (owner)
        mSocket.setMessageLimit(ApiSocket::kDefaultMessageLimit);
    else
        mSocket.setMessageLimit(state.user ? kLoggedInMessageLimit : ApiSocket::kPreLoginMessageLimit);
}

bool ClientConnection::sendReply(const std::string& text, bool compress)
{
    std::lock_guard<std::mutex> lock(mWriteMutex);
    mBusy = false;
    return mSocket.sendMessage(text, compress, ApiSocket::MessageType::Text) == ApiSocket::Result::Done;
}

void ClientConnection::sendHeartbeatIfDue(std::chrono::steady_clock::time_point now)
{
    // A response being written right now is all the sign of life the client needs; waiting for
    // it would hold up the heartbeats of every other connection.
    std::unique_lock<std::mutex> lock(mWriteMutex, std::try_to_lock);
    if (!lock.owns_lock() || !mBusy || now - mLastSend < kHeartbeatInterval)
        return;
    // The ticker serves every connection: it writes only where the bytes fit at once, so a peer
    // that stopped reading cannot hold it up (the connection's send time-out ends that peer).
    pollfd writable {mHandle, POLLOUT, 0};
    if (::poll(&writable, 1, 0) != 1 || !(writable.revents & POLLOUT))
        return;
    mLastSend = now;
    if (mSocket.sendMessage(zx::velmorant::heartbeatMessage, false, ApiSocket::MessageType::Text) != ApiSocket::Result::Done)
        mSocket.shutdownConnection();
}
