// How the stand-in serves: heartbeats, TLS, bad peers, discovery and its command line.
#include "support/standinserver.h"

#include "apiclient/API.h"
#include "apiclient/ServerInfo.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace zx::velmorant;
using test_support::StandInOptions;
using test_support::StandInServer;
using test_support::adminUser;
using test_support::plainUser;

namespace {

std::unique_ptr<StandInServer> startServer(StandInOptions options = {})
{
    auto server = std::make_unique<StandInServer>(std::move(options));
    std::string error;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    // After a failed start the caller still gets the object and carries on.
    EXPECT_TRUE(server->start(&error)) << error;
    return server;
}

// A raw TCP connection to an instance, for peers that do not follow the protocol.
int rawConnect(const StandInServer& server)
{
    // The caller owns the descriptor and has to close it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    ::inet_pton(AF_INET, server.address().c_str(), &address.sin_addr);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// True when the server closed the connection within the time.
bool closedByServer(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    // A timeout gives 0 and an error gives -1; both count as not closed.
    if (::poll(&p, 1, timeoutMs) != 1)
        return false;
    char byte;
    // An orderly end reads as 0 and a reset as -1, so both count as closed. A byte of data means
    // the connection still lives, and that byte is consumed.
    return ::recv(fd, &byte, 1, 0) <= 0;
}

void waitForThreads(pid_t pid, long expected)
{
    // Connection threads end some time after their sockets close, so the count is polled every 20
    // ms for up to 30 s. The check after the loop reads it once more, so a failure shows the count
    // that remained.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (test_support::processThreads(pid) != expected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(test_support::processThreads(pid), expected);
}

TEST(Heartbeats, KeepASlowCommandAlivePastTheReceiveTimeout)
{
    // The client's reads time out after 15 s; the answer takes 17 s.
    auto server = startServer({.extraArguments = {"--test-delay", "getServerInfo=17000"}});
    SharedApi api = server->connect();
    const auto started = std::chrono::steady_clock::now();
    APIResponse response;
    EXPECT_TRUE(api->getServerInfo(&response)) << response.message;
    // The lower bound proves that the delay really took effect; a quick answer would pass the
    // other checks without testing any heartbeat.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(17));
    EXPECT_TRUE(api->connected());
}

// The client offers the address the server sees as a link's host and adds the API port itself:
// a peer's own port in it would make links that reach nothing.
TEST(ServerInfo, ReportsTheClientsAddressWithoutItsPort)
{
    for (const char* address : {"127.0.0.1", "127.0.0.2"}) {
        auto server = startServer({.address = address});
        APIResponse response;
        ASSERT_TRUE(server->connect()->getServerInfo(&response)) << address;
        EXPECT_EQ(response.returnValue.child("user").child("clientAddress").asString(), "127.0.0.1") << address;
    }
}

TEST(Tls, ServedOnEveryAddressButLoopbackOne)
{
    auto server = startServer({.address = "127.0.0.2"});
    const std::string certificate = server->certificatePem();
    ASSERT_NE(certificate.find("BEGIN CERTIFICATE"), std::string::npos);

    SharedApi api = server->connect();
    std::string presented;
    ASSERT_TRUE(api->peerCertificatePem(&presented));
    // The certificate seen on the wire has to be the very one the instance reports, since clients
    // pin that text.
    EXPECT_EQ(presented, certificate);
    ASSERT_TRUE(api->login(plainUser().name, plainUser().password));
    APIResponse response;
    EXPECT_TRUE(api->getServerInfo(&response));

    // Another instance's certificate is not this one.
    auto other = startServer({.address = "127.0.0.2"});
    // The port belongs to the first instance and the pinned certificate to the second, so connect
    // must throw instead of returning an unpinned session.
    SharedApi wrongPin = makeSharedApi();
    EXPECT_THROW(wrongPin->connect("127.0.0.2", server->port(), 20, other->certificatePem()), APIError);
}

TEST(Tls, IdentityFolderIsPrivateAndKeptAcrossStarts)
{
    auto server = startServer();
    const std::string identity = server->stateDir() + "/identity";
    struct stat info {};
    ASSERT_EQ(::stat(identity.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries. The folder is open to its owner
    // alone, and so are the files checked below, with 0600.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    for (const char* file : {"/server.key", "/server.crt", "/server-uid"}) {
        ASSERT_EQ(::stat((identity + file).c_str(), &info), 0) << file;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
    }
    // Certificate and uid are read while the first instance still runs, as the uid comes over a
    // connection to it.
    const std::string before = server->certificatePem();
    APIResponse response;
    ASSERT_TRUE(server->connect()->getServerInfo(&response));
    const std::string uid(response.returnValue.child("serverUid").asString());

    // A second instance on the same state folder keeps identity and uid.
    server->stop();
    StandInServer again({.stateDir = server->stateDir()});
    std::string error;
    ASSERT_TRUE(again.start(&error)) << error;
    EXPECT_EQ(again.certificatePem(), before);
    ASSERT_TRUE(again.connect()->getServerInfo(&response));
    EXPECT_EQ(response.returnValue.child("serverUid").asString(), uid);
}

TEST(BadPeers, GarbageOrATruncatedFrameCostsOnlyThatConnection)
{
    auto server = startServer();
    // The bystander connects and logs in before the threads are counted, so its connection is part
    // of the baseline. It needs the login because the licences it asks for later are refused to an
    // anonymous session.
    SharedApi bystander = server->connect();
    ASSERT_TRUE(bystander->login(plainUser().name, plainUser().password));
    const long threads = test_support::processThreads(server->pid());

    struct Case {
        const char* name;
        std::string bytes;
        bool peerShutsDown; // the peer ends its side after sending; else the server objects at once
    };
    // A frame is two letters, eight hex digits of length, then the payload. "VM00000100" announces
    // 256 bytes but only 11 follow, and "VM0000" stops after 6 of the 10 header bytes.
    // "VZ0000000c" announces 12 bytes and gets all 12, so there the content is what fails.
    const Case cases[] = {
        {"unknown magic", "XY00000010{}", false},
        {"bad length digits", "VM0000001G{}", false},
        {"empty frame", "VM00000000", false},
        {"compressed frame too short", "VZ00000005abcde", false},
        {"compressed frame that does not inflate", "VZ0000000c00000010garb", false},
        {"frame larger than the cap", "VMffffffff", false},
        {"closed mid-frame", "VM00000100{\"request\":", true},
        {"closed mid-header", "VM0000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = rawConnect(*server);
        ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
        // Ends the sending side only: the server sees the end of the stream in mid-frame, while
        // this socket can still observe the server closing its side.
        if (c.peerShutsDown)
            ::shutdown(fd, SHUT_WR);
        // Measured only once the server has let go of every bad peer: a peer that is closed before
        // the server accepted it would start its connection thread after the count.
        EXPECT_TRUE(closedByServer(fd, 30000));
        ::close(fd);
        APIResponse response;
        EXPECT_TRUE(bystander->getThirdPartyLicenses(&response)) << response.message;
    }
    // Back at the baseline, no bad peer has left a connection thread behind.
    waitForThreads(server->pid(), threads);
}

// A datagram to the instance's API port, and the reply if one comes within the time.
std::string discoveryExchange(const StandInServer& server, const std::string& datagram, int timeoutMs)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    ::inet_pton(AF_INET, server.address().c_str(), &address.sin_addr);
    ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    std::string reply;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) == 1) {
        // Larger than any reply the tests expect (33 bytes), because a datagram is cut to the
        // buffer and an overlong reply would otherwise pass for a right one.
        char buffer[64];
        sockaddr_in source{};
        socklen_t length = sizeof source;
        const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&source), &length);
        // A reply from another port counts as none, so an empty result means either silence or a
        // wrong source.
        if (n > 0 && ntohs(source.sin_port) == server.port())
            reply.assign(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return reply;
}

TEST(Discovery, AnswersOnlyAnExactProbe)
{
    auto server = startServer();
    const std::string nonce = "0123456789abcdef";
    // The probe is 32 bytes: 0x7F, the 15 characters of the text and a nonce of 16. The reply has
    // the same layout and must return the nonce unchanged.
    const std::string probe = std::string("\x7FVelmorant Hello", 16) + nonce;
    EXPECT_EQ(discoveryExchange(*server, probe, 2000), std::string("\x7FVelmorant Here!", 16) + nonce);

    // One byte less and one byte more, 31 and 33, must both meet silence, and so each check waits
    // out its full 300 ms.
    EXPECT_EQ(discoveryExchange(*server, probe.substr(0, 31), 300), "");
    EXPECT_EQ(discoveryExchange(*server, probe + "x", 300), "");
    std::string wrongText = probe;
    // Index 10 is the space between the two words: the length stays 32 and only the text is wrong.
    wrongText[10] = 'X';
    EXPECT_EQ(discoveryExchange(*server, wrongText, 300), "");
}

TEST(Discovery, FaultyRepliesForClientTests)
{
    const std::string nonce = "0123456789abcdef";
    const std::string probe = std::string("\x7FVelmorant Hello", 16) + nonce;
    const std::string reply = std::string("\x7FVelmorant Here!", 16) + nonce;
    // The first fault keeps the right length of 32 and differs in content; the other two are one
    // byte off. In each case the leading 16 bytes stay intact, so that a client test gets past the
    // text and meets the fault itself.
    const struct {
        const char* fault;
        size_t size;
    } cases[] = {{"wrong-nonce", 32}, {"short", 31}, {"long", 33}};
    for (const auto& c : cases) {
        auto server = startServer({.extraArguments = {"--test-discovery-reply", c.fault}});
        const std::string answer = discoveryExchange(*server, probe, 2000);
        EXPECT_EQ(answer.size(), c.size) << c.fault;
        EXPECT_NE(answer, reply) << c.fault;
        EXPECT_EQ(answer.substr(0, 16), reply.substr(0, 16)) << c.fault;
    }
    EXPECT_EQ(test_support::runServerExecutable({"server", "--state-dir", "/nonexistent", "--test-discovery-reply", "loud"},
                                                5000),
              64);
}

TEST(CommandLine, UnknownOptionExitsWith64AndLogsTheReason)
{
    // An array and not a pointer to a literal, since mkdtemp writes the final name over the X's.
    char folder[] = "/tmp/velmorant-cmdline-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string log = std::string(folder) + "/server.log";
    EXPECT_EQ(test_support::runServerExecutable(
                  {"server", "--state-dir", folder, "--log", log, "--no-such-option", "1"}, 5000),
              64);
    // The process has ended by now, so the log is complete when it is read.
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("no-such-option"), std::string::npos) << text;

    // The first argument has to be "server", and a port has to be a number; either mistake ends in
    // 64 as well.
    EXPECT_EQ(test_support::runServerExecutable({"not-server", "--state-dir", folder}, 5000), 64);
    EXPECT_EQ(test_support::runServerExecutable({"server", "--state-dir", folder, "--api-port", "x"}, 5000), 64);
    std::filesystem::remove_all(folder);
}

// A stand-in whose starting process ended (a crashed test) stops by itself instead of running on.
TEST(CommandLine, StopsWhenTheParentPipeCloses)
{
    char folder[] = "/tmp/velmorant-cmdline-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[1]);
    // The reading end is handed to the child by the last argument. The server stops in good order,
    // so the code is 0, and it gets 20 s because it may start fully first.
    EXPECT_EQ(test_support::runServerExecutable(
                  {"server", "--state-dir", folder, "--api-port", "0", "--parent-pipe-fd", std::to_string(ends[0])},
                  20000, {ends[0]}),
              0);
    ::close(ends[0]);
    // Descriptor 250 is named but not handed over, which counts as a bad command line and not as a
    // parent that has gone.
    EXPECT_EQ(test_support::runServerExecutable(
                  {"server", "--state-dir", folder, "--api-port", "0", "--parent-pipe-fd", "250"}, 5000),
              64);
    std::filesystem::remove_all(folder);
}

TEST(CommandLine, AcceptsEveryOptionOfTheEmbeddedLaunch)
{
    auto server = startServer({.inheritedConnection = true,
                               .extraArguments = {"--recv-port", "5000", "--default-file-driver", "mem_map",
                                                  "--max-file-write-cache-size", "1048576", "--client-revision",
                                                  "2651", "--recv-tcp-port", "5000", "--disable-telemetry"}});
    SharedApi local = server->adoptInheritedConnection();
    APIResponse response;
    ASSERT_TRUE(local->getServerInfo(&response));
    ServerInfo info;
    readServerInfo(response.returnValue, info);
    // Both port options carry 5000, and the server must report that value back; for the other
    // options a successful start is enough.
    EXPECT_EQ(info.receiverPort, 5000);
}

} // namespace
