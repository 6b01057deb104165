/*
 * Exercises the address and socket wrappers against the machine's own loopback interface and
 * resolver, without fakes. Setters are checked by reading their effect back, and pollSocket is
 * checked against sockets brought into a known state first. Tests that need a peer listen on port
 * 0 and ask portOf which port the system chose, so they depend on no fixed port being free.
 */
#include "transporttestsupport.h"

#include "arch/NetAddress.h"
#include "arch/Socket.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

TEST(NetAddress, TextForms)
{
    zx::NetAddress local(kLoopback, 8886);
    EXPECT_EQ(local.text(), "127.0.0.1:8886");
    EXPECT_EQ(local.hostText(), "127.0.0.1");
    EXPECT_TRUE(local.isLoopback());
    // A second loopback address answers false, which is what lets the TLS tests get an encrypted
    // connection on one machine.
    EXPECT_FALSE(zx::NetAddress(kLoopback2, 8886).isLoopback());
    // The number is read with its most significant byte first: 0A.00.00.05 gives 10.0.0.5.
    EXPECT_EQ(zx::NetAddress(0x0A000005, 8886).text(), "10.0.0.5:8886");

    zx::NetAddress empty;
    EXPECT_EQ(empty.length(), 0);
    EXPECT_EQ(empty.hostText(), "<unknown>");
    EXPECT_EQ(empty.text(), "<unknown>");
}

TEST(NetAddress, ResolvesTrimmedHostAndQuotesItOnFailure)
{
    zx::NetAddress address;
    std::string error;
    ASSERT_TRUE(resolveHost(" \tlocalhost \r\n", 8886, &address, &error, kResolveStream)) << error;
    EXPECT_EQ(address.text(), "127.0.0.1:8886");

    // The message quotes the host untrimmed, hence two spaces after "host": one from the message,
    // one from the input. Only the beginning is compared, because the code that follows comes from
    // the resolver.
    EXPECT_FALSE(resolveHost(" no-such-host.invalid ", 1, &address, &error, kResolveStream));
    EXPECT_EQ(error.rfind("Failed to lookup host  no-such-host.invalid : (Error code ", 0), 0u) << error;
}

TEST(NetAddress, ReverseLookupOfLoopbackIsLocalhost)
{
    std::string name;
    EXPECT_TRUE(zx::NetAddress(kLoopback, 0).hostName(&name, nullptr));
    EXPECT_EQ(name, "localhost");
}

TEST(Socket, ErrorCodesMapFromErrno)
{
    // Different errors may share a code, as ENOTSOCK and EINVAL do, and both 0 and the unlisted
    // ENOENT fall through to 22.
    const std::pair<int, int> cases[] = {
        {EINTR, 1}, {EBADF, 2}, {EAGAIN, 4}, {EINPROGRESS, 5}, {ECONNRESET, 13},
        {ETIMEDOUT, 17}, {ECONNREFUSED, 18}, {ENOTSOCK, 21}, {EINVAL, 21}, {0, 22}, {ENOENT, 22},
    };
    for (auto [error, code] : cases)
        EXPECT_EQ(socketErrorCode(error), code) << "errno " << error;
}

TEST(Socket, OptionsAndCloseOnExec)
{
    Socket socket = Socket::createTcp();
    ASSERT_TRUE(socket.isValid());
    EXPECT_TRUE(::fcntl(socket.handle(), F_GETFD) & FD_CLOEXEC);

    ASSERT_TRUE(socket.setKeepAlive(10));
    int idle = 0, interval = 0;
    socklen_t length = sizeof idle;
    ::getsockopt(socket.handle(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, &length);
    ::getsockopt(socket.handle(), IPPROTO_TCP, TCP_KEEPINTVL, &interval, &length);
    EXPECT_EQ(idle, 10);
    EXPECT_EQ(interval, 1);

    ASSERT_TRUE(socket.setReceiveTimeout(15000));
    int timeout = 0;
    ASSERT_TRUE(socket.receiveTimeout(&timeout));
    EXPECT_EQ(timeout, 15000);

    // The source must give up its handle, or two objects would own one descriptor.
    Socket moved = std::move(socket);
    EXPECT_FALSE(socket.isValid());
    EXPECT_TRUE(moved.isValid());
}

TEST(Socket, IdleConnectedSocketIsWritableOnly)
{
    Socket listener = listenOn(kLoopback, 0);
    Socket client = Socket::createTcp();
    zx::NetAddress target(kLoopback, portOf(listener));
    ASSERT_EQ(::connect(client.handle(), target.sockAddr(), target.length()), 0);
    // The system completes the connection without an accept, so there is room to send and nothing
    // to read.
    EXPECT_EQ(pollSocket(client, PollResult::WaitRead | PollResult::WaitWrite, 0), PollResult::Writable);

    zx::NetAddress peer;
    ASSERT_TRUE(client.peerAddress(&peer));
    EXPECT_EQ(peer.text(), target.text());
}

TEST(Socket, RefusedNonBlockingConnectIsNotWritable)
{
    uint16_t port;
    {
        // Closing this listener at the end of the block leaves a port number on which nobody
        // should be listening.
        Socket closed = listenOn(kLoopback, 0);
        port = portOf(closed);
    }
    Socket client = Socket::createTcp();
    ASSERT_TRUE(client.setNonBlocking(true));
    zx::NetAddress target(kLoopback, port);
    int rc = ::connect(client.handle(), target.sockAddr(), target.length());
    ASSERT_TRUE(rc == 0 || errno == EINPROGRESS);
    int result = pollSocket(client, PollResult::WaitWrite, 5000);
    // The system can flag a failed connect as writable together with an error; callers must not
    // take that for a connection.
    EXPECT_NE(result & PollResult::Writable, PollResult::Writable) << result;
    EXPECT_NE(result, PollResult::TimedOut);
    // Reading a pending socket error clears it, so this also shows that polling left it for the
    // caller.
    EXPECT_EQ(socketPendingError(client), ECONNREFUSED);
}

TEST(Socket, PollAfterThePeerHungUp)
{
    SocketPairPeer pair;
    pair.peer.close();
    // Hang-up with the end of the stream to read: readable; asked for nothing: neither.
    EXPECT_EQ(pollSocket(pair.ours, PollResult::WaitRead, 0), PollResult::Readable);
    EXPECT_EQ(pollSocket(pair.ours, 0, 0), PollResult::Other);
    // An invalid socket comes back as TimedOut, so callers cannot tell it from a quiet one by the
    // result.
    EXPECT_EQ(pollSocket(Socket(), PollResult::WaitRead, 0), PollResult::TimedOut);
}
