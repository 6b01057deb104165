// Attacks on a running stand-in instance by peers that do not play by the rules.
#include "hostilepeer.h"

#include "support/standinserver.h"

#include "apiclient/API.h"

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>
#include <vector>

using namespace zx::velmorant;
using test_support::StandInOptions;
using test_support::StandInServer;
using test_support::plainUser;

namespace {

constexpr int kPeers = 50;

std::unique_ptr<StandInServer> startServer(StandInOptions options = {})
{
    auto server = std::make_unique<StandInServer>(std::move(options));
    std::string error;
    EXPECT_TRUE(server->start(&error)) << error;
    return server;
}

TEST(HostilePeers, HugeAnnouncementsAndBombsCostOnlyTheBytesThatArrive)
{
    auto server = startServer();
    const long startKb = test_support::processResidentKb(server->pid());

    // Logged-in peers announce 256 MiB each, send 1 MiB of it and stall.
    std::vector<std::unique_ptr<HostilePeer>> stalled;
    for (int i = 0; i < kPeers; ++i) {
        stalled.push_back(std::make_unique<HostilePeer>(*server));
        ASSERT_TRUE(stalled.back()->logIn(plainUser().name, plainUser().password));
        ASSERT_TRUE(stalled.back()->sendRaw("VM10000000" + std::string(1 << 20, 'x')));
    }

    // Peers that have not logged in get no more than a small request: neither a large frame nor
    // a 256 KiB stream that would inflate to 256 MiB.
    const std::string bomb = compressedFrame(zlibOf(std::string(256u << 20, '\0')), 256u << 20);
    for (const std::string& attack : {std::string("VM10000000") + std::string(4096, 'x'), bomb}) {
        std::vector<std::unique_ptr<HostilePeer>> anonymous;
        for (int i = 0; i < kPeers; ++i) {
            anonymous.push_back(std::make_unique<HostilePeer>(*server));
            anonymous.back()->sendRaw(attack);
        }
        for (auto& peer : anonymous)
            EXPECT_TRUE(peer->closedByServer(30000));
    }

    // The server still serves while the stalled peers wait.
    SharedApi api = server->connect();
    APIResponse response;
    EXPECT_TRUE(api->getServerInfo(&response));
    const long grownKb = test_support::processResidentKb(server->pid()) - startKb;
    RecordProperty("residentGrowthKb", std::to_string(grownKb));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // 50 MiB arrived; announced were 12.5 GiB and the bombs would have inflated to as much again.
    EXPECT_LT(grownKb, 400 * 1024);
#endif
}

} // namespace
