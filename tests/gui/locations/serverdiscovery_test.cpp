// Server discovery against stand-in servers on loopback. Every sweep here names its own targets:
// probes go only to 127.255.255.255 at a stand-in's port, and seeds are stand-ins on 127.0.0.1.
#include "core/locations/discoverydatagram.h"
#include "core/locations/serverdiscovery.h"

#include "support/logcapture.h"
#include "support/standinserver.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <memory>
#include <string>

namespace {

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint32_t kLoopbackBroadcast = 0x7FFFFFFF;

using test_support::StandInOptions;
using test_support::StandInServer;
using ServerMapRef = ServerDiscoveryRequest::ServerMapRef;

std::unique_ptr<StandInServer> startStandIn(std::vector<std::string> arguments, const std::string& stateDir = {})
{
    StandInOptions options;
    options.extraArguments = std::move(arguments);
    options.stateDir = stateDir;
    auto server = std::make_unique<StandInServer>(options);
    std::string error;
    EXPECT_TRUE(server->start(&error)) << error;
    return server;
}

// A broadcast probe that reaches only the stand-in listening on port, and nothing seeded.
ServerDiscoveryRequest::Targets broadcastTo(uint16_t port)
{
    ServerDiscoveryRequest::Targets targets;
    targets.port = port;
    targets.broadcastAddress = kLoopbackBroadcast;
    targets.passes = 2;
    targets.listenMs = 1000;
    return targets;
}

ServerDiscoveryRequest::Targets seeded(std::initializer_list<uint16_t> ports)
{
    ServerDiscoveryRequest::Targets targets;
    for (uint16_t port : ports)
        targets.seeds.push_back({kLoopback, port});
    return targets;
}

// Starts a request, asks for one sweep and waits for its result; the request then ends.
class Sweep {
public:
    explicit Sweep(ServerDiscoveryRequest::Targets targets)
        : mRequest(new ServerDiscoveryRequest(std::move(targets)))
    {
        QObject::connect(mRequest, &ServerDiscoveryRequest::serversDetected, mRequest,
                         [this](ServerMapRef servers) { mResult = servers; });
        mRequest->start();
        mRequest->requestDiscovery();
    }
    ~Sweep() { delete mRequest; }

    // The sweep's result, told on this thread; null when none came within a minute.
    ServerMapRef result()
    {
        waitFor([this] { return mResult != nullptr; }, 60000);
        return mResult;
    }

private:
    ServerDiscoveryRequest* mRequest;
    ServerMapRef mResult;
};

TEST(DiscoveryDatagram, OnlyTheExactReplyToTheNonceCounts)
{
    discovery::Nonce nonce;
    for (size_t i = 0; i < nonce.size(); ++i)
        nonce[i] = static_cast<unsigned char>(0xA0 + i);
    const std::string reply = discovery::replyDatagram(nonce);
    const std::string probe = discovery::probeDatagram(nonce);
    ASSERT_EQ(reply.size(), 32u);
    EXPECT_EQ(probe.substr(0, 16), std::string("\x7FVelmorant Hello", 16));
    EXPECT_EQ(reply.substr(0, 16), std::string("\x7FVelmorant Here!", 16));
    EXPECT_EQ(reply.substr(16), probe.substr(16));

    std::string otherNonce = reply;
    otherNonce.back() ^= 1;
    const struct {
        std::string datagram;
        bool counts;
    } cases[] = {
        {reply, true},        {reply.substr(0, 31), false}, {reply + "!", false},
        {otherNonce, false},  {probe, false},               {std::string(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(discovery::isReply(c.datagram.data(), c.datagram.size(), nonce), c.counts) << c.datagram.size();
}

TEST(ServerDiscovery, FindsAServerByBroadcastWithItsInformation)
{
    auto server = startStandIn({"--discovery-any-address"});
    Sweep sweep(broadcastTo(server->port()));
    const ServerMapRef servers = sweep.result();
    ASSERT_TRUE(servers);
    ASSERT_EQ(servers->size(), 1u);
    const auto& [uid, endpoints] = *servers->begin();
    ASSERT_EQ(endpoints.size(), 1u);
    const ServerDiscoveryRequest::ServerInfo& info = endpoints.front();
    EXPECT_EQ(info.serverUid, uid);
    EXPECT_FALSE(uid.empty());
    EXPECT_EQ(info.address, "127.0.0.1");
    EXPECT_EQ(info.port, server->port());
    EXPECT_FALSE(info.host.empty());
    EXPECT_FALSE(info.hostName.empty());
    EXPECT_FALSE(info.serverPlatform.empty());
    EXPECT_FALSE(info.version.empty());
    EXPECT_GE(info.apiVersion, 49u);
    EXPECT_GT(info.revision, 0u);
}

TEST(ServerDiscovery, FaultyRepliesAreIgnored)
{
    // Each stand-in answers every probe, but with a spoilt reply; its API would answer.
    std::vector<std::unique_ptr<StandInServer>> servers;
    std::vector<std::unique_ptr<Sweep>> sweeps;
    for (const char* fault : {"wrong-nonce", "short", "long"}) {
        servers.push_back(startStandIn({"--discovery-any-address", "--test-discovery-reply", fault}));
        sweeps.push_back(std::make_unique<Sweep>(broadcastTo(servers.back()->port())));
    }
    for (size_t i = 0; i < sweeps.size(); ++i) {
        const ServerMapRef found = sweeps[i]->result();
        ASSERT_TRUE(found);
        EXPECT_TRUE(found->empty()) << "fault " << i;
    }
}

TEST(ServerDiscovery, AServerWithoutRevisionIsDroppedWithALogLine)
{
    auto incomplete = startStandIn({"--test-info-without-revision"});
    LogCapture log;
    Sweep sweep(seeded({incomplete->port()}));
    const ServerMapRef servers = sweep.result();
    ASSERT_TRUE(servers);
    EXPECT_TRUE(servers->empty());
    bool logged = false;
    for (const std::string& line : log.lines())
        logged |= line.find("(Discovery) failed to retrieve server info: ") != std::string::npos
            && line.find("revision") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(ServerDiscovery, OneServerOnTwoEndpointsIsOneEntry)
{
    auto first = startStandIn({});
    auto second = startStandIn({}, first->stateDir()); // the same identity, so the same uid
    Sweep sweep(seeded({second->port(), first->port()}));
    const ServerMapRef servers = sweep.result();
    ASSERT_TRUE(servers);
    ASSERT_EQ(servers->size(), 1u);
    const auto& endpoints = servers->begin()->second;
    ASSERT_EQ(endpoints.size(), 2u);
    // In endpoint order: by address, then port.
    EXPECT_EQ(endpoints[0].port, std::min(first->port(), second->port()));
    EXPECT_EQ(endpoints[1].port, std::max(first->port(), second->port()));
}

TEST(ServerDiscovery, StopEndsASweepAndTheOwnerWaitsForEveryRequest)
{
    // Nobody answers at this port: without a stop the sweep would listen for ten seconds.
    auto server = startStandIn({});
    ServerDiscoveryRequest::Targets targets = broadcastTo(server->port());
    targets.passes = 5;
    targets.listenMs = 2000;
    auto* request = new ServerDiscoveryRequest(targets);
    request->start();
    request->requestDiscovery();
    QThread::msleep(200);
    EXPECT_EQ(ServerDiscoveryRequest::liveCount(), 1);
    EXPECT_TRUE(ServerDiscoveryRequest::stopAllAndWait(5000));
    EXPECT_EQ(ServerDiscoveryRequest::liveCount(), 0);
}

TEST(ServerDiscovery, RequestsDuringASweepMakeOneMoreSweep)
{
    auto silent = startStandIn({});
    ServerDiscoveryRequest::Targets targets = broadcastTo(silent->port());
    targets.passes = 1;
    targets.listenMs = 2000;
    ServerDiscoveryRequest request(targets);
    int sweeps = 0;
    QObject::connect(&request, &ServerDiscoveryRequest::serversDetected, &request, [&] { ++sweeps; });
    request.start();
    request.requestDiscovery();
    QThread::msleep(500); // well inside the first sweep's listening
    request.requestDiscovery();
    request.requestDiscovery();
    waitFor([&] { return sweeps >= 2; }, 30000);
    // A third sweep would have started at once and ended within its listening time.
    QTest::qWait(3000);
    EXPECT_EQ(sweeps, 2);
}

TEST(ServerDiscovery, WithoutTargetsNothingIsProbed)
{
    // Only the program itself sets the network's targets; a request made elsewhere asks nobody.
    const ServerDiscoveryRequest::Targets targets = ServerDiscoveryRequest::defaultTargets();
    EXPECT_EQ(targets.broadcastAddress, 0u);
    EXPECT_TRUE(targets.seeds.empty());
    const ServerDiscoveryRequest::Targets network = ServerDiscoveryRequest::Targets::network();
    EXPECT_EQ(network.port, 8886);
    EXPECT_EQ(network.broadcastAddress, 0xFFFFFFFFu);
    ASSERT_EQ(network.seeds.size(), 1u);
    EXPECT_EQ(network.seeds[0].ipv4, kLoopback);
    EXPECT_EQ(network.seeds[0].port, 8886);
}

} // namespace
