#pragma once

#include "core/common/handover.h"
#include "core/common/ownercalls.h"
#include "core/locations/discoverydatagram.h"

#include <QMetaType>
#include <QThread>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// Finds servers on the local network: a sweep broadcasts the discovery probe, collects the
// endpoints that answer with the matching reply, asks each for its server information and reports
// the servers by uid through serversDetected. A worker thread that waits for sweeps until stopped,
// then deletes itself. The application stops and waits for every one still running before it goes.
class ServerDiscoveryRequest : public QThread {
    Q_OBJECT
public:
    // One server endpoint and what the server said about itself there.
    struct ServerInfo {
        std::string serverUid;
        std::string hostName;
        std::string serverName;
        std::string serverPlatform;
        std::string version;
        uint32_t apiVersion = 0;
        uint32_t revision = 0;
        std::string address; // dotted IPv4 text of the endpoint
        std::string host;    // its name when that resolves back to it, else the address
        uint16_t port = 0;
    };
    using ServerMap = std::unordered_map<std::string, std::vector<ServerInfo>>;
    using ServerMapRef = std::shared_ptr<ServerMap>;

    // IPv4 address and port in host byte order, ordered as numbers.
    struct Endpoint {
        uint32_t ipv4 = 0;
        uint16_t port = 0;
        bool operator<(const Endpoint& other) const
        {
            return ipv4 != other.ipv4 ? ipv4 < other.ipv4 : port < other.port;
        }
    };

    // Where a sweep looks: the probe goes to broadcastAddress:port (no probe when the address is
    // 0), and the seeds are asked whether they answered or not.
    struct Targets {
        uint16_t port = 0;
        uint32_t broadcastAddress = 0;
        std::vector<Endpoint> seeds;
        int passes = 5;
        int listenMs = 2000;

        // The local network: 255.255.255.255 port 8886, and this machine's server at 8886.
        static Targets network();
    };

    // Targets of requests made without their own. Empty (nothing is probed or asked) until the
    // program sets the network's.
    static void setDefaultTargets(const Targets& targets);
    static Targets defaultTargets();

    ServerDiscoveryRequest();
    explicit ServerDiscoveryRequest(Targets targets);
    ~ServerDiscoveryRequest() override;

    // Asks for a sweep; one asked for during a sweep runs right after it.
    void requestDiscovery();
    // Ends the thread; a sweep under way stops listening and asks no further endpoint.
    void stop();

    // Stops every request still alive and waits up to timeoutMs in all; those that ended are
    // deleted. True when none is left running. Called on the GUI thread.
    static bool stopAllAndWait(unsigned long timeoutMs);
    static int liveCount();

signals:
    void serversDetected(ServerDiscoveryRequest::ServerMapRef servers);

protected:
    void run() override;

private:
    void sweep();
    int openProbeSocket() const;
    void probe(int socket, const discovery::Nonce& nonce, std::set<Endpoint>& endpoints);
    void listen(int socket, const discovery::Nonce& nonce, std::set<Endpoint>& endpoints);
    void askServer(const Endpoint& endpoint, ServerMap& servers) const;
    bool stopRequested();

    const Targets mTargets;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStop = false;
    bool mDiscover = false;
    // Readable once stop() was called, so that listening ends at once.
    int mStopEvent = -1;
    // Published as the thread ends, received before what it left is destroyed.
    HandOver mEnd;

    // The signals and the end, handed to the thread that made this object.
    OwnerCalls mToOwner;
};

Q_DECLARE_METATYPE(ServerDiscoveryRequest::ServerMapRef)
