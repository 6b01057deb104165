// Peers of a receiver's data port that want its signature for their own ends, and destinations
// named by host names, against running stand-in instances.
#include "hostilepeer.h"
#include "transfertestpair.h"

#include "support/standinserver.h"

#include "apiclient/ServerInfo.h"
#include "apisocket/ApiSocket.h"
#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"
#include "arch/Socket.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

using namespace zx::velmorant;
using namespace transfer_test;
using test_support::adminUser;

namespace {

std::vector<unsigned char> base64Decoded(const std::string& text)
{
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
    const int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    bytes.resize(length > 0 ? static_cast<size_t>(length) : 0);
    for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && !bytes.empty(); --i)
        bytes.pop_back();
    return bytes;
}

// Whether signature (base64) is data signed with the key whose DER form publicKey holds, as a
// TLS 1.3 handshake with an ECDSA P-256 certificate would check it.
bool signs(const std::string& publicKey, const std::string& signature, const std::string& data)
{
    const std::vector<unsigned char> der = base64Decoded(publicKey);
    const std::vector<unsigned char> bytes = base64Decoded(signature);
    const unsigned char* next = der.data();
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(d2i_PUBKEY(nullptr, &next, static_cast<long>(der.size())),
                                                            EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    const auto* message = reinterpret_cast<const unsigned char*>(data.data());
    return key && !bytes.empty() && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1
        && EVP_DigestVerify(context.get(), bytes.data(), bytes.size(), message, data.size()) == 1;
}

struct Receiver {
    uint16_t dataPort = 0;
    std::string publicKey;
};

Receiver receiverOf(TransferPair& pair)
{
    APIResponse response;
    EXPECT_TRUE(pair.receiverApi().getServerInfo(&response));
    ServerInfo info;
    readServerInfo(response.returnValue, info);
    return {static_cast<uint16_t>(info.receiverPort), info.publicKey};
}

// What the receiver answers to a "hello" (then a "ping") with challenge: the signatures it gave.
std::vector<std::string> signaturesFor(uint16_t port, const std::string& challenge)
{
    ApiSocket socket;
    if (!connectTlsDataPort(socket, port))
        return {};
    std::vector<std::string> signatures;
    for (const char* type : {"hello", "ping"}) {
        JsonWriter message;
        message.StartObject();
        message.Key("type");
        message.String(type);
        message.Key("challenge");
        message.String(challenge);
        message.EndObject();
        std::string reply;
        JsonReader reader;
        if (socket.sendMessage(message.getString(), false, 0) != ApiSocket::Result::Done
            || socket.receiveMessage(&reply) != ApiSocket::Result::Done || !reader.parse(reply))
            break;
        std::string signature;
        reader.root()->get("signature", signature);
        signatures.push_back(signature);
    }
    return signatures;
}

// What a relay would have the receiver sign so that it can pass for the receiver in a TLS 1.3
// handshake of its own: the server CertificateVerify content over a transcript hash.
std::string certificateVerifyContent()
{
    std::string content(64, ' ');
    content += "TLS 1.3, server CertificateVerify";
    content += '\0';
    for (int i = 0; i < 32; ++i)
        content += static_cast<char>('A' + i % 26);
    return content;
}

TEST(HostileProof, TheDataPortSignsNoBytesAPeerChose)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    const Receiver receiver = receiverOf(pair);
    const std::string wellFormedNonce = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWY=";
    for (const std::string& challenge : {certificateVerifyContent(), wellFormedNonce}) {
        for (const std::string& signature : signaturesFor(receiver.dataPort, challenge)) {
            EXPECT_FALSE(signs(receiver.publicKey, signature, challenge));
            const std::vector<unsigned char> raw = base64Decoded(challenge);
            EXPECT_FALSE(signs(receiver.publicKey, signature, std::string(raw.begin(), raw.end())));
        }
    }
    // The proof still serves its purpose: a transfer between the two authenticates and arrives.
    writeFile(pair.senderRoot() + "/file.bin", 1000, 1);
    TransferRequest request;
    FileSrcData source;
    source.src = RemotePath("/data/file.bin");
    (*request.mappings)[RemotePath("/data/copy.bin")] = source;
    std::string error;
    const std::string id = pair.start(request, &error);
    ASSERT_FALSE(id.empty()) << error;
    EXPECT_EQ(pair.waitForEnd(id, 30000), "complete");
}

// A relay on 127.0.0.1, where the sender speaks plain, that passes messages on to the receiver's
// TLS data port and keeps what the sender sent.
class PlainRelay {
public:
    explicit PlainRelay(uint16_t receiverPort) : mReceiverPort(receiverPort)
    {
        mListener = Socket::createTcp();
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(mListener.handle(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(mListener.handle(), 4);
        zx::NetAddress local;
        mListener.localAddress(&local);
        mPort = local.port();
        mThread = std::thread([this] { run(); });
    }
    ~PlainRelay()
    {
        ::shutdown(mListener.handle(), SHUT_RDWR);
        mThread.join();
    }

    uint16_t port() const { return mPort; }
    std::string seen()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSeen;
    }

private:
    void run()
    {
        const int accepted = ::accept4(mListener.handle(), nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0)
            return;
        Socket fromSender(accepted);
        fromSender.setReceiveTimeout(20000);
        ApiSocket sender;
        ApiSocket receiver;
        std::string error;
        if (!sender.acceptConnection(std::move(fromSender), nullptr, &error)
            || !connectTlsDataPort(receiver, mReceiverPort))
            return;
        for (int turn = 0; turn < 3; ++turn) {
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
    std::mutex mMutex;
    std::string mSeen;
    std::thread mThread;
};

TEST(HostileProof, AProofRelayedFromAnotherConnectionGetsNoLogin)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    writeFile(pair.senderRoot() + "/secret.bin", 1000, 3);
    PlainRelay relay(receiverOf(pair).dataPort);
    TransferRequest request;
    FileSrcData source;
    source.src = RemotePath("/data/secret.bin");
    (*request.mappings)[RemotePath("/data/secret.bin")] = source;
    request.destinationAddress = "127.0.0.1";
    request.destinationPort = relay.port();
    std::string error;
    const std::string id = pair.start(request, &error);
    ASSERT_FALSE(id.empty()) << error;
    const std::string end = pair.waitForEnd(id, 30000);
    EXPECT_EQ(end.rfind("error: ", 0), 0u) << end;
    EXPECT_EQ(relay.seen().find(adminUser().password), std::string::npos) << relay.seen();
    EXPECT_EQ(relay.seen().find("login"), std::string::npos) << relay.seen();
}

// Only literal addresses are looked up: no destination a peer names makes the server ask a name
// server. ("localhost" is answered from the hosts file, should the server ever ask.)
TEST(HostileProof, ADestinationNamedByAHostNameIsRefusedWithoutLookingItUp)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    const uint16_t port = receiverOf(pair).dataPort;
    struct Case {
        const char* address;
        bool accepted;
    };
    for (const Case& c : {Case {"localhost", false}, Case {"127.0.0.2", true}, Case {" 127.0.0.2 ", true}}) {
        SCOPED_TRACE(c.address);
        APIResponse r;
        EXPECT_EQ(pair.senderApi().sendCreateDestination(c.address, nullptr, &port, nullptr, nullptr, nullptr, nullptr,
                                                         &r),
                  c.accepted)
            << r.message;
        if (!c.accepted) {
            EXPECT_NE(r.message.find("resolves no host names"), std::string::npos) << r.message;
        }
    }
}

// The desktop client's own server works for its user, whose Locations may be named by host.
TEST(HostileProof, TheClientsOwnServerLooksHostNamesUp)
{
    test_support::StandInServer server({.inheritedConnection = true});
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    SharedApi local = server.adoptInheritedConnection();
    const uint16_t port = 9;
    APIResponse r;
    EXPECT_TRUE(local->sendCreateDestination("localhost", nullptr, &port, nullptr, nullptr, nullptr, nullptr, &r))
        << r.message;
}

} // namespace
