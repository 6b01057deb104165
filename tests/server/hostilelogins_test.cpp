// Logins used against the server: many connections of one link or user, and password guessing.
#include "fstestsupport.h"
#include "hostilepeer.h"

#include "arch/JsonReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace fs_test;
using test_support::adminUser;
using test_support::plainUser;

namespace {

std::string messageOf(const std::string& reply)
{
    JsonReader reader;
    std::string message;
    if (reader.parse(reply))
        reader.root()->get("message", message);
    return message;
}

// authAsync and its result on the peer's connection; the result's message ("" on success).
std::string attemptLogin(HostilePeer& peer, const std::string& user, const std::string& password)
{
    JsonReader reader;
    const std::string started = peer.exchange("{\"request\":\"authAsync\",\"parameters\":{\"userName\":\"" + user
                                              + "\",\"password\":\"" + password + "\"}}");
    const qv::JsonNode* returned = reader.parse(started) ? reader.root()->childByKey("return") : nullptr;
    const qv::JsonNode* id = returned ? returned->childByKey("requestId") : nullptr;
    if (!id)
        return "no request: " + started;
    const std::string result = peer.exchange("{\"request\":\"getRequestResult\",\"parameters\":{\"requestId\":"
                                             + std::to_string(id->asUInt64()) + "}}");
    bool success = false;
    JsonReader resultReader;
    if (resultReader.parse(result) && resultReader.root()->get("success", success) && success)
        return std::string();
    return messageOf(result);
}

TEST(HostileLogins, ALinkOrAUserWithManyConnectionsLeavesRoomForOthers)
{
    TempTree tree;
    tree.folder("data/shared");
    tree.file("data/shared/file.txt", "shared");
    auto server = startServing(tree.path("data"));
    SharedApi owner = logIn(*server, plainUser());
    APIResponse response;
    ASSERT_TRUE(owner->sendCreateManifestFromPaths({{"/data/shared/file.txt", "file.txt"}}, &response))
        << response.message;
    const std::string manifestId(response.returnValue.child("manifestId").asString());
    const uint32_t limit = 3600;
    ASSERT_TRUE(owner->sendCreateSharedToken(manifestId, nullptr, nullptr, &limit, nullptr, &response))
        << response.message;
    const std::string token(response.returnValue.child("token").asString());

    // One holder of the link opens many logged-in connections.
    std::vector<SharedApi> link;
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
        SharedApi api = server->connect();
        if (api->loginWithToken(token, nullptr, nullptr, &response))
            link.push_back(api);
        else
            ++refused;
    }
    EXPECT_GT(link.size(), 0u);
    EXPECT_LT(link.size(), 40u);
    EXPECT_EQ(size_t(refused) + link.size(), 40u);
    // A connection that goes gives its place back.
    link.pop_back();
    bool again = false;
    for (int i = 0; i < 100 && !again; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        SharedApi api = server->connect();
        again = api->loginWithToken(token, nullptr, nullptr, &response);
        if (again)
            link.push_back(api);
    }
    EXPECT_TRUE(again) << response.message;

    // So does one user with many connections; the link's owner and others still get in.
    std::vector<SharedApi> admin;
    for (int i = 0; i < 100; ++i) {
        SharedApi api = server->connect();
        if (!api->login(adminUser().name, adminUser().password, &response))
            break;
        admin.push_back(api);
    }
    EXPECT_LT(admin.size(), 100u);
    EXPECT_EQ(response.message, "Too many connections are logged in as this user; close some first.");
    SharedApi other = logIn(*server, plainUser());
    EXPECT_TRUE(other->getServerInfo(&response)) << response.message;
    EXPECT_TRUE(owner->getServerInfo(&response)) << response.message;
}

TEST(HostileLogins, PasswordGuessingIsSlowedPerConnectionAndPerNameButTheUserGetsBackIn)
{
    TempTree tree;
    tree.folder("data");
    auto server = startServing(tree.path("data"));

    // Rapid guesses on one connection: only the first few are even checked.
    HostilePeer guesser(*server);
    int checked = 0;
    int slowed = 0;
    for (int i = 0; i < 30; ++i) {
        const std::string message = attemptLogin(guesser, plainUser().name, "guess" + std::to_string(i));
        checked += message == "Invalid user name or password." ? 1 : 0;
        slowed += message.rfind("Too many failed logins", 0) == 0 ? 1 : 0;
    }
    EXPECT_LE(checked, 6);
    EXPECT_EQ(checked + slowed, 30);

    // Fresh connections for every guess do not help: the name itself is slowed down.
    int checkedFresh = 0;
    for (int i = 0; i < 30; ++i) {
        HostilePeer fresh(*server);
        checkedFresh += attemptLogin(fresh, plainUser().name, "again" + std::to_string(i)) == "Invalid user name or password."
            ? 1
            : 0;
    }
    EXPECT_LE(checkedFresh, 4);
    // Other users are not affected.
    HostilePeer bystander(*server);
    EXPECT_EQ(attemptLogin(bystander, adminUser().name, adminUser().password), "");

    // Once the guessing stops, the real user gets in after a short wait.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string message = "not tried";
    while (!message.empty() && std::chrono::steady_clock::now() < giveUp) {
        HostilePeer user(*server);
        message = attemptLogin(user, plainUser().name, plainUser().password);
        if (!message.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_EQ(message, "");
}

} // namespace
