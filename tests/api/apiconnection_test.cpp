/*
 * Tests the client connection from connect to close, mostly against local listeners: failed and
 * unanswered connects, the version check, what connected() reports, interrupts, waking a blocked
 * read and the size of replies before a login. connectFailure turns a connect into its error text,
 * waitUntil polls for a state that another thread has to reach, and answerInTurn plays the server.
 * Where a second thread runs the client, the test joins it before it judges the outcome.
 */
#include "transporttestsupport.h"

#include "apiclient/API.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

using zx::velmorant::API;
using zx::velmorant::APIError;
using zx::velmorant::checkServerApiVersion;

namespace {

// Returns the error text, or "connected" when nothing was thrown, so a test compares one string
// for both outcomes. Taking the API as an argument lets a test prepare it first, for example by
// interrupting it; the overload below makes a new one.
std::string connectFailure(const zx::velmorant::SharedApi& api, const std::string& host, uint16_t port)
{
    try {
        api->connectWithDefaults(host, port, "");
    } catch (const APIError& error) {
        EXPECT_FALSE(api->connected());
        return error.what();
    }
    return "connected";
}

std::string connectFailure(const std::string& host, uint16_t port)
{
    return connectFailure(zx::velmorant::makeSharedApi(), host, port);
}

} // namespace

TEST(ApiConnection, RefusedPortAndUnresolvableHost)
{
    // Port 0 lets the system choose a free port. The listener closes at the end of the block, so
    // the number is known but nobody listens there and the connect is refused.
    uint16_t port;
    {
        Socket closed = listenOn(kLoopback, 0);
        port = portOf(closed);
    }
    EXPECT_EQ(connectFailure("127.0.0.1", port), "Failed to establish network connection.");

    std::string unresolved = connectFailure("no-such-host.invalid", 8886);
    // The reason after the prefix comes from the system's resolver and may differ, so only the
    // start is compared: rfind with position 0 gives 0 exactly when the text begins with it. Names
    // under .invalid are reserved and do not resolve.
    EXPECT_EQ(unresolved.rfind("Failed to resolve host name: Failed to lookup host no-such-host.invalid: ", 0), 0u)
        << unresolved;
}

TEST(ApiConnection, UnansweredConnectTimesOut)
{
    // A listener whose accept queue is full drops further connection requests unanswered.
    Socket listener = listenOn(kLoopback, 0, 0);
    zx::NetAddress target(kLoopback, portOf(listener));
    std::vector<Socket> fillers;
    // These connects fill the accept queue, which has a length of 0. They are non-blocking because
    // those that find it full get no answer and would otherwise hold up the test here.
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(Socket::createTcp());
        fillers.back().setNonBlocking(true);
        ::connect(fillers.back().handle(), target.sockAddr(), target.length());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(connectFailure("127.0.0.1", target.port()), "Failed to establish network connection: Timed out.");
    // The lower bound tells a real wait from an early failure that happens to report the same
    // text.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9500));
}

TEST(ApiConnection, VersionGate)
{
    // The message is written only on a refusal, so this text must survive the accepted version 43.
    // 42 is the first one refused, and a null message pointer is allowed.
    std::string message = "untouched";
    EXPECT_TRUE(checkServerApiVersion(43, &message));
    EXPECT_EQ(message, "untouched");
    EXPECT_FALSE(checkServerApiVersion(42, &message));
    EXPECT_EQ(message,
              "This server is too old for this client and will not be used. Brellow 3.0.0 requires a server "
              "with API version 43 or newer (Brellow 3.0.0 and above); this server reports API version 42. "
              "Upgrade the server, or use a client of the server's own version.");
    EXPECT_FALSE(checkServerApiVersion(-1, nullptr));
}

TEST(ApiConnection, ConnectedSeesUnreadDataAndPeerClose)
{
    Socket listener = listenOn(kLoopback, 0);
    uint16_t port = portOf(listener);
    API api("VM", "VZ");
    // Returns before the accept below, because the kernel completes the connection while it waits
    // in the listen queue.
    api.connect("127.0.0.1", port, 10, "");
    Socket accepted(::accept4(listener.handle(), nullptr, nullptr, SOCK_CLOEXEC));
    EXPECT_TRUE(api.connected());

    // Unread data does not count as a closed connection. Asking twice shows that connected() looks
    // at the byte without taking it.
    ASSERT_EQ(sendNoSignal(accepted.handle(), "x", 1), 1);
    EXPECT_TRUE(api.connected());
    EXPECT_TRUE(api.connected()); // the byte is still there

    // A new connection whose peer closes without sending anything.
    api.connect("127.0.0.1", port, 10, "");
    Socket second(::accept4(listener.handle(), nullptr, nullptr, SOCK_CLOEXEC));
    EXPECT_TRUE(api.connected());
    second.close();
    // Gives the peer's close time to arrive. There is nothing unread in front of it, so
    // connected() must now see the end of the stream.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(api.connected());

    api.disconnect();
    api.disconnect();
    EXPECT_FALSE(api.connected());
}

TEST(ApiConnection, AdoptedLoopbackSocketKeepsItsMissingTimeout)
{
    Socket listener = listenOn(kLoopback, 0);
    Socket client = Socket::createTcp();
    zx::NetAddress target(kLoopback, portOf(listener));
    ASSERT_EQ(::connect(client.handle(), target.sockAddr(), target.length()), 0);
    // Kept because client gives up its handle to the API, while the socket option is read from the
    // same descriptor afterwards.
    int handle = client.handle();

    API api("VM", "VZ");
    api.secureSocket(client, "", true);
    EXPECT_FALSE(client.isValid());
    EXPECT_TRUE(api.connected());
    // Starts at one second so that the zeros below must come from getsockopt. A zero receive
    // timeout means that a read waits without limit.
    timeval timeout {1, 0};
    socklen_t length = sizeof timeout;
    ASSERT_EQ(::getsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &timeout, &length), 0);
    EXPECT_EQ(timeout.tv_sec, 0);
    EXPECT_EQ(timeout.tv_usec, 0);
}

TEST(ApiConnection, ConnectedLeavesTheSocketToAnotherThreadsCommand)
{
    Socket listener = listenOn(kLoopback, 0);
    Socket client = Socket::createTcp();
    zx::NetAddress target(kLoopback, portOf(listener));
    ASSERT_EQ(::connect(client.handle(), target.sockAddr(), target.length()), 0);
    Socket accepted(::accept4(listener.handle(), nullptr, nullptr, SOCK_CLOEXEC));
    API api("VM", "VZ");
    api.secureSocket(client, "", true);

    // The answer is cut off below, so the command may throw; the exception has to be caught here,
    // as one that leaves a thread ends the program.
    std::thread command([&] {
        try {
            api.getServerInfo();
        } catch (const APIError&) {
        }
    });
    // The start of an answer: the command reads it into its buffer and waits for the rest.
    ASSERT_EQ(sendNoSignal(accepted.handle(), "V", 1), 1);
    // Time for the command to take the byte. The socket is then empty while the other thread waits
    // in its read, and connected() must answer without disturbing it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(api.connected());
    ::shutdown(accepted.handle(), SHUT_RDWR);
    command.join();
    EXPECT_FALSE(api.connected());
}

namespace {

// Whether a connection to the port waits in the given TCP state ("02": the server has not
// accepted; "01": established), as the kernel lists it.
bool connectionIn(const char* state, uint16_t port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    char remotePort[8];
    // The table lists ports as four upper-case hex digits, so 8886 is looked for as ":22B6". The
    // remote column is compared, which finds the client's end of the connection and not the
    // listener.
    std::snprintf(remotePort, sizeof remotePort, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, st;
        fields >> slot >> local >> remote >> st;
        if (remote.size() > 5 && remote.compare(remote.size() - 5, 5, remotePort) == 0 && st == state)
            return true;
    }
    return false;
}

bool waitUntil(const std::function<bool()>& condition)
{
    // Up to 3000 waits of 10 ms, about 30 seconds. The condition is evaluated once more for the
    // result, so it has to stay true after it first holds.
    for (int i = 0; i < 3000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
}

} // namespace

// An interrupt reaches a connect that waits for the server to accept, and one that waits in the
// handshake for a server that accepted and never answers; after it no connect starts at all.
TEST(ApiConnection, InterruptEndsAConnectInProgress)
{
    Socket full = listenOn(kLoopback, 0, 0);
    zx::NetAddress queued(kLoopback, portOf(full));
    // Takes the one place in the queue, so the next connect to this port stays in state 02. The
    // silent listener has room: a connect there reaches 01 and then waits for an answer that does
    // not come.
    Socket filler = Socket::createTcp();
    ASSERT_EQ(::connect(filler.handle(), queued.sockAddr(), queued.length()), 0);
    Socket silent = listenOn(kLoopback2, 0);
    const std::pair<std::string, uint16_t> targets[] = {{"127.0.0.1", queued.port()},
                                                        {"127.0.0.2", portOf(silent)}};
    for (const auto& [host, port] : targets) {
        auto api = zx::velmorant::makeSharedApi();
        std::string failure;
        std::thread connecting([&, host = host, port = port] {
            try {
                api->connectWithDefaults(host, port, "", zx::velmorant::CertificateCheck::Skip);
                failure = "connected";
            } catch (const APIError& error) {
                failure = error.what();
            }
        });
        // The interrupt must meet the connect in its waiting state; sent too early it would test
        // the same thing as the last lines, where an API is interrupted before it connects.
        EXPECT_TRUE(waitUntil([&, port = port] { return connectionIn(host == "127.0.0.1" ? "02" : "01", port); }))
            << host;
        api->interrupt();
        connecting.join();
        EXPECT_EQ(failure, "The connection was interrupted.") << host;
        EXPECT_FALSE(api->isResolving());
    }
    auto after = zx::velmorant::makeSharedApi();
    after->interrupt();
    EXPECT_EQ(connectFailure(after, "127.0.0.2", portOf(silent)), "The connection was interrupted.");
}

TEST(ApiConnection, DisconnectFromAnotherThreadWakesABlockedRead)
{
    Socket listener = listenOn(kLoopback, 0);
    Socket client = Socket::createTcp();
    zx::NetAddress target(kLoopback, portOf(listener));
    ASSERT_EQ(::connect(client.handle(), target.sockAddr(), target.length()), 0);
    ApiSocket socket;
    socket.adopt(std::move(client), target);
    ASSERT_TRUE(socket.Establish("VM", "VZ", false, nullptr));

    std::thread reader([&] { EXPECT_EQ(socket.receiveMessage(nullptr), ApiSocket::Result::IoFailure); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Wakes the reader while the socket is still open. close() follows after the join, so the
    // descriptor does not go away, or get reused, under a thread that is still reading.
    socket.shutdownConnection();
    reader.join();
    socket.close();
    EXPECT_FALSE(socket.isOpen());
}

namespace {

std::string frameOf(const std::string& payload)
{
    return frameHeader("VM", static_cast<uint32_t>(payload.size())) + payload;
}

// Answers each request in turn with the given replies, then waits for the client to go.
void answerInTurn(ApiSocket& server, const std::vector<std::string>& replies)
{
    for (const std::string& reply : replies) {
        std::string request;
        if (server.receiveMessage(&request) != ApiSocket::Result::Done)
            return;
        // The replies are complete frames already, so the raw bytes are sent. The last receive
        // then keeps the connection open while the client reads a long reply.
        server.sendAll(reply.data(), reply.size());
    }
    std::string rest;
    server.receiveMessage(&rest);
}

} // namespace

TEST(ApiConnection, LargeRepliesOnlyAfterALogin)
{
    // 2 << 20 is 2097152, so the message alone has 2 MiB. Before a login such a reply makes the
    // call throw.
    const std::string large = frameOf("{\"success\":true,\"message\":\"" + std::string(2 << 20, 'x') + "\"}");
    const std::string loginAccepted = frameOf("{\"success\":true,\"message\":\"\",\"return\":{\"requestId\":7}}");
    const std::string loggedIn = frameOf("{\"success\":true,\"message\":\"\"}");

    {
        Socket listener = listenOn(kLoopback, 0);
        const uint16_t port = portOf(listener);
        ServerThread server(std::move(listener), nullptr, [&](ApiSocket& s) { answerInTurn(s, {large}); });
        API api("VM", "VZ");
        api.connect("127.0.0.1", port, 10, "");
        EXPECT_THROW(api.getServerInfo(), APIError);
    }
    {
        Socket listener = listenOn(kLoopback, 0);
        const uint16_t port = portOf(listener);
        // login takes the first two replies, the accepted request with id 7 and its result; the
        // large one answers getServerInfo and now has to arrive in full.
        ServerThread server(std::move(listener), nullptr,
                            [&](ApiSocket& s) { answerInTurn(s, {loginAccepted, loggedIn, large}); });
        API api("VM", "VZ");
        api.connect("127.0.0.1", port, 10, "");
        ASSERT_TRUE(api.login("user", "password"));
        zx::velmorant::APIResponse response;
        EXPECT_TRUE(api.getServerInfo(&response));
        EXPECT_EQ(response.message.size(), size_t(2 << 20));
    }
}
