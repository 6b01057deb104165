/*
 * Listens for API connections, keeps a ClientConnection for each in a list, and holds that list to
 * limits of size and login time. The accept thread adds connections; the ticker thread collects
 * finished ones, ends overdue logins and sends heartbeats; mConnectionsMutex guards the list
 * between them. start() prepares TLS and the listener before it launches any thread, and stop()
 * ends the threads that work on the list before it takes the list apart.
 */
#include "server/apiserver.h"

#include "server/clientconnection.h"
#include "server/serverstate.h"

#include "arch/Logger.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kWorkerThreads = 4;
// With at most 256 connections still logging in, 744 slots remain that only logged-in ones can
// fill.
constexpr size_t kMaxConnections = 1000;
// Connections that have not logged in yet never hold more slots than this, so logged-in users
// and the client's own connection always find room.
constexpr size_t kMaxPendingConnections = 256;
// Handshake and login together, from the moment of accepting.
constexpr std::chrono::seconds kLoginDeadline {30};
// Short against the 5 second heartbeat interval and the 30 second login deadline, since both are
// only noticed on a tick.
constexpr std::chrono::milliseconds kTickInterval {250};

// Looks at the local end of the connection; an address that cannot be read gives false, which
// leads to TLS.
bool isLoopbackOnly(const Socket& socket)
{
    zx::NetAddress local;
    return socket.localAddress(&local) && local.isLoopback();
}

} // namespace

ApiServer::ApiServer(ServerState& state, const CommandRegistry& registry)
    : mState(state), mWorkers(kWorkerThreads), mDispatcher(registry, state, mWorkers)
{
}

ApiServer::~ApiServer()
{
    stop();
}

// Fails when TLS, the listener or the accept loop fails. A discovery failure is only logged, since
// a client that knows the address can connect without it.
bool ApiServer::start(std::string* error)
{
    if (!makeTlsContext(error) || !openListener(error))
        return false;
    mState.setApiControlPort(mPort);
    const ServerOptions& options = mState.options();
    if (options.preEstablishedConnection >= 0)
        addConnection(Socket(options.preEstablishedConnection), true);
    if (!mAcceptLoop.start(mListener, "connections", [this](Socket socket) { addConnection(std::move(socket), false); },
                           error))
        return false;
    mTicker.start(kTickInterval, [this] { tick(); });

    zx::NetAddress local;
    mListener.localAddress(&local);
    std::string discoveryError;
    const uint32_t discoveryAddress = options.discoveryAnyAddress ? INADDR_ANY : local.ipv4();
    if (!mDiscovery.start(discoveryAddress, mPort, &discoveryError, options.discoveryReplyFault))
        LOG_WARNING("No discovery replies: %s", discoveryError.c_str());
    LOG_INFO("Serving the API on %s", local.text().c_str());
    return true;
}

bool ApiServer::makeTlsContext(std::string* error)
{
    mTlsContext = createServerSecurityContext(mState.identity().certificatePem(), mState.identity().keyPem(), error);
    return mTlsContext != nullptr;
}

bool ApiServer::openListener(std::string* error)
{
    const ServerOptions& options = mState.options();
    if (options.preEstablishedListener >= 0) {
        mListener = Socket(options.preEstablishedListener);
    } else {
        zx::NetAddress address;
        std::string resolveError;
        if (!mState.resolver().resolve(options.apiAddress, options.apiPort, &address, &resolveError)) {
            *error = "Cannot use the API address " + options.apiAddress + ": " + resolveError;
            return false;
        }
        mListener = Socket::createTcp();
        const int on = 1;
        if (!mListener.isValid() || ::setsockopt(mListener.handle(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
            || ::bind(mListener.handle(), address.sockAddr(), static_cast<socklen_t>(address.length())) != 0
            || ::listen(mListener.handle(), SOMAXCONN) != 0) {
            *error = "Cannot listen on " + address.text() + ": " + std::strerror(errno);
            return false;
        }
    }
    // Read back from the socket, because an inherited listener brings its own port and binding to
    // port 0 lets the system choose one.
    zx::NetAddress local;
    if (!mListener.localAddress(&local)) {
        *error = "The listening socket has no IPv4 address.";
        return false;
    }
    mPort = local.port();
    return true;
}

void ApiServer::addConnection(Socket socket, bool inherited)
{
    // mStopped is tested under the same lock in which stop() sets it and empties the list, so no
    // connection can slip in afterwards.
    std::lock_guard<std::mutex> lock(mConnectionsMutex);
    if (mStopped)
        return;
    if (!inherited && !makeRoomForNewcomer()) {
        zx::NetAddress peer;
        socket.peerAddress(&peer);
        if (mState.peerWarnings().allow(peer.hostText()))
            LOG_WARNING("Too many connections; one more from %s was refused.", peer.hostText().c_str());
        return;
    }
    // TLS everywhere except on the loopback address 127.0.0.1, as the client decides it.
    ApiSecurityContextRef tls = isLoopbackOnly(socket) ? nullptr : mTlsContext;
    auto connection = std::make_shared<ClientConnection>(mNextConnectionId++, std::move(socket), inherited,
                                                         std::move(tls), mDispatcher, mState);
    connection->start();
    mConnections.push_back(std::move(connection));
}

// The caller holds mConnectionsMutex. Connections already closing are not counted, as they are on
// their way out. With 256 pending, the oldest pending one is shut down and the newcomer admitted;
// with 1000 open and all logged in, there is nobody to displace and the result is false.
bool ApiServer::makeRoomForNewcomer()
{
    // The list is in order of arrival: the first connection without a login is the oldest one.
    ClientConnection* oldestPending = nullptr;
    size_t open = 0;
    size_t pending = 0;
    for (const auto& connection : mConnections) {
        if (connection->closing())
            continue;
        ++open;
        if (!connection->loggedIn()) {
            ++pending;
            if (!oldestPending)
                oldestPending = connection.get();
        }
    }
    if (pending < kMaxPendingConnections && open < kMaxConnections)
        return true;
    // Rather than locking newcomers out, a peer that has had longest to log in makes room.
    if (!oldestPending)
        return false;
    oldestPending->shutdown();
    return true;
}

std::shared_ptr<ClientConnection> ApiServer::takeFinished()
{
    std::lock_guard<std::mutex> lock(mConnectionsMutex);
    for (auto it = mConnections.begin(); it != mConnections.end(); ++it) {
        if ((*it)->finished()) {
            std::shared_ptr<ClientConnection> done = std::move(*it);
            mConnections.erase(it);
            return done;
        }
    }
    return nullptr;
}

void ApiServer::tick()
{
    // Finished connections are joined (by their destructor) outside the lock.
    while (std::shared_ptr<ClientConnection> done = takeFinished())
        done.reset();
    // The copied pointers keep the connections alive while they are used without the lock, so
    // writing heartbeats does not hold up addConnection().
    std::vector<std::shared_ptr<ClientConnection>> open;
    {
        std::lock_guard<std::mutex> lock(mConnectionsMutex);
        open.assign(mConnections.begin(), mConnections.end());
    }
    const auto now = std::chrono::steady_clock::now();
    for (const auto& connection : open) {
        if (!connection->closing() && now - connection->started() > kLoginDeadline && !connection->loggedIn())
            connection->shutdown();
        connection->sendHeartbeatIfDue(now);
    }
}

void ApiServer::dropConnections()
{
    std::lock_guard<std::mutex> lock(mConnectionsMutex);
    for (const auto& connection : mConnections)
        connection->shutdown();
}

// The order matters. The ticker and the accept loop end first, so neither touches the list any
// more. Every connection is shut down before clear() joins them one by one, so their threads wind
// down side by side. The workers stop after that, because a connection thread may be dispatching a
// command until it is joined.
void ApiServer::stop()
{
    mState.requestStop();
    mTicker.stop();
    mAcceptLoop.stop();
    mDiscovery.stop();
    std::list<std::shared_ptr<ClientConnection>> connections;
    {
        std::lock_guard<std::mutex> lock(mConnectionsMutex);
        mStopped = true;
        connections.swap(mConnections);
    }
    for (const auto& connection : connections)
        connection->shutdown();
    connections.clear();
    mWorkers.stop();
    mListener.close();
}
