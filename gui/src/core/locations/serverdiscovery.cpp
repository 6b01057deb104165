/*
 * Finds servers on a worker thread. requestDiscovery() wakes run(), which does one sweep(): it
 * starts from the seed endpoints, adds the senders of valid replies to a broadcast probe, asks
 * each endpoint for its server information and hands the map to the owner through mToOwner. mMutex
 * guards the stop and discover flags, while mStopEvent lets stop() interrupt a poll that the
 * condition variable cannot reach. Live requests are listed in gLive, so that stopAllAndWait() can
 * end them together.
 */
#include "core/locations/serverdiscovery.h"

#include "apiclient/API.h"
#include "arch/Logger.h"
#include "arch/NetAddress.h"
#include "core/locations/discoverydatagram.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr uint16_t kDefaultPort = 8886;
constexpr uint32_t kLoopback = 0x7F000001;
constexpr int kKeepAliveSeconds = 20;
// Larger than a reply, so that a longer datagram arrives whole and is seen to be too long.
constexpr size_t kReceiveBufferSize = 64;

// Guards gLive, which the constructor and the destructor change.
std::mutex gLiveLock;
std::set<ServerDiscoveryRequest*> gLive;
std::mutex gTargetsLock;
ServerDiscoveryRequest::Targets gDefaultTargets;

// Takes the address in host byte order, as the endpoints store it, hence the htonl.
std::string dottedText(uint32_t ipv4)
{
    in_addr address{};
    address.s_addr = htonl(ipv4);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// The address's name when that name resolves back to the same address, else the dotted text.
std::string hostFor(const zx::NetAddress& address)
{
    // A reverse name alone may be stale or lead elsewhere. Only one that resolves to the same IPv4
    // address is shown in place of the numbers.
    std::string name;
    zx::NetAddress back;
    if (!address.hostName(&name, nullptr) || !resolveHost(name, address.port(), &back, nullptr, kResolveDatagram)
        || back.ipv4() != address.ipv4())
        return dottedText(address.ipv4());
    return name;
}

ServerDiscoveryRequest::ServerInfo readServerInfo(qv::JsonNode& info)
{
    ServerDiscoveryRequest::ServerInfo server;
    // Optional: only the details show it.
    info.getOr("serverName", server.serverName, std::string(), std::string());
    // From here on a missing field throws, so a server with incomplete information is logged by
    // askServer() and left out of the results. The optional name must be read before this.
    info.enableExceptions();
    info.getRequired("hostName", server.hostName);
    info.getRequired("serverUid", server.serverUid);
    info.getRequired("serverPlatform", server.serverPlatform);
    info.getRequired("apiVersion", server.apiVersion);
    info.getRequired("version", server.version);
    info.getRequired("revision", server.revision);
    return server;
}

void logFoundServer(const ServerDiscoveryRequest::ServerInfo& server)
{
    LOG_INFO("Found server:\n"
             "  address: %s\n  host: %s\n  port: %u\n  host name: %s\n  uid: %s\n"
             "  platform: %s\n  API version: %u\n  version: %s\n  revision: %u",
             server.address.c_str(), server.host.c_str(), unsigned(server.port), server.hostName.c_str(),
             server.serverUid.c_str(), server.serverPlatform.c_str(), server.apiVersion, server.version.c_str(),
             server.revision);
}

} // namespace

ServerDiscoveryRequest::Targets ServerDiscoveryRequest::Targets::network()
{
    Targets targets;
    targets.port = kDefaultPort;
    targets.broadcastAddress = INADDR_BROADCAST;
    targets.seeds = {Endpoint{kLoopback, kDefaultPort}};
    return targets;
}

void ServerDiscoveryRequest::setDefaultTargets(const Targets& targets)
{
    // A request copies the targets when it is constructed, so a change here reaches later requests
    // only.
    std::lock_guard<std::mutex> guard(gTargetsLock);
    gDefaultTargets = targets;
}

ServerDiscoveryRequest::Targets ServerDiscoveryRequest::defaultTargets()
{
    std::lock_guard<std::mutex> guard(gTargetsLock);
    return gDefaultTargets;
}

ServerDiscoveryRequest::ServerDiscoveryRequest()
    : ServerDiscoveryRequest(defaultTargets())
{
}

// If eventfd fails, mStopEvent is -1 and listen() polls the socket alone; a stop is then noticed
// when the current listening time is over.
ServerDiscoveryRequest::ServerDiscoveryRequest(Targets targets)
    : mTargets(std::move(targets))
    , mStopEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // The end is handed over like the results, after them: the object goes once they are told.
    mToOwner.postAtEnd(this, mEnd, [this] { deleteLater(); });
    std::lock_guard<std::mutex> guard(gLiveLock);
    gLive.insert(this);
}

ServerDiscoveryRequest::~ServerDiscoveryRequest()
{
    // The thread must have ended before the rest is torn down, since it uses the mutex, the
    // targets and the event descriptor. The descriptor is therefore closed last.
    stop();
    wait();
    mEnd.receive();
    {
        std::lock_guard<std::mutex> guard(gLiveLock);
        gLive.erase(this);
    }
    if (mStopEvent != -1)
        ::close(mStopEvent);
}

void ServerDiscoveryRequest::requestDiscovery()
{
    std::unique_lock<std::mutex> locker(mMutex);
    // A flag, not a count: several calls before a sweep begins lead to one sweep, and a call
    // during a sweep leads to one more.
    mDiscover = true;
    mWake.notify_all();
}

void ServerDiscoveryRequest::stop()
{
    std::unique_lock<std::mutex> locker(mMutex);
    mStop = true;
    // Wakes run() when it is idle; the event below wakes listen() when it is in poll.
    mWake.notify_all();
    if (mStopEvent != -1) {
        // Nothing reads the event back, so it stays readable and every later poll returns at once
        // as well.
        const uint64_t one = 1;
        while (::write(mStopEvent, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
}

bool ServerDiscoveryRequest::stopRequested()
{
    std::unique_lock<std::mutex> locker(mMutex);
    return mStop;
}

bool ServerDiscoveryRequest::stopAllAndWait(unsigned long timeoutMs)
{
    std::set<ServerDiscoveryRequest*> live;
    {
        std::lock_guard<std::mutex> guard(gLiveLock);
        // Works on a copy, because each delete below runs the destructor, which takes gLiveLock
        // and erases from gLive. Holding the lock or iterating over gLive itself would deadlock or
        // break the loop.
        live = gLive;
    }
    // All are told to stop before the first wait, so they wind down side by side.
    for (ServerDiscoveryRequest* request : live)
        request->stop();
    // One deadline for all: with 500 ms and three requests the waiting takes about 500 ms in
    // total, not 1500.
    const QDeadlineTimer deadline{std::chrono::milliseconds(timeoutMs)};
    bool allEnded = true;
    for (ServerDiscoveryRequest* request : live) {
        // One that is still running is not deleted, since its destructor would wait for it without
        // a limit.
        if (request->wait(deadline))
            delete request;
        else
            allEnded = false;
    }
    if (!allEnded)
        LOG_WARNING("Server discovery still running at exit.");
    return allEnded;
}

int ServerDiscoveryRequest::liveCount()
{
    std::lock_guard<std::mutex> guard(gLiveLock);
    return int(gLive.size());
}

void ServerDiscoveryRequest::run()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> locker(mMutex);
            // Checked in a loop because a condition variable can wake without cause. The flags
            // also keep a call made before the thread got here.
            while (!mStop && !mDiscover)
                mWake.wait(locker);
            if (mStop)
                return;
            // Cleared before the sweep, so that a request arriving during it is not lost.
            mDiscover = false;
        }
        sweep();
    }
}

void ServerDiscoveryRequest::sweep()
{
    auto servers = std::make_shared<ServerMap>();
    // A set, so an endpoint that is both a seed and a replier, or replies to several passes, is
    // asked once.
    std::set<Endpoint> endpoints(mTargets.seeds.begin(), mTargets.seeds.end());

    const int socket = openProbeSocket();
    if (socket == -1) {
        // The failure paths send the empty map too, so a listener learns that the sweep is over.
        mToOwner.emitSignal(this, &ServerDiscoveryRequest::serversDetected, servers);
        return;
    }
    // New for each sweep, so late replies to an earlier sweep do not match.
    discovery::Nonce nonce;
    if (RAND_bytes(nonce.data(), int(nonce.size())) != 1) {
        // Empties OpenSSL's error queue for this thread, so that a later OpenSSL call does not
        // report this failure as its own.
        ERR_clear_error();
        ::close(socket);
        mToOwner.emitSignal(this, &ServerDiscoveryRequest::serversDetected, servers);
        return;
    }
    // A broadcast address of 0 turns the probe off, and only the seeds are asked.
    if (mTargets.broadcastAddress != 0)
        probe(socket, nonce, endpoints);

    for (const Endpoint& endpoint : endpoints) {
        // A stop is noticed between servers, not during a query. What was found so far is still
        // delivered.
        if (stopRequested())
            break;
        askServer(endpoint, *servers);
    }
    mToOwner.emitSignal(this, &ServerDiscoveryRequest::serversDetected, servers);
    ::close(socket);
}

int ServerDiscoveryRequest::openProbeSocket() const
{
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket == -1)
        return -1;
    const int on = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the kernel pick a free port, to which the replies come back.
    local.sin_port = 0;
    // Without SO_BROADCAST the kernel refuses to send to a broadcast address.
    if (::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || ::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0
        || ::setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

void ServerDiscoveryRequest::probe(int socket, const discovery::Nonce& nonce, std::set<Endpoint>& endpoints)
{
    const std::string datagram = discovery::probeDatagram(nonce);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(mTargets.broadcastAddress);
    target.sin_port = htons(mTargets.port);
    // Datagrams can get lost, so the probe is repeated; the same nonce serves every pass, and a
    // late reply still counts in the next one.
    for (int pass = 0; pass < mTargets.passes && !stopRequested(); ++pass) {
        ssize_t sent;
        do {
            sent = ::sendto(socket, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                            sizeof target);
        } while (sent < 0 && errno == EINTR);
        // A pass whose send failed is not followed by listening, as there is nothing to wait for.
        if (sent == ssize_t(datagram.size()))
            listen(socket, nonce, endpoints);
    }
}

void ServerDiscoveryRequest::listen(int socket, const discovery::Nonce& nonce, std::set<Endpoint>& endpoints)
{
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                                  - started);
        // The time left is worked out anew in each round, so replies do not extend it: with
        // listenMs 500 and 180 ms passed, poll waits at most 320.
        const int left = std::max(0, mTargets.listenMs - int(passed.count()));
        pollfd fds[2] = {{socket, POLLIN, 0}, {mStopEvent, POLLIN, 0}};
        const int ready = ::poll(fds, mStopEvent == -1 ? 1 : 2, left);
        if (ready < 0 && errno == EINTR)
            continue;
        // The stop event is looked at before the socket, so a stop wins over waiting replies.
        if (ready <= 0 || (mStopEvent != -1 && fds[1].revents))
            return;
        if (!(fds[0].revents & POLLIN))
            return;
        char buffer[kReceiveBufferSize];
        sockaddr_in source{};
        socklen_t sourceLength = sizeof source;
        ssize_t received;
        do {
            // MSG_DONTWAIT, because a datagram that poll announced may be gone by now, and a
            // blocking read would ignore both deadline and stop.
            received = ::recvfrom(socket, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&source),
                                  &sourceLength);
        } while (received < 0 && errno == EINTR);
        if (received < 0 || source.sin_family != AF_INET || sourceLength != sizeof source)
            continue;
        // The reply's source address and port become the endpoint, so askServer() connects to the
        // port the reply came from.
        if (discovery::isReply(buffer, size_t(received), nonce))
            endpoints.insert(Endpoint{ntohl(source.sin_addr.s_addr), ntohs(source.sin_port)});
    }
}

void ServerDiscoveryRequest::askServer(const Endpoint& endpoint, ServerMap& servers) const
{
    const zx::NetAddress address(endpoint.ipv4, endpoint.port);
    zx::velmorant::SharedApi api = zx::velmorant::makeSharedApi();
    // Whatever goes wrong with one server is caught here, so the sweep goes on to the next.
    try {
        ServerInfo server;
        server.address = dottedText(endpoint.ipv4);
        server.port = endpoint.port;
        server.host = hostFor(address);
        // Public server information only: nothing secret is sent, so any certificate will do.
        api->connect(server.address, endpoint.port, kKeepAliveSeconds, std::string(),
                     zx::velmorant::CertificateCheck::Skip);
        zx::velmorant::APIResponse response;
        if (api->getServerInfo(&response)) {
            ServerInfo read = readServerInfo(response.returnValue);
            // readServerInfo() fills in only what the server says of itself; how it was reached is
            // added here.
            read.address = server.address;
            read.host = server.host;
            read.port = server.port;
            logFoundServer(read);
            // Grouped by uid: a server reached over loopback and over its network address gives
            // two entries under one key.
            servers[read.serverUid].push_back(read);
        }
    } catch (const std::exception& error) {
        LOG_ERROR("(Discovery) failed to retrieve server info: %s.", error.what());
    }
    api->disconnect();
}
