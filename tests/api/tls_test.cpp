#include "transporttestsupport.h"

#include "apiclient/API.h"
#include "arch/Logger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using zx::velmorant::API;
using zx::velmorant::APIError;
using zx::velmorant::CertificateCheck;

namespace {

// A TLS listener on 127.0.0.2 that answers one connection with the given identity and echoes
// one message when the handshake succeeds.
class TlsServer {
public:
    explicit TlsServer(const TlsIdentity& identity, uint32_t address = kLoopback2)
    {
        std::string error;
        ApiSecurityContextRef context;
        // On plain loopback the context stays null, and the server thread then talks without TLS.
        if (address != kLoopback) {
            context = createServerSecurityContext(identity.certificatePem, identity.keyPem, &error);
            EXPECT_TRUE(context) << error;
        }
        Socket listener = listenOn(address, 0);
        // The port has to be read before the listener is moved into the thread.
        mPort = portOf(listener);
        mThread = std::make_unique<ServerThread>(std::move(listener), context, [](ApiSocket& socket) {
            std::string message;
            if (socket.receiveMessage(&message) == ApiSocket::Result::Done)
                socket.sendMessage(message, true, 0);
        });
    }
    uint16_t port() const { return mPort; }

private:
    uint16_t mPort = 0;
    // Held by pointer because the thread can start only after the constructor body has opened the
    // listener.
    std::unique_ptr<ServerThread> mThread;
};

// Returns the error text of a failed connect, or an empty string when it succeeded. Each call
// starts its own server, since a server answers one connection.
std::string connectError(const std::string& pem, CertificateCheck check, const TlsIdentity& identity)
{
    TlsServer server(identity);
    API api("VM", "VZ");
    try {
        api.connect("127.0.0.2", server.port(), 20, pem, check);
    } catch (const APIError& error) {
        return error.what();
    }
    return std::string();
}

// Makes a certificate signed by the given authority; the false marks it as a leaf where the
// authority itself was made with true.
TlsIdentity issuedBy(const TlsIdentity& authority)
{
    TlsIdentity leaf;
    std::string error;
    EXPECT_TRUE(generateTlsIdentity("leaf", 30, &authority, false, &leaf, &error)) << error;
    return leaf;
}

// The log callback is a plain function that cannot capture anything, so the lines go to a variable
// at file level. The test that uses it must clear it first.
std::vector<std::string> sWarnings;
void collectWarnings(void*, int level, const char* line)
{
    if (level == LogLevel::Warning)
        sWarnings.push_back(line);
}

} // namespace

TEST(Tls, UnverifiedConnectYieldsTheServerCertificate)
{
    // Log settings are shared by the whole process, so they are saved here and put back before the
    // first ASSERT, which could otherwise leave the test with the callback still installed.
    LogSettings saved = logSettings();
    LogSettings settings = saved;
    settings.mask |= LogLevel::Warning;
    settings.callback = collectWarnings;
    installLogSettings(settings);
    sWarnings.clear();

    TlsServer server(serverIdentity());
    API api("VM", "VZ");
    api.connect("127.0.0.2", server.port(), 20, "", CertificateCheck::Skip);
    installLogSettings(saved);

    std::string pem;
    ASSERT_TRUE(api.peerCertificatePem(&pem));
    // Skipping the check does not discard the certificate: the caller can still fetch it, for
    // instance to pin it on the next connect.
    EXPECT_EQ(pem, serverIdentity().certificatePem);
    ASSERT_EQ(sWarnings.size(), 1u);
    EXPECT_NE(sWarnings[0].find("does not verify the server's certificate"), std::string::npos);
}

TEST(Tls, PinnedCertificateDecides)
{
    const std::string notRecognized = "Certificate verification failed: server identity not recognized.";
    // With no issuer given, the authority signs itself. The lambda lets the result be const.
    const TlsIdentity authority = [] {
        TlsIdentity ca;
        generateTlsIdentity("test authority", 30, nullptr, true, &ca, nullptr);
        return ca;
    }();
    const TlsIdentity leaf = issuedBy(authority);
    std::string damaged = serverIdentity().certificatePem + otherIdentity().certificatePem;
    // The opening line of a certificate block takes 28 characters, so offset 100 falls in the
    // encoded body of the second block, where '#' is not a legal character. The first block stays
    // intact.
    damaged[serverIdentity().certificatePem.size() + 100] = '#';

    // An empty expected text means that the connect succeeds. The pinned text may hold several
    // certificates, and one match is enough: either the served certificate itself, even without
    // its issuer, or the authority that signed it. Blank text trusts nobody and does not switch
    // the check off, and one damaged block rejects the whole text although the matching
    // certificate before it is good.
    struct Case {
        const char* name;
        std::string pem;
        CertificateCheck check;
        // A reference, so the identity must outlive the table; a temporary would not do here.
        const TlsIdentity& served;
        std::string expected;
    } cases[] = {
        {"own certificate pinned", serverIdentity().certificatePem, CertificateCheck::Verify, serverIdentity(), ""},
        {"among others", otherIdentity().certificatePem + serverIdentity().certificatePem,
         CertificateCheck::Verify, serverIdentity(), ""},
        {"another certificate", otherIdentity().certificatePem, CertificateCheck::Verify, serverIdentity(),
         notRecognized + "[Error No: 18]"},
        {"single space", " ", CertificateCheck::Verify, serverIdentity(), notRecognized + "[Error No: 18]"},
        {"empty text still verifies", "", CertificateCheck::Verify, serverIdentity(), notRecognized + "[Error No: 18]"},
        {"damaged second block", damaged, CertificateCheck::Verify, serverIdentity(), "Failed to set trusted certs."},
        {"leaf of an authority pinned", leaf.certificatePem, CertificateCheck::Verify, leaf, ""},
        {"authority pinned", authority.certificatePem, CertificateCheck::Verify, leaf, ""},
        {"leaf of an authority unpinned", otherIdentity().certificatePem, CertificateCheck::Verify, leaf,
         notRecognized + "[Error No: 20]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(connectError(c.pem, c.check, c.served), c.expected) << c.name;
}

TEST(Tls, ServerThatDoesNotSpeakTlsFailsTheHandshake)
{
    Socket listener = listenOn(kLoopback2, 0);
    uint16_t port = portOf(listener);
    // With a null context the server sends these 23 bytes raw, and the client receives them where
    // it expects a handshake.
    ServerThread server(std::move(listener), nullptr, [](ApiSocket& socket) {
        socket.sendAll("not TLS at all, sorry\r\n", 23);
    });
    API api("VM", "VZ");
    try {
        api.connect("127.0.0.2", port, 20, "", CertificateCheck::Skip);
        // Reached only if connect returned without throwing.
        ADD_FAILURE() << "connected";
    } catch (const APIError& error) {
        EXPECT_STREQ(error.what(), "Failed to establish secure connection.");
    }
    EXPECT_FALSE(api.connected());
}

TEST(Tls, LoopbackStaysPlainEvenWithAPinnedCertificate)
{
    TlsServer server(serverIdentity(), kLoopback);
    API api("VM", "VZ");
    // The pinned certificate belongs to another identity, so had TLS been attempted, this connect
    // would have thrown.
    api.connect("127.0.0.1", server.port(), 20, otherIdentity().certificatePem);
    std::string pem = "unchanged";
    // On a plain connection the call still succeeds and empties the string, so success alone does
    // not mean there was a certificate.
    EXPECT_TRUE(api.peerCertificatePem(&pem));
    EXPECT_EQ(pem, "");
}

TEST(Tls, CertificatesAsText)
{
    std::string first = certificatesAsText(serverIdentity().certificatePem);
    std::string second = certificatesAsText(otherIdentity().certificatePem);
    EXPECT_NE(first.find("Subject: CN=velmorant test server"), std::string::npos) << first;
    // Each block is converted on its own, in order, and the texts are joined with nothing between
    // them.
    EXPECT_EQ(certificatesAsText(serverIdentity().certificatePem + otherIdentity().certificatePem), first + second);
    EXPECT_EQ(certificatesAsText("no certificate here"), "");
    std::string damaged = serverIdentity().certificatePem;
    // Position 80 lies in the first encoded line, after the 28 characters of the opening line. A
    // damaged block yields no text at all, not a partial description.
    damaged[80] = '#';
    EXPECT_EQ(certificatesAsText(damaged), "");
}

TEST(Tls, BothRolesExchangeFramesOverTls)
{
    std::string error;
    ApiSecurityContextRef serverContext =
        createServerSecurityContext(serverIdentity().certificatePem, serverIdentity().keyPem, &error);
    ASSERT_TRUE(serverContext) << error;
    Socket listener = listenOn(kLoopback2, 0);
    uint16_t port = portOf(listener);
    ServerThread server(std::move(listener), serverContext, [](ApiSocket& socket) {
        std::string message;
        // Echoes until the client closes, when receiveMessage stops returning Done.
        while (socket.receiveMessage(&message) == ApiSocket::Result::Done)
            socket.sendMessage(message, true, 0);
    });

    Socket client = Socket::createTcp();
    zx::NetAddress target(kLoopback2, port);
    ASSERT_EQ(::connect(client.handle(), target.sockAddr(), target.length()), 0);
    ApiSocket socket;
    socket.adopt(std::move(client), target);
    ApiSecurityContextRef clientContext = createClientSecurityContext();
    // Trust has to be in place before Establish, because the server's certificate is judged during
    // the handshake.
    ASSERT_TRUE(clientContext->setTrustedCertificates(serverIdentity().certificatePem));
    socket.attachContext(clientContext);
    ASSERT_TRUE(socket.Establish("VM", "VZ", false, &error)) << error;
    EXPECT_TRUE(socket.isTls());

    // The sizes run from 2 bytes to well beyond a single TLS record, which carries at most 16384:
    // the random message alone needs 13 records. Random bytes also show that the content need not
    // be text.
    for (const std::string& message : {std::string("{}"), repeatedText(1 << 20), randomBytes(200000)}) {
        ASSERT_EQ(socket.sendMessage(message, true, 0), ApiSocket::Result::Done);
        std::string echoed;
        ASSERT_EQ(socket.receiveMessage(&echoed), ApiSocket::Result::Done);
        // Compared inside EXPECT_TRUE so that a mismatch does not print a megabyte of data.
        EXPECT_TRUE(echoed == message);
    }
    socket.close();
}

TEST(Tls, WritingToAClosedTlsPeerFailsWithoutASignal)
{
    std::string error;
    ApiSecurityContextRef serverContext =
        createServerSecurityContext(serverIdentity().certificatePem, serverIdentity().keyPem, &error);
    Socket listener = listenOn(kLoopback2, 0);
    uint16_t port = portOf(listener);
    {
        // The server hangs up as soon as its handler runs, so each later write goes to a closed
        // peer.
        ServerThread server(std::move(listener), serverContext, [](ApiSocket& socket) { socket.close(); });
        Socket client = Socket::createTcp();
        zx::NetAddress target(kLoopback2, port);
        ASSERT_EQ(::connect(client.handle(), target.sockAddr(), target.length()), 0);
        API api("VM", "VZ");
        api.secureSocket(client, "", false, CertificateCheck::Skip);
        // Gives the server time to close before the client starts writing.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Writing to a closed connection normally raises SIGPIPE, which would end the whole test
        // program; here it must surface as an exception. The loop is there because the system may
        // still accept some data before it reports the hang-up.
        EXPECT_THROW(
            {
                for (int i = 0; i < 50; ++i)
                    api.call(randomBytes(100000));
            },
            APIError);
        EXPECT_FALSE(api.connected());
    }
}

TEST(Tls, DisconnectFromAnotherThreadEndsACallWaitingForItsAnswer)
{
    std::string error;
    ApiSecurityContextRef serverContext =
        createServerSecurityContext(serverIdentity().certificatePem, serverIdentity().keyPem, &error);
    Socket listener = listenOn(kLoopback2, 0);
    uint16_t port = portOf(listener);
    // The server takes the request and never answers; it ends when the client goes away.
    ServerThread server(std::move(listener), serverContext, [](ApiSocket& socket) {
        std::string message;
        while (socket.receiveMessage(&message) == ApiSocket::Result::Done) {
        }
    });
    Socket client = Socket::createTcp();
    zx::NetAddress target(kLoopback2, port);
    ASSERT_EQ(::connect(client.handle(), target.sockAddr(), target.length()), 0);
    API api("VM", "VZ");
    // The check argument is left at its default here, and the server's own certificate is pinned.
    api.secureSocket(client, serverIdentity().certificatePem, true);

    // Written by the calling thread and read only after join, so it needs no lock.
    std::string failure;
    std::thread caller([&] {
        try {
            api.call("{\"request\": \"getServerInfo\"}");
        } catch (const APIError& error) {
            failure = error.what();
        }
    });
    // The pause lets the call send its request and settle into waiting. A disconnect that came
    // earlier could fail at another step, with a different message.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // This has to wake the blocked receive in the other thread; if it did not, the join below
    // would hang.
    api.disconnect();
    caller.join();
    EXPECT_EQ(failure, "Failed to receive response.");
    EXPECT_FALSE(api.connected());
}

TEST(Tls, ServerHandshakeIsBoundedAndTheTimeoutRestored)
{
    std::string error;
    ApiSecurityContextRef serverContext =
        createServerSecurityContext(serverIdentity().certificatePem, serverIdentity().keyPem, &error);
    SocketPairPeer pair;
    // A handshake needs both sides to take turns, so the client runs in its own thread while this
    // one accepts.
    std::thread client([&] {
        ApiSocket socket;
        socket.adopt(std::move(pair.peer), zx::NetAddress());
        socket.attachContext(createClientSecurityContext());
        // No trusted certificates were set on this context, yet with true as the third argument
        // the handshake succeeds.
        EXPECT_TRUE(socket.Establish("VM", "VZ", true, nullptr));
    });
    ApiSocket server;
    // Taken before the move, since the pair's socket no longer has a handle afterwards.
    int handle = pair.ours.handle();
    ASSERT_TRUE(server.acceptConnection(std::move(pair.ours), serverContext, &error)) << error;
    client.join();
    // Starts at one second, so the zero found below must have come from the system.
    timeval timeout {1, 0};
    socklen_t length = sizeof timeout;
    ASSERT_EQ(::getsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &timeout, &length), 0);
    // Zero means no receive timeout, as on a new socket. A limit left over from the handshake
    // would make later receives on an idle connection give up.
    EXPECT_EQ(timeout.tv_sec, 0);
    EXPECT_TRUE(server.isTls());
}
