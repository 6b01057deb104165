/*
 * Gives the transport tests their connections, certificates and payloads. A test either drives one
 * end of a socket pair by hand or lets a server thread accept a real TCP connection and run a
 * callback on it. Failures in these helpers are recorded with gtest and mostly do not stop the
 * caller, which goes on with whatever it was given. The security module is initialized before the
 * first test, and identities are generated on first use, after that point.
 */
#include "transporttestsupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <random>

namespace {

// The security module is set up once for the whole binary, as the program entry does.
class SecurityModuleEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!ApiSecurityContext::isInitialized())
            ApiSecurityContext::initialize();
    }
    void TearDown() override
    {
        if (ApiSecurityContext::isInitialized())
            ApiSecurityContext::shutdown();
    }
};

// This initializer runs before main, so the environment is registered before the tests start.
// gtest takes ownership of the object, which must not be deleted here.
[[maybe_unused]] ::testing::Environment* const sSecurityEnvironment =
    ::testing::AddGlobalTestEnvironment(new SecurityModuleEnvironment);

TlsIdentity makeIdentity(const char* name)
{
    TlsIdentity identity;
    std::string error;
    if (!generateTlsIdentity(name, 30, nullptr, false, &identity, &error))
        ADD_FAILURE() << error;
    return identity;
}

} // namespace

SocketPairPeer::SocketPairPeer(int type)
{
    int handles[2];
    // On failure the handles are never filled in, so the early return leaves both sockets
    // default-constructed.
    if (::socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, handles) != 0) {
        ADD_FAILURE() << "socketpair failed";
        return;
    }
    ours = Socket(handles[0]);
    peer = Socket(handles[1]);
}

void SocketPairPeer::write(const std::string& bytes)
{
    size_t done = 0;
    // A stream socket may accept part of the data; the loop continues from the first unsent byte.
    while (done < bytes.size()) {
        long rc = sendNoSignal(peer.handle(), bytes.data() + done, bytes.size() - done);
        if (rc <= 0) {
            ADD_FAILURE() << "peer write failed";
            return;
        }
        done += rc;
    }
}

// The time-out starts again after each piece, so a call ends after one quiet interval or when the
// other end closes. With the default, a test that expects no data waits 50 ms and gets an empty
// string.
std::string SocketPairPeer::readAvailable(int timeoutMilliseconds)
{
    std::string result;
    char buffer[65536];
    while (pollSocket(peer, PollResult::WaitRead, timeoutMilliseconds) & PollResult::Readable) {
        long rc = ::recv(peer.handle(), buffer, sizeof buffer, 0);
        if (rc <= 0)
            break;
        result.append(buffer, rc);
    }
    return result;
}

std::string SocketPairPeer::readRecord()
{
    // One recv takes one record and cuts off what exceeds 65536 bytes. An error or a closed peer
    // gives an empty string.
    std::string record(65536, '\0');
    long rc = ::recv(peer.handle(), record.data(), record.size(), 0);
    record.resize(rc > 0 ? rc : 0);
    return record;
}

// A failed ASSERT returns from this function alone; the calling test keeps running with a socket
// that is not established.
void establishPlain(ApiSocket& socket, Socket&& handle, bool serverRole)
{
    if (serverRole) {
        std::string error;
        ASSERT_TRUE(socket.acceptConnection(std::move(handle), nullptr, &error)) << error;
        return;
    }
    socket.adopt(std::move(handle), zx::NetAddress());
    std::string error;
    ASSERT_TRUE(socket.Establish("VM", "VZ", true, &error)) << error;
}

Socket listenOn(uint32_t address, uint16_t port, int backlog)
{
    Socket listener = Socket::createTcp();
    int on = 1;
    ::setsockopt(listener.handle(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    zx::NetAddress where(address, port);
    if (::bind(listener.handle(), where.sockAddr(), where.length()) != 0
        || ::listen(listener.handle(), backlog) != 0)
        ADD_FAILURE() << "cannot listen on " << where.text();
    return listener;
}

uint16_t portOf(const Socket& listener)
{
    // Asks the system for the bound address, which is how a caller that passed port 0 learns the
    // real port.
    zx::NetAddress address;
    listener.localAddress(&address);
    return address.port();
}

const TlsIdentity& serverIdentity()
{
    // Generated on the first call and then shared: tests compare this PEM with what the server
    // presented, and a new identity per call would not match.
    static const TlsIdentity sIdentity = makeIdentity("velmorant test server");
    return sIdentity;
}

const TlsIdentity& otherIdentity()
{
    static const TlsIdentity sIdentity = makeIdentity("somebody else");
    return sIdentity;
}

ServerThread::ServerThread(Socket&& listener, ApiSecurityContextRef context, Session session)
    : mListener(std::move(listener))
{
    // Started in the constructor body, once mAcceptError, declared after mThread, exists. Context
    // and session are captured by value because the thread outlives the constructor's arguments.
    mThread = std::thread([this, context, session] {
        // Without this limit, a test whose client never connects would hang in the destructor's
        // join.
        if (pollSocket(mListener, PollResult::WaitRead, 10000) != PollResult::Readable) {
            mAcceptError = "no connection";
            return;
        }
        Socket accepted(::accept4(mListener.handle(), nullptr, nullptr, SOCK_CLOEXEC));
        accepted.setReceiveTimeout(10000);
        ApiSocket socket;
        if (!socket.acceptConnection(std::move(accepted), context, &mAcceptError))
            return;
        session(socket);
    });
}

ServerThread::~ServerThread()
{
    mThread.join();
}

std::string repeatedText(size_t size)
{
    // Whole lines are added until the size is reached and the last is cut, so the result need not
    // be valid JSON.
    std::string text;
    while (text.size() < size)
        text += "{\"name\": \"velmorant\", \"size\": 12345},\n";
    text.resize(size);
    return text;
}

std::string randomBytes(size_t size)
{
    // The fixed seed yields the same bytes in every run, so a failure can be repeated.
    std::mt19937 generator(42);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

std::string frameHeader(const char* magic, uint32_t length)
{
    // Room for a two-character magic, eight hex digits and the final NUL: "VM" with length 255
    // gives "VM000000ff".
    char header[11];
    std::snprintf(header, sizeof header, "%s%8.8x", magic, length);
    return header;
}
