// Peers on a receiver's data port that never log in.
#include "hostilepeer.h"
#include "transfertestpair.h"

#include "support/standinserver.h"

#include "apiclient/API.h"
#include "apiclient/ServerInfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zx::velmorant;
using namespace transfer_test;
using test_support::StandInServer;
using test_support::adminUser;

namespace {

constexpr int kHostilePeers = 256;

uint16_t receiverPortOf(const StandInServer& server)
{
    SharedApi api = server.connect();
    APIResponse response;
    EXPECT_TRUE(api->login(adminUser().name, adminUser().password));
    EXPECT_TRUE(api->getServerInfo(&response)) << response.message;
    ServerInfo info;
    readServerInfo(response.returnValue, info);
    return info.receiverPort;
}

// Raw connections that the test closes when it goes.
class PeerSockets {
public:
    ~PeerSockets()
    {
        for (int fd : mSockets)
            ::close(fd);
    }
    int open(const std::string& address, uint16_t port)
    {
        mSockets.push_back(rawTcpConnect(address, port));
        return mSockets.back();
    }
    const std::vector<int>& all() const { return mSockets; }

private:
    std::vector<int> mSockets;
};

// Sends as much of bytes as the connection takes; a connection the server closed takes less.
void sendWhatFits(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const long rc = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (rc <= 0)
            return;
        sent += size_t(rc);
    }
}

bool closedWithin(int fd, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char sink[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, 100) == 1 && ::recv(fd, sink, sizeof sink, MSG_DONTWAIT) <= 0)
            return true;
    }
    return false;
}

TEST(HostileDataPort, StrangersGetNeitherMemoryNorEverySlot)
{
    StandInServer server;
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    const uint16_t port = receiverPortOf(server);
    ASSERT_NE(port, 0);
    const long startKb = test_support::processResidentKb(server.pid());

    // Each announces a message just below the API port's pre-login limit, sends all but its last
    // byte and waits; a few announce a data-sized message instead.
    PeerSockets peers;
    const std::string almostWhole = "VM000fffff" + std::string(0xfffff - 1, 'x');
    for (int i = 0; i < kHostilePeers; ++i) {
        const int fd = peers.open(server.address(), port);
        ASSERT_GE(fd, 0) << i;
        sendWhatFits(fd, almostWhole);
    }
    PeerSockets large;
    for (int i = 0; i < 4; ++i) {
        const int fd = large.open(server.address(), port);
        ASSERT_GE(fd, 0);
        sendWhatFits(fd, "VM00400000" + std::string(4096, 'x'));
        EXPECT_TRUE(closedWithin(fd, 30000)) << i;
    }
    // Only the newest strangers keep a slot; the oldest were let go to make room.
    EXPECT_TRUE(closedWithin(peers.all().front(), 10000));
    const long grownKb = test_support::processResidentKb(server.pid()) - startKb;
    RecordProperty("residentGrowthKb", std::to_string(grownKb));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // 256 MiB arrived; at most 64 peers' worth of it may be held (and what the allocator keeps
    // of buffers it grew and freed).
    EXPECT_LT(grownKb, 200 * 1024);
#endif
}

TEST(HostileDataPort, ATransferGetsInWhileStrangersHoldEverySlot)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    APIResponse response;
    ASSERT_TRUE(pair.receiverApi().getServerInfo(&response));
    ServerInfo info;
    readServerInfo(response.returnValue, info);
    // Connected, never a byte of a TLS handshake.
    PeerSockets peers;
    for (int i = 0; i < kHostilePeers; ++i)
        ASSERT_GE(peers.open(pair.receiver().address(), info.receiverPort), 0) << i;

    writeFile(pair.senderRoot() + "/one.bin", 100000, 7);
    TransferRequest request;
    FileSrcData source;
    source.src = RemotePath("/data/one.bin");
    (*request.mappings)[RemotePath("/data/copy/one.bin")] = source;
    std::string error;
    const std::string id = pair.start(request, &error);
    ASSERT_FALSE(id.empty()) << error;
    EXPECT_EQ(pair.waitForEnd(id, 60000), "complete");
    EXPECT_EQ(treeChecksums(pair.receiverRoot() + "/copy"), treeChecksums(pair.senderRoot()));
}

TEST(HostileDataPort, HandshakeAndLoginHaveOneDeadlineHoweverBytesTrickle)
{
    StandInServer server;
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    const uint16_t port = receiverPortOf(server);
    PeerSockets peers;
    const int fd = peers.open(server.address(), port);
    ASSERT_GE(fd, 0);
    // One byte of a frame every two seconds: no single read ever waits long.
    const std::string frame = nativeFrame(std::string(200, ' '));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    bool closed = false;
    for (size_t i = 0; i < frame.size() && !closed && std::chrono::steady_clock::now() < giveUp; ++i) {
        sendWhatFits(fd, frame.substr(i, 1));
        closed = closedWithin(fd, 2000);
    }
    EXPECT_TRUE(closed);
}

} // namespace
