// Logged-in peers that make the server hold memory: stalled requests and results never fetched.
#include "fstestsupport.h"
#include "hostilepeer.h"

#include "arch/JsonReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

using namespace fs_test;
using test_support::plainUser;

namespace {

long residentGrowthKb(const test_support::StandInServer& server, long startKb)
{
    return test_support::processResidentKb(server.pid()) - startKb;
}

TEST(HostileMemory, StalledRequestsOfLoggedInPeersAreBoundedEachAndTogether)
{
    TempTree tree;
    tree.folder("data");
    auto server = startServing(tree.path("data"));
    const long startKb = test_support::processResidentKb(server->pid());

    // Announcements of 250 MiB: more than any user's request, refused before a byte is held.
    std::vector<std::unique_ptr<HostilePeer>> huge;
    for (int i = 0; i < 4; ++i) {
        huge.push_back(std::make_unique<HostilePeer>(*server));
        ASSERT_TRUE(huge.back()->logIn(plainUser().name, plainUser().password));
        huge.back()->sendRaw("VM0fa00000" + std::string(1 << 20, 'x'));
        EXPECT_TRUE(huge.back()->closedByServer(30000)) << i;
    }
    // Requests of 60 MiB, all but their last byte sent: each is allowed, not all of them together.
    std::vector<std::unique_ptr<HostilePeer>> stalled;
    const std::string body(0x03c00000 - 1, 'y');
    for (int i = 0; i < 8; ++i) {
        stalled.push_back(std::make_unique<HostilePeer>(*server));
        ASSERT_TRUE(stalled.back()->logIn(plainUser().name, plainUser().password));
        stalled.back()->sendRaw("VM03c00000" + body);
    }
    int closed = 0;
    for (auto& peer : stalled)
        closed += peer->closedByServer(2000) ? 1 : 0;
    EXPECT_GE(closed, 4);

    // Everyone else is still served.
    SharedApi api = logIn(*server, plainUser());
    APIResponse response;
    EXPECT_TRUE(api->getServerInfo(&response)) << response.message;
    const long grownKb = residentGrowthKb(*server, startKb);
    RecordProperty("residentGrowthKb", std::to_string(grownKb));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // 484 MiB arrived for requests that never ended; the budget holds 256 MiB of it (plus what the
    // allocator keeps of buffers it grew and freed).
    EXPECT_LT(grownKb, 448 * 1024);
#endif
}

uint64_t requestIdOf(const std::string& reply)
{
    JsonReader reader;
    uint64_t id = 0;
    if (reader.parse(reply))
        if (const qv::JsonNode* returned = reader.root()->childByKey("return"))
            returned->get("requestId", id);
    return id;
}

bool resultFetched(HostilePeer& peer, uint64_t id)
{
    JsonReader reader;
    bool success = false;
    return reader.parse(peer.exchange("{\"request\":\"getRequestResult\",\"parameters\":{\"requestId\":"
                                      + std::to_string(id) + "}}"))
        && reader.root()->get("success", success) && success;
}

TEST(HostileMemory, ResultsNeverFetchedAreCappedPerLogin)
{
    // A folder whose listing is about 100 KB.
    TempTree tree;
    tree.folder("data/many");
    for (int i = 0; i < 800; ++i)
        tree.file("data/many/" + std::string(80, 'n') + std::to_string(i), "");
    auto server = startServing(tree.path("data"));
    const long startKb = test_support::processResidentKb(server->pid());

    // Two connections of one login start listings and never fetch a result.
    HostilePeer first(*server);
    HostilePeer second(*server);
    ASSERT_TRUE(first.logIn(plainUser().name, plainUser().password));
    ASSERT_TRUE(second.logIn(plainUser().name, plainUser().password));
    const std::string list = "{\"request\":\"lsAsync\",\"parameters\":{\"path\":\"/data/many\",\"directory\":false}}";
    std::vector<uint64_t> ids;
    int started = 0;
    for (int i = 0; i < 20000 && started < 2000; ++i) {
        HostilePeer& peer = i % 2 ? second : first;
        const uint64_t id = requestIdOf(peer.exchange(list));
        // A login with every slot still running is told to wait for its results.
        if (id == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        ++started;
        if (i % 2 == 0)
            ids.push_back(id);
    }
    EXPECT_EQ(started, 2000);
    ASSERT_GT(ids.size(), 300u);
    // The newest result is kept; the oldest made room for it.
    EXPECT_TRUE(resultFetched(first, ids.back()));
    EXPECT_FALSE(resultFetched(first, ids.front()));

    const long grownKb = residentGrowthKb(*server, startKb);
    RecordProperty("residentGrowthKb", std::to_string(grownKb));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // 2,000 results of about 120 KB were made.
    EXPECT_LT(grownKb, 100 * 1024);
#endif
}

} // namespace
