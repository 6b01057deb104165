#include "server/transfer/transferreceiver.h"

#include "server/serverstate.h"
#include "server/transfer/datachannel.h"

#include "arch/JsonReader.h"
#include "arch/Logger.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxConnections = 256;
// Senders that have not logged in never hold more slots than this, so running transfers and new
// senders always find room.
constexpr size_t kMaxPendingConnections = 64;
// Handshake and login together, from the moment of accepting, however the bytes trickle in.
constexpr auto kLoginDeadline = std::chrono::seconds(30);
// No single read of the handshake waits longer than the whole of it may take.
constexpr int kLoginTimeoutMs = 30000;
constexpr auto kWatchInterval = std::chrono::milliseconds(250);
// Logged-in connections of one user (its links' included) and of one link; the machine owner's
// are not bounded. Far below kMaxConnections, so that other senders find room.
constexpr size_t kConnectionsPerUser = 32;
constexpr size_t kConnectionsPerLink = 8;
// A logged-in sender that has sent nothing for this long gives up its slot when a newcomer finds
// none. Only then: a transfer suspended at its sender is quiet too.
constexpr auto kQuietLoggedIn = std::chrono::seconds(30);

} // namespace

TransferReceiver::TransferReceiver(ReceiveContext context) : mContext(std::move(context))
{
    mContext.claimDataSlots = [this](const Session::State& state, std::vector<std::shared_ptr<LoginSlots::Slot>>* slots) {
        return claimDataSlots(state, slots);
    };
}

bool TransferReceiver::claimDataSlots(const Session::State& state, std::vector<std::shared_ptr<LoginSlots::Slot>>* slots)
{
    const std::string& user = state.user->name;
    if (state.token.empty() && user == mContext.server->localUser().name)
        return true;
    // A link's connections count against its owner as well, so one user's links cannot fill the port.
    std::shared_ptr<LoginSlots::Slot> own = mDataSlots.claim("user:" + user, kConnectionsPerUser);
    if (!own)
        return false;
    slots->push_back(std::move(own));
    if (state.token.empty())
        return true;
    std::shared_ptr<LoginSlots::Slot> link = mDataSlots.claim("link:" + state.token, kConnectionsPerLink);
    if (!link) {
        slots->clear();
        return false;
    }
    slots->push_back(std::move(link));
    return true;
}

TransferReceiver::~TransferReceiver()
{
    stop();
}

bool TransferReceiver::start(const zx::NetAddress& local, ApiSecurityContextRef tls, std::string* error)
{
    mTls = std::move(tls);
    mListener = Socket::createTcp();
    const int on = 1;
    if (!mListener.isValid() || ::setsockopt(mListener.handle(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || ::bind(mListener.handle(), local.sockAddr(), static_cast<socklen_t>(local.length())) != 0
        || ::listen(mListener.handle(), SOMAXCONN) != 0) {
        *error = "Cannot listen for transfers on " + local.text() + ": " + std::strerror(errno);
        return false;
    }
    zx::NetAddress bound;
    mListener.localAddress(&bound);
    mPort = bound.port();
    auto onAccepted = [this](Socket socket) {
        reap();
        serve(std::move(socket));
    };
    if (!mAcceptLoop.start(mListener, "transfers", onAccepted, error))
        return false;
    mWatch.start(kWatchInterval, [this] { endOverdueLogins(); });
    LOG_INFO("Receiving transfers on %s", bound.text().c_str());
    return true;
}

void TransferReceiver::serve(Socket socket)
{
    std::lock_guard<std::mutex> lock(mMutex);
    zx::NetAddress peer;
    socket.peerAddress(&peer);
    if (mStopping || !makeRoomForNewcomer()) {
        if (mContext.server->peerWarnings().allow(peer.hostText()))
            LOG_WARNING("Refused a data connection: %s", mStopping ? "stopping" : "too many connections");
        return;
    }
    zx::NetAddress local;
    socket.localAddress(&local);
    socket.setNoDelay(true);
    socket.setKeepAlive(30);
    socket.setReceiveTimeout(kLoginTimeoutMs);
    // TLS everywhere except on 127.0.0.1, as the sender decides it.
    ApiSecurityContextRef tls = local.isLoopback() ? nullptr : mTls;
    auto connection = std::make_shared<Connection>();
    connection->channel = std::make_shared<DataChannel>();
    connection->accepted = std::chrono::steady_clock::now();
    if (const uint32_t bytes = mContext.server->options().dataBufferBytes)
        connection->channel->setRequestedBuffer(static_cast<int>(bytes));
    connection->channel->hold(std::move(socket));
    Connection* raw = connection.get();
    connection->thread = std::thread([this, raw, tls = std::move(tls), host = peer.hostText()]() mutable {
        std::string error;
        if (raw->channel->accept(std::move(tls), &error)) {
            dispatch(*raw, host);
        } else {
            if (mContext.server->peerWarnings().allow(host))
                LOG_WARNING("Data connection from %s refused: %s", host.c_str(), error.c_str());
            raw->channel->close();
        }
        raw->done = true;
    });
    mConnections.push_back(std::move(connection));
}

void TransferReceiver::dispatch(Connection& connection, const std::string& host)
{
    DataChannel& channel = *connection.channel;
    JsonReader first;
    std::string error;
    std::string type;
    if (!channel.receiveMessage(first, &error) || !first.root()->get("type", type)) {
        channel.close();
        return;
    }
    if (type != "dial") {
        runReceiveSession(channel, mContext, first.root());
        channel.close();
        return;
    }
    // A receiver dialling back; a dial nobody asked for gets no answer at all.
    std::string dialId;
    first.root()->get("dialId", dialId);
    if (mContext.deliverDial && mContext.deliverDial(dialId, connection.channel))
        return;
    if (mContext.server->peerWarnings().allow(host))
        LOG_WARNING("Refused a data connection from %s: it answers no dial this server asked for.", host.c_str());
    channel.close();
}

bool TransferReceiver::makeRoomForNewcomer()
{
    // The list is in order of arrival: the first connection without a login is the oldest one.
    Connection* oldestPending = nullptr;
    size_t open = 0;
    size_t pending = 0;
    for (const auto& connection : mConnections) {
        if (connection->done || connection->channel->ending())
            continue;
        ++open;
        if (!connection->channel->loggedIn()) {
            ++pending;
            if (!oldestPending)
                oldestPending = connection.get();
        }
    }
    if (pending < kMaxPendingConnections && open < kMaxConnections)
        return true;
    // Rather than locking senders out, the stranger that has had longest to log in makes room.
    if (oldestPending && oldestPending->channel->shutdownIfNotLoggedIn())
        return true;
    return open >= kMaxConnections && endQuietestLoggedIn();
}

bool TransferReceiver::endQuietestLoggedIn()
{
    Connection* quietest = nullptr;
    std::chrono::milliseconds longest = kQuietLoggedIn;
    for (const auto& connection : mConnections) {
        if (connection->done || connection->channel->ending() || !connection->channel->loggedIn())
            continue;
        const std::chrono::milliseconds quiet = connection->channel->quietFor();
        if (quiet >= longest) {
            longest = quiet;
            quietest = connection.get();
        }
    }
    if (!quietest)
        return false;
    LOG_INFO("Ending a data connection that sent nothing for %lld s to make room for a new one.",
             static_cast<long long>(longest.count() / 1000));
    quietest->channel->shutdown();
    return true;
}

void TransferReceiver::endOverdueLogins()
{
    reap();
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& connection : mConnections) {
        if (!connection->done && !connection->channel->ending() && now - connection->accepted > kLoginDeadline)
            connection->channel->shutdownIfNotLoggedIn();
    }
}

void TransferReceiver::reap()
{
    std::list<std::shared_ptr<Connection>> finished;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto it = mConnections.begin(); it != mConnections.end();) {
            if ((*it)->done) {
                finished.push_back(std::move(*it));
                it = mConnections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& connection : finished)
        connection->thread.join();
}

void TransferReceiver::stop()
{
    mWatch.stop();
    mAcceptLoop.stop();
    std::list<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
        connections.swap(mConnections);
    }
    for (const auto& connection : connections)
        connection->channel->shutdown();
    for (const auto& connection : connections)
        connection->thread.join();
    mListener.close();
}
