// One holder of a link or an account against everyone else: stalled requests, data connections
// by the hundred, passphrase guessing on the data port and floods of made-up login names.
#include "fstestsupport.h"
#include "hostilepeer.h"
#include "transfertestpair.h"

#include "apiclient/ServerInfo.h"
#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace fs_test;
using test_support::adminUser;
using test_support::plainUser;
using zx::velmorant::ServerInfo;

namespace {

constexpr uint64_t kListOnly = 0x20000006;
constexpr uint64_t kUpload = uint64_t(1) << 62;

std::string linkTo(API& owner, const std::string& path, uint64_t permissions, const std::string* passphrase = nullptr)
{
    APIResponse r;
    EXPECT_TRUE(owner.createAPIToken(&path, passphrase, nullptr, nullptr, &permissions, &r)) << r.message;
    return std::string(r.returnValue.child("token").asString());
}

uint16_t dataPortOf(API& api)
{
    APIResponse response;
    EXPECT_TRUE(api.getServerInfo(&response)) << response.message;
    ServerInfo info;
    zx::velmorant::readServerInfo(response.returnValue, info);
    return static_cast<uint16_t>(info.receiverPort);
}

std::string textOf(const std::string& reply, const char* key)
{
    JsonReader reader;
    std::string text;
    if (reader.parse(reply))
        reader.root()->get(key, text);
    return text;
}

bool succeeded(const std::string& reply)
{
    JsonReader reader;
    bool success = false;
    return reader.parse(reply) && reader.root()->get("success", success) && success;
}

// A password login on a fresh connection; the result's message ("" on success).
std::string passwordLogin(const test_support::StandInServer& server, const std::string& user,
                          const std::string& password)
{
    HostilePeer peer(server);
    const std::string reply = exchangeTwoSteps(peer, "{\"request\":\"authAsync\",\"parameters\":{\"userName\":\"" + user
                                                    + "\",\"password\":\"" + password + "\"}}");
    return succeeded(reply) ? std::string() : textOf(reply, "message") + " " + reply.substr(0, 80);
}

// A sender's login on a data port, as a sending server makes it: hello, then the login with a
// link's token and passphrase, or else a user's name and password. The receiver's answer
// ("welcome" or "refused" with its message); the socket stays open.
struct DataLogin {
    std::string type;
    std::string message;
};

DataLogin dataPortLogin(ApiSocket& socket, const std::string& address, uint16_t port, const std::string& token,
                        const std::string& passphrase, const std::string& transferId,
                        const std::string& userName = {}, const std::string& password = {})
{
    if (address == "127.0.0.2") {
        if (!connectTlsDataPort(socket, port))
            return {"no connection", {}};
    } else {
        const int fd = rawTcpConnect(address, port);
        if (fd < 0)
            return {"no connection", {}};
        Socket tcp(fd);
        tcp.setReceiveTimeout(20000);
        zx::NetAddress peer;
        tcp.peerAddress(&peer);
        socket.adopt(std::move(tcp), peer);
        socket.Establish("VM", "VZ", true, nullptr);
    }
    JsonWriter login;
    login.StartObject();
    login.Key("type");
    login.String("login");
    login.Key("transferId");
    login.String(transferId);
    login.Key("token");
    login.String(token);
    login.Key("userName");
    login.String(userName);
    login.Key("password");
    login.String(token.empty() ? password : passphrase);
    login.Key("destinationPath");
    login.String("/");
    login.EndObject();
    std::string identity;
    std::string reply;
    const bool answered =
        socket.sendMessage("{\"type\":\"hello\",\"challenge\":\"QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWY=\"}",
                           false, 0) == ApiSocket::Result::Done
        && socket.receiveMessage(&identity) == ApiSocket::Result::Done
        && socket.sendMessage(login.getString(), false, 0) == ApiSocket::Result::Done
        && socket.receiveMessage(&reply) == ApiSocket::Result::Done;
    if (!answered)
        return {"closed", {}};
    return {textOf(reply, "type"), textOf(reply, "message")};
}

TEST(HostileBudgets, OtherUsersAreServedWhileLinkLoginsStallLargeRequests)
{
    TempTree tree;
    tree.folder("data/shared");
    auto server = startServing(tree.path("data"));
    const std::string token = linkTo(*logIn(*server, plainUser()), "/data/shared", kListOnly);
    // Another user's connection, open before the stall.
    HostilePeer other(*server);
    ASSERT_TRUE(other.logIn(adminUser().name, adminUser().password));

    // Sixteen logins of one link each send a request of 16 MiB but for its last byte, and wait.
    std::vector<std::unique_ptr<HostilePeer>> stalled;
    for (int i = 0; i < 16; ++i) {
        stalled.push_back(std::make_unique<HostilePeer>(*server));
        const std::string login = "{\"request\":\"authAsync\",\"parameters\":{\"token\":\"" + token + "\"}}";
        ASSERT_TRUE(succeeded(exchangeTwoSteps(*stalled.back(), login))) << i;
    }
    const std::string almostWhole = "VM01000000" + std::string((16u << 20) - 1, 's');
    for (auto& peer : stalled)
        peer->sendRaw(almostWhole);
    // Each stalled request is either refused at once or held; give the server time to read them.
    int refused = 0;
    for (auto& peer : stalled)
        refused += peer->closedByServer(500) ? 1 : 0;
    RecordProperty("refusedAtOnce", refused);

    // A new login of another user gets in, and the open connection sends a request of 2 MiB.
    EXPECT_EQ(passwordLogin(*server, adminUser().name, adminUser().password), "");
    const std::string padded =
        "{\"request\":\"getServerInfo\",\"parameters\":{\"note\":\"" + std::string(2u << 20, 'n') + "\"}}";
    EXPECT_TRUE(succeeded(other.exchange(padded)));
    // A request that stops growing ends its connection, however long the peer waits.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(90);
    for (size_t i = 0; i < stalled.size(); ++i) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        EXPECT_TRUE(stalled[i]->closedByServer(std::max(0, static_cast<int>(left.count())))) << i;
    }
}

TEST(HostileBudgets, TheOwnersTransferGetsInWhileOneLinkOpensEveryDataConnection)
{
    transfer_test::TransferPair pair;
    ASSERT_TRUE(pair.ready());
    boost::filesystem::create_directories(pair.receiverRoot() + "/inbox");
    const std::string token = linkTo(pair.receiverApi(), "/data/inbox", kListOnly | kUpload);
    const uint16_t port = dataPortOf(pair.receiverApi());

    // The link's holder logs in on the receiver's data port 256 times and sends nothing more.
    std::vector<std::unique_ptr<ApiSocket>> held;
    int welcomed = 0;
    const auto fillStarted = std::chrono::steady_clock::now();
    std::string refusal;
    for (int i = 0; i < 256; ++i) {
        held.push_back(std::make_unique<ApiSocket>());
        const DataLogin login =
            dataPortLogin(*held.back(), pair.receiver().address(), port, token, "", "T-link-" + std::to_string(i));
        welcomed += login.type == "welcome" ? 1 : 0;
        if (login.type == "refused")
            refusal = login.message;
    }
    EXPECT_GT(welcomed, 0);
    EXPECT_LE(welcomed, 8);
    EXPECT_NE(refusal.find("Too many data connections"), std::string::npos) << refusal;

    transfer_test::writeFile(pair.senderRoot() + "/own.bin", 100000, 3);
    transfer_test::TransferRequest request;
    zx::velmorant::FileSrcData source;
    source.src = zx::velmorant::RemotePath("/data/own.bin");
    (*request.mappings)[zx::velmorant::RemotePath("/data/copy/own.bin")] = source;
    std::string error;
    const std::string id = pair.start(request, &error);
    ASSERT_FALSE(id.empty()) << error;
    EXPECT_EQ(pair.waitForEnd(id, 60000), "complete");
    EXPECT_TRUE(boost::filesystem::exists(pair.receiverRoot() + "/copy/own.bin"));
}

TEST(HostileBudgets, AQuietLoggedInDataConnectionMakesRoomWhenEverySlotIsTaken)
{
    TempTree tree;
    tree.folder("data");
    test_support::StandInOptions options;
    options.users = {adminUser()};
    for (int i = 0; i < 8; ++i)
        options.users.push_back({"sender" + std::to_string(i), "sender-Pa55word", false, false, false, 0});
    auto server = startServing(tree.path("data"), options);
    const uint16_t port = dataPortOf(*logIn(*server, adminUser()));

    // Eight users log in as many data connections as each may, which fills the port, and go quiet.
    std::vector<std::unique_ptr<ApiSocket>> held;
    int welcomed = 0;
    const auto fillStarted = std::chrono::steady_clock::now();
    for (const test_support::StandInUser& user : options.users) {
        for (int i = 0; i < 32 && user.name != adminUser().name; ++i) {
            held.push_back(std::make_unique<ApiSocket>());
            welcomed += dataPortLogin(*held.back(), server->address(), port, "", "", "T-" + user.name
                                      + "-" + std::to_string(i), user.name, user.password)
                            .type
                == "welcome";
        }
    }
    ASSERT_EQ(welcomed, 256);
    // A newcomer is refused until the first of them has been quiet for the server's 30 s; a
    // machine that took nearly that long to fill the port (a sanitizer build) is past that point.
    if (std::chrono::steady_clock::now() - fillStarted < std::chrono::seconds(20)) {
        ApiSocket refused;
        EXPECT_NE(dataPortLogin(refused, server->address(), port, "", "", "T-early", adminUser().name,
                                adminUser().password)
                      .type,
                  "welcome");
    }
    // Once they have been quiet for a while, a newcomer gets in in place of one of them.
    bool admitted = false;
    for (int i = 0; i < 90 && !admitted; ++i) {
        ApiSocket socket;
        admitted = dataPortLogin(socket, server->address(), port, "", "", "T-late-" + std::to_string(i),
                                 adminUser().name, adminUser().password)
                       .type
            == "welcome";
        if (!admitted)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    EXPECT_TRUE(admitted);
}

TEST(HostileBudgets, PassphraseGuessingOnTheDataPortIsSlowedPerLink)
{
    TempTree tree;
    tree.folder("data/inbox");
    auto server = startServing(tree.path("data"));
    SharedApi owner = logIn(*server, adminUser());
    const std::string passphrase = "right-passphrase-7";
    const std::string token = linkTo(*owner, "/data/inbox", kListOnly | kUpload, &passphrase);
    const uint16_t port = dataPortOf(*owner);

    // Wrong guesses in a row: after a few, the next ones are not even checked.
    int throttledAt = -1;
    for (int i = 0; i < 20 && throttledAt < 0; ++i) {
        ApiSocket socket;
        const DataLogin login = dataPortLogin(socket, server->address(), port, token, "guess-" + std::to_string(i),
                                              "T-guess-" + std::to_string(i));
        ASSERT_EQ(login.type, "refused") << i;
        if (login.message.find("too many failed logins") != std::string::npos)
            throttledAt = i;
    }
    EXPECT_GE(throttledAt, 5);
    // The right passphrase gets in once the wait is over.
    bool welcomed = false;
    for (int i = 0; i < 60 && !welcomed; ++i) {
        ApiSocket socket;
        welcomed = dataPortLogin(socket, server->address(), port, token, passphrase, "T-right-" + std::to_string(i))
                       .type
            == "welcome";
        if (!welcomed)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_TRUE(welcomed);
}

TEST(HostileBudgets, MadeUpNamesDoNotWashOutARealUsersFailedLogins)
{
    TempTree tree;
    tree.folder("data");
    auto server = startServing(tree.path("data"));
    // Six wrong passwords for a real user, three per connection.
    for (int connection = 0; connection < 2; ++connection) {
        HostilePeer peer(*server);
        for (int i = 0; i < 3; ++i)
            exchangeTwoSteps(peer, "{\"request\":\"authAsync\",\"parameters\":{\"userName\":\"" + plainUser().name
                                  + "\",\"password\":\"wrong\"}}");
    }
    // More made-up names than the throttle keeps records of, each tried once.
    constexpr int kThreads = 4;
    constexpr int kNamesEach = 2600;
    std::vector<std::thread> flooders;
    for (int t = 0; t < kThreads; ++t) {
        flooders.emplace_back([&server, t] {
            std::unique_ptr<HostilePeer> peer;
            for (int i = 0; i < kNamesEach; ++i) {
                if (i % 3 == 0)
                    peer = std::make_unique<HostilePeer>(*server);
                const std::string name = "ghost-" + std::to_string(t) + "-" + std::to_string(i);
                exchangeTwoSteps(*peer, "{\"request\":\"authAsync\",\"parameters\":{\"userName\":\"" + name
                                            + "\",\"password\":\"x\"}}");
            }
        });
    }
    for (std::thread& flooder : flooders)
        flooder.join();
    // The real user's record is still there: a few more wrong guesses and the next is not checked.
    bool throttled = false;
    for (int i = 0; i < 3 && !throttled; ++i)
        throttled =
            passwordLogin(*server, plainUser().name, "wrong").find("Too many failed logins") != std::string::npos;
    EXPECT_TRUE(throttled);
}

} // namespace
