// Attacks on transfers between two running stand-in instances.
#include "transfertestpair.h"

#include "support/standinserver.h"
#include "support/waitfor.h"

#include "apiclient/ServerInfo.h"
#include "apisocket/ApiSocket.h"
#include "apisocket/TlsIdentity.h"
#include "arch/Socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

using namespace zx::velmorant;
using namespace transfer_test;
using test_support::adminUser;

namespace {

// A relay with a certificate of its own on 127.0.0.2: takes one TLS connection, opens its own
// to the receiver and passes messages across in turn, keeping what the sender sent.
class Relay {
public:
    // The listener is ready before the constructor returns, so a sender may connect at once and
    // wait in the queue. The thread starts last because run uses both the listener and the
    // security context.
    explicit Relay(uint16_t receiverPort) : mReceiverPort(receiverPort)
    {
        mListener = Socket::createTcp();
        sockaddr_in address {};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.2", &address.sin_addr);
        ::bind(mListener.handle(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(mListener.handle(), 4);
        // The port was left at zero for the system to choose, so the real one has to be read back.
        zx::NetAddress local;
        mListener.localAddress(&local);
        mPort = local.port();
        TlsIdentity identity;
        std::string error;
        generateTlsIdentity("relay", 1, nullptr, false, &identity, &error);
        mContext = createServerSecurityContext(identity.certificatePem, identity.keyPem, &error);
        mThread = std::thread([this] { run(); });
    }
    // Shutting the listener down wakes run if it still waits in accept4 because nobody connected;
    // otherwise join could block forever.
    ~Relay()
    {
        ::shutdown(mListener.handle(), SHUT_RDWR);
        mThread.join();
    }

    uint16_t port() const { return mPort; }
    // Returns a copy made under the lock, since run may still be appending while the test looks.
    std::string seen()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSeen;
    }

private:
    // Serves one connection and then ends. Any failure simply returns, and what was recorded up to
    // then stays available through seen.
    void run()
    {
        const int accepted = ::accept4(mListener.handle(), nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0)
            return;
        Socket fromSender(accepted);
        fromSender.setReceiveTimeout(20000);
        ApiSocket sender;
        std::string error;
        if (!sender.acceptConnection(std::move(fromSender), mContext, &error))
            return;
        ApiSocket receiver;
        Socket toReceiver = Socket::createTcp();
        zx::NetAddress target(0x7F000002, mReceiverPort);
        if (::connect(toReceiver.handle(), target.sockAddr(), target.length()) != 0)
            return;
        toReceiver.setReceiveTimeout(20000);
        receiver.adopt(std::move(toReceiver), target);
        receiver.attachContext(createClientSecurityContext());
        if (!receiver.Establish("VM", "VZ", true, &error))
            return;
        // Strictly one message from the sender, then one answer from the receiver, for at most
        // four rounds. The message is recorded before it is passed on, so seen has it even if
        // forwarding fails, and before the string is reused for the answer, so answers are never
        // recorded.
        for (int turn = 0; turn < 4; ++turn) {
            std::string message;
            if (sender.receiveMessage(&message) != ApiSocket::Result::Done)
                return;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                mSeen += message;
            }
            if (receiver.sendMessage(message, false, 0) != ApiSocket::Result::Done
                || receiver.receiveMessage(&message) != ApiSocket::Result::Done
                || sender.sendMessage(message, false, 0) != ApiSocket::Result::Done)
                return;
        }
    }

    const uint16_t mReceiverPort;
    Socket mListener;
    uint16_t mPort = 0;
    ApiSecurityContextRef mContext;
    std::mutex mMutex;
    std::string mSeen;
    std::thread mThread;
};

uint16_t receiverDataPort(TransferPair& pair)
{
    APIResponse response;
    EXPECT_TRUE(pair.receiverApi().getServerInfo(&response));
    ServerInfo info;
    readServerInfo(response.returnValue, info);
    return static_cast<uint16_t>(info.receiverPort);
}

FileSrcData sourcePath(const std::string& wirePath)
{
    FileSrcData source;
    source.src = RemotePath(wirePath);
    return source;
}

// Points a transfer at the relay instead of the receiver. The sender has to give up with an error,
// and the relay must have seen neither the password nor even the start of a login message.
TEST(HostileTransfers, ARelayWithItsOwnCertificateGetsNoCredential)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    writeFile(pair.senderRoot() + "/secret.bin", 1000, 3);
    Relay relay(receiverDataPort(pair));
    TransferRequest request;
    (*request.mappings)[RemotePath("/data/secret.bin")] = sourcePath("/data/secret.bin");
    request.destinationAddress = "127.0.0.2";
    request.destinationPort = relay.port();
    std::string error;
    const std::string id = pair.start(request, &error);
    ASSERT_FALSE(id.empty()) << error;
    const std::string end = pair.waitForEnd(id, 30000);
    // rfind with position 0 matches at the very start only, so this is a prefix check.
    EXPECT_EQ(end.rfind("error: ", 0), 0u) << end;
    EXPECT_EQ(relay.seen().find(adminUser().password), std::string::npos) << relay.seen();
    EXPECT_EQ(relay.seen().find("login"), std::string::npos) << relay.seen();
}

// A file that cannot be opened reads as an empty string, which differs from the old content the
// tests expect.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Names in folder that start with the receiver's temporary prefix.
int partialFilesIn(const std::string& folder)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += entry.path().filename().string().rfind(".velmorant-part-", 0) == 0 ? 1 : 0;
    return count;
}

uint64_t bytesAcked(TransferPair& pair, const std::string& id)
{
    uint64_t bytes = 0;
    pair.sendItem(id).returnValue.get("bytesAcked", bytes);
    return bytes;
}

// A long generated file written over keep.bin on the receiver, at 20 MB/s; returns once bytes flow.
std::string startOverwrite(TransferPair& pair)
{
    // The temporary stream closes at the end of this statement, so the old content is in the file
    // before the transfer starts.
    std::ofstream(pair.receiverRoot() + "/keep.bin") << "the old content";
    TransferRequest request;
    FileSrcData generated;
    generated.src = RemotePath("/data/veltest.tmp");
    generated.flags = FileSrcData::File;
    // 10 GiB at 20 MB/s would take about nine minutes, so the transfer is still under way when a
    // test kills one side.
    generated.size = uint64_t(10) << 30;
    (*request.mappings)[RemotePath("/data/keep.bin")] = generated;
    request.flags = 2; // generated on the sender, written on the receiver
    // 160000 kbit/s divided by 8 is 20000 kB/s.
    request.destinationRateKbps = 160000;
    std::string error;
    const std::string id = pair.start(request, &error);
    EXPECT_FALSE(id.empty()) << error;
    EXPECT_TRUE(waitFor([&] { return bytesAcked(pair, id) >= (4u << 20); }, 30000));
    return id;
}

TEST(HostileTransfers, AnOverwriteCutShortKeepsTheOldFile)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    startOverwrite(pair);
    // One temporary beside keep.bin shows that the new bytes are not going into the old file
    // itself.
    EXPECT_EQ(partialFilesIn(pair.receiverRoot()), 1);
    // SIGKILL leaves the sender no chance to announce its end, so the receiver has to notice the
    // loss by itself.
    ASSERT_EQ(::kill(pair.sender().pid(), SIGKILL), 0);

    // The receiver gives the file up: the temporary goes, the old file stays as it was.
    EXPECT_TRUE(waitFor([&] { return partialFilesIn(pair.receiverRoot()) == 0; }, 60000));
    EXPECT_EQ(readAll(pair.receiverRoot() + "/keep.bin"), "the old content");
}

TEST(HostileTransfers, TemporariesLeftByACrashGoAtTheNextStart)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    startOverwrite(pair);
    ASSERT_EQ(::kill(pair.receiver().pid(), SIGKILL), 0);
    // Checked after the kill: had the temporary not outlived the receiver, finding none after the
    // restart would prove nothing.
    EXPECT_EQ(partialFilesIn(pair.receiverRoot()), 1);
    EXPECT_EQ(readAll(pair.receiverRoot() + "/keep.bin"), "the old content");

    // The new instance gets the same state directory and the same root folder, so it meets what
    // the killed one left behind.
    test_support::StandInServer again({.address = "127.0.0.2",
                                       .stateDir = pair.receiver().stateDir(),
                                       .extraArguments = {"--root", "data=" + pair.receiverRoot()}});
    std::string error;
    ASSERT_TRUE(again.start(&error)) << error;
    // No waiting here, so the leftovers must be gone by the time start has returned.
    EXPECT_EQ(partialFilesIn(pair.receiverRoot()), 0);
    EXPECT_EQ(readAll(pair.receiverRoot() + "/keep.bin"), "the old content");
}

} // namespace
