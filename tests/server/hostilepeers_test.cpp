// Attacks on a running stand-in instance by peers that do not play by the rules.
#include "hostilepeer.h"

#include "support/standinserver.h"

#include "apiclient/API.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <thread>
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

    // Logged-in peers announce 64 MiB each (the most a user's request may be), send 1 MiB of it
    // and stall.
    std::vector<std::unique_ptr<HostilePeer>> stalled;
    for (int i = 0; i < kPeers; ++i) {
        stalled.push_back(std::make_unique<HostilePeer>(*server));
        ASSERT_TRUE(stalled.back()->logIn(plainUser().name, plainUser().password));
        ASSERT_TRUE(stalled.back()->sendRaw("VM04000000" + std::string(1 << 20, 'x')));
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
    // 50 MiB arrived; announced were 3.2 GiB and the bombs would have inflated to 12.5 GiB.
    EXPECT_LT(grownKb, 400 * 1024);
#endif
}

// A TLS 1.2 handshake offering only the given suites; true when the server accepts one.
bool tls12HandshakeWith(const StandInServer& server, const char* ciphers)
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_security_level(context, 0);
    const bool offered = SSL_CTX_set_cipher_list(context, ciphers) == 1;
    SSL* ssl = SSL_new(context);
    const int fd = rawTcpConnect(server.address(), server.port());
    SSL_set_fd(ssl, fd);
    const bool accepted = offered && fd >= 0 && SSL_connect(ssl) == 1;
    SSL_free(ssl);
    SSL_CTX_free(context);
    if (fd >= 0)
        ::close(fd);
    return accepted;
}

TEST(HostilePeers, Tls12OnlyWithForwardSecrecyAndAuthenticatedEncryption)
{
    auto server = startServer({.address = "127.0.0.2"});
    struct Case {
        const char* ciphers;
        bool accepted;
    };
    const Case cases[] = {
        {"ECDHE-ECDSA-AES128-SHA", false},    // CBC
        {"ECDHE-ECDSA-AES256-SHA384", false}, // CBC
        {"AES128-GCM-SHA256", false},         // no forward secrecy
        {"AES128-SHA", false},
        {"ECDHE-ECDSA-AES128-GCM-SHA256", true},
        {"ECDHE-ECDSA-CHACHA20-POLY1305", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tls12HandshakeWith(*server, c.ciphers), c.accepted) << c.ciphers;
}

long settledThreads(pid_t pid, long expected, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    long threads = test_support::processThreads(pid);
    while (threads != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        threads = test_support::processThreads(pid);
    }
    return threads;
}

TEST(HostilePeers, APeerThatStopsReadingIsLetGo)
{
    auto server = startServer();
    SharedApi bystander = server->connect();
    ASSERT_TRUE(bystander->login(plainUser().name, plainUser().password));
    const long threads = test_support::processThreads(server->pid());

    // Requests without ever reading a reply, until neither side's buffers take more.
    HostilePeer peer(*server);
    const std::string request = nativeFrame("{\"request\":\"getServerInfo\"}");
    const int fd = peer.socket().socket().handle();
    for (int i = 0; i < 1000000; ++i) {
        if (::send(fd, request.data(), request.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0)
            break;
    }
    // Its connection thread gives up on the writes and ends; everyone else is served meanwhile.
    APIResponse response;
    EXPECT_TRUE(bystander->getThirdPartyLicenses(&response)) << response.message;
    EXPECT_EQ(settledThreads(server->pid(), threads, 120), threads);
    EXPECT_TRUE(bystander->getServerInfo(&response)) << response.message;
}

TEST(HostilePeers, StateFoldersAreMadePrivate)
{
    char scratch[] = "/tmp/velmorant-private-XXXXXX";
    ASSERT_NE(::mkdtemp(scratch), nullptr);
    const std::string state = std::string(scratch) + "/new/state";
    auto server = startServer({.extraArguments = {"--encryption-state-dir", state + "/identity"}});
    for (const std::string& folder : {std::string(scratch) + "/new", state, state + "/identity"}) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    server.reset();
    std::filesystem::remove_all(scratch);
}

TEST(HostilePeers, LineBreaksInCommandAndUserNamesCannotForgeLogLines)
{
    auto server = startServer();
    HostilePeer peer(*server);
    ASSERT_FALSE(peer.exchange("{\"request\":\"nothing\\nFORGED: admin logged in\"}").empty());
    EXPECT_FALSE(peer.logIn("x\\r\\nFORGED: \\\"admin\\\" logged in", "wrong"));

    const std::string log = server->logText();
    EXPECT_NE(log.find("nothing\\nFORGED"), std::string::npos) << log;
    EXPECT_NE(log.find("x\\r\\nFORGED"), std::string::npos) << log;
    EXPECT_EQ(log.find("\nFORGED"), std::string::npos) << log;
}

// The soft open-file limit of a process, from its /proc limits; -1 when unreadable.
long softOpenFileLimit(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Max open files", 0) == 0)
            return std::stol(line.substr(26));
    }
    return -1;
}

TEST(HostilePeers, IdleConnectionsNeverLockOutANewClientAndAreClosedAtTheirDeadline)
{
    constexpr int kIdle = 1100;
    rlimit ours {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &ours), 0);
    if (ours.rlim_max < kIdle + 200)
        GTEST_SKIP() << "the hard open-file limit is too low for this test";
    // The server starts with the usual soft limit of 1,024 and must raise it itself; the test
    // raises its own for the idle connections it holds.
    rlimit usual = ours;
    usual.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &usual), 0);
    auto server = startServer();
    ours.rlim_cur = ours.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &ours), 0);
    EXPECT_EQ(softOpenFileLimit(server->pid()), static_cast<long>(ours.rlim_max));

    std::vector<int> idle;
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(rawTcpConnect(server->address(), server->port()));
        ASSERT_GE(idle.back(), 0) << i;
    }
    // The server may still be working through the queue of idle ones (slowly under a sanitizer);
    // a client that times out waiting simply tries again.
    SharedApi api;
    APIResponse response;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool served = false;
    while (!served && std::chrono::steady_clock::now() < deadline) {
        try {
            api = server->connect();
            served = api->login(plainUser().name, plainUser().password) && api->getServerInfo(&response);
        } catch (const APIError&) {
        }
        if (!served)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(served) << response.message;
    for (int fd : idle)
        ::close(fd);

    // Handshake and login have one deadline in all, however the peer trickles its bytes.
    HostilePeer slow(*server);
    slow.sendRaw("VM");
    EXPECT_TRUE(slow.closedByServer(120000));
    EXPECT_TRUE(api->getServerInfo(&response)) << response.message;
}

} // namespace
