// Our client against a TLS server that is not ours: `openssl s_server`, whose standard output
// (what the client sent) is piped back into its standard input, so it echoes every frame.
#include "transporttestsupport.h"

#include "apiclient/API.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

// An empty result means neither path can be executed; the test then skips itself instead of
// failing.
std::string findOpenssl()
{
    for (const char* candidate : {"/usr/bin/openssl", "/usr/local/bin/openssl"}) {
        if (::access(candidate, X_OK) == 0)
            return candidate;
    }
    return std::string();
}

// The constructor starts the child process and the relay thread, which holds a pointer to this
// object, so the object must outlive the thread. The destructor ends them in the reverse order.
class OpensslEchoServer {
public:
    OpensslEchoServer(const std::string& program, const TlsIdentity& identity)
    {
        // The process id keeps test runs that overlap in separate folders.
        mFolder = std::filesystem::temp_directory_path() / ("velmorant-tls-" + std::to_string(::getpid()));
        std::filesystem::create_directories(mFolder);
        // Each temporary stream closes at the end of its statement, so both files are complete
        // before the child reads them.
        std::ofstream(mFolder / "cert.pem") << identity.certificatePem;
        std::ofstream(mFolder / "key.pem") << identity.keyPem;
        {
            // Port 0 lets the system choose a free port. The probe closes at the end of the block,
            // since the child has to bind the same port itself.
            Socket probe = listenOn(kLoopback2, 0);
            mPort = portOf(probe);
        }
        int toServer[2], fromServer[2];
        // Returning here leaves mPid at -1 and the relay unstarted; connect() then retries until
        // its deadline and returns an invalid socket. Close-on-exec drops the child's spare pipe
        // ends, while the dup2 copies on 0 and 1 survive execv.
        if (::pipe2(toServer, O_CLOEXEC) != 0 || ::pipe2(fromServer, O_CLOEXEC) != 0)
            return;
        // The strings are built before the fork, so that the child need not allocate memory
        // between fork and execv.
        std::string accept = "127.0.0.2:" + std::to_string(mPort);
        std::string cert = (mFolder / "cert.pem").string();
        std::string key = (mFolder / "key.pem").string();
        mPid = ::fork();
        if (mPid == 0) {
            ::dup2(toServer[0], 0);
            ::dup2(fromServer[1], 1);
            // Without -quiet, s_server would print session details to standard output, and the
            // relay would send them to the client as if they were frame bytes.
            const char* argv[] = {program.c_str(), "s_server", "-quiet", "-accept", accept.c_str(), "-cert",
                                  cert.c_str(), "-key", key.c_str(), nullptr};
            ::execv(program.c_str(), const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::close(toServer[0]);
        ::close(fromServer[1]);
        mToServer = toServer[1];
        mFromServer = fromServer[0];
        mRelay = std::thread([this] { relay(); });
    }

    ~OpensslEchoServer()
    {
        // The child must end first: that closes the last write end of its output pipe, the relay's
        // read returns 0, and the join below can finish.
        if (mPid > 0) {
            ::kill(mPid, SIGTERM);
            ::waitpid(mPid, nullptr, 0);
        }
        if (mRelay.joinable())
            mRelay.join();
        ::close(mToServer);
        ::close(mFromServer);
        std::filesystem::remove_all(mFolder);
    }

    // A TCP connection once the server listens.
    Socket connect()
    {
        zx::NetAddress target(kLoopback2, mPort);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            // The server needs time to start, so refused attempts are repeated every 20 ms, each
            // on a fresh socket.
            Socket socket = Socket::createTcp();
            if (::connect(socket.handle(), target.sockAddr(), target.length()) == 0)
                return socket;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return Socket();
    }
    uint16_t port() const { return mPort; }

private:
    void relay()
    {
        char buffer[65536];
        for (;;) {
            long got = ::read(mFromServer, buffer, sizeof buffer);
            if (got <= 0)
                return;
            // A pipe may take less than was offered, so the rest is written again from the new
            // offset.
            for (long done = 0; done < got;) {
                long put = ::write(mToServer, buffer + done, got - done);
                if (put <= 0)
                    return;
                done += put;
            }
        }
    }

    std::filesystem::path mFolder;
    uint16_t mPort = 0;
    // Stays -1 until the fork; the destructor checks it because kill(-1) would signal every
    // process this user may signal.
    pid_t mPid = -1;
    int mToServer = -1;
    int mFromServer = -1;
    std::thread mRelay;
};

} // namespace

TEST(TlsInterop, FramesThroughOpensslServer)
{
    std::string program = findOpenssl();
    if (program.empty())
        GTEST_SKIP() << "the openssl program is not installed";
    OpensslEchoServer server(program, serverIdentity());

    Socket socket = server.connect();
    ASSERT_TRUE(socket.isValid());
    zx::NetAddress peer;
    socket.peerAddress(&peer);
    ApiSocket client;
    client.adopt(std::move(socket), peer);
    ApiSecurityContextRef context = createClientSecurityContext();
    ASSERT_TRUE(context->setTrustedCertificates(serverIdentity().certificatePem));
    client.attachContext(context);
    std::string error;
    ASSERT_TRUE(client.Establish("VM", "VZ", false, &error)) << error;

    // Both long messages exceed the 16384 bytes a TLS record can carry and the relay's 65536-byte
    // buffer, so they arrive in pieces. The random one also covers bytes that are not text.
    for (const std::string& message : {std::string("{\"request\": \"getServerInfo\"}"), repeatedText(100000),
                                       randomBytes(70000)}) {
        ASSERT_EQ(client.sendMessage(message, true, 0), ApiSocket::Result::Done);
        std::string echoed;
        ASSERT_EQ(client.receiveMessage(&echoed), ApiSocket::Result::Done);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing the whole message; the size
        // is enough.
        EXPECT_TRUE(echoed == message) << echoed.size();
    }
    // s_server serves one connection at a time, so this one has to end before the next can be
    // answered.
    client.close();

    // The pinned identity check of a full connection against the same server.
    zx::velmorant::API api("VM", "VZ");
    api.connect("127.0.0.2", server.port(), 20, serverIdentity().certificatePem);
    std::string pem;
    EXPECT_TRUE(api.peerCertificatePem(&pem));
    EXPECT_EQ(pem, serverIdentity().certificatePem);
}
