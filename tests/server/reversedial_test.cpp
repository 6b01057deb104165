// Transfers to a receiver that its sender cannot dial: this machine's own server (on 127.0.0.1)
// registers with a sender on 127.0.0.2 and dials in when a transfer to its key starts.
#include "hostilepeer.h"
#include "transfertestpair.h"

#include "apiclient/API.h"
#include "apiclient/ServerInfo.h"
#include "apisocket/ApiSocket.h"
#include "arch/JsonWriter.h"
#include "arch/Socket.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

using namespace zx::velmorant;
using transfer_test::PairOptions;
using transfer_test::number;
using transfer_test::runOnSender;
using transfer_test::TransferPair;
using transfer_test::TransferRequest;
using transfer_test::treeChecksums;
using transfer_test::treeFolders;
using transfer_test::writeFile;

namespace {

PairOptions reverseDial()
{
    PairOptions options;
    options.reverseDial = true;
    return options;
}

FileSrcData sourcePath(const std::string& wirePath)
{
    FileSrcData source;
    source.src = RemotePath(wirePath);
    return source;
}

FileSrcData generatedFile(uint64_t size)
{
    FileSrcData source;
    source.src = RemotePath("/data/veltest.tmp");
    source.flags = FileSrcData::File;
    source.size = size;
    return source;
}

std::string text(const APIResponse& item, const char* key)
{
    std::string value;
    item.returnValue.get(key, value);
    return value;
}

std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Polls (every 50 ms, up to timeoutMs) until done holds.
bool eventually(const std::function<bool()>& done, int timeoutMs = 15000)
{
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

bool destinationRegistered(TransferPair& pair, const std::string& destinationId)
{
    APIResponse response;
    bool registered = false;
    EXPECT_TRUE(pair.senderApi().sendGetDestination(destinationId, &response)) << response.message;
    response.returnValue.get("receiverRegistered", registered);
    return registered;
}

size_t occurrences(const std::string& haystack, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++count;
    return count;
}

bool waitForBytes(TransferPair& pair, const std::string& id, uint64_t bytes)
{
    return eventually([&] { return number(pair.sendItem(id), "bytesAcked") >= bytes; });
}

// The receiver's status of the transfer once it has ended there ("complete" or "error"), with
// its message; empty when it has not ended within the time.
std::pair<std::string, std::string> receiverEnd(TransferPair& pair, const std::string& id)
{
    std::pair<std::string, std::string> end;
    eventually([&] {
        const std::optional<APIResponse> item = pair.recvItem(id);
        if (!item)
            return false;
        end = {text(*item, "status"), text(*item, "lastErrorMsg")};
        return end.first == "complete" || end.first == "error";
    });
    return end;
}

TEST(ReverseDial, FileAndFolderArriveByteForByteOverTheReceiversOwnConnection)
{
    TransferPair pair(reverseDial());
    ASSERT_TRUE(pair.ready());
    writeFile(pair.senderRoot() + "/one.bin", 3 * 1000 * 1000 + 17, 1);
    for (const char* folder : {"tree/a/b", "tree/c", "tree/empty"})
        boost::filesystem::create_directories(pair.senderRoot() + "/" + folder);
    for (int i = 0; i < 30; ++i)
        writeFile(pair.senderRoot() + (i % 2 ? "/tree/a/b/f" : "/tree/c/f") + std::to_string(i), i * 1013, i);
    TransferRequest request;
    (*request.mappings)[RemotePath("/data/copy/one.bin")] = sourcePath("/data/one.bin");
    (*request.mappings)[RemotePath("/data/copy/tree")] = sourcePath("/data/tree");
    std::string error;
    const std::string id = pair.start(request, &error);
    ASSERT_FALSE(id.empty()) << error;

    ASSERT_EQ(pair.waitForEnd(id, 30000), "complete");
    EXPECT_EQ(treeChecksums(pair.receiverRoot() + "/copy"), treeChecksums(pair.senderRoot()));
    EXPECT_EQ(treeFolders(pair.receiverRoot() + "/copy/tree"), treeFolders(pair.senderRoot() + "/tree"));
    const APIResponse item = pair.sendItem(id);
    EXPECT_EQ(text(item, "connectionPath"), "reverse");
    EXPECT_EQ(number(item, "bytesAcked"), number(item, "totalBytes"));
    const std::optional<APIResponse> received = pair.recvItem(id);
    ASSERT_TRUE(received);
    EXPECT_EQ(text(*received, "status"), "complete");
}

// "receiverRegistered" follows the receiver's registration at the sender: a dropped control
// connection is dialled again, a withdrawn one ends it, and a new pairing brings it back.
TEST(ReverseDial, ReceiverRegisteredOnlyWhileARegistrationIsLive)
{
    TransferPair pair(reverseDial());
    ASSERT_TRUE(pair.ready());
    std::string error;
    bool registered = false;
    const std::string destination = pair.createDestination(&error, &registered);
    ASSERT_FALSE(destination.empty()) << error;
    EXPECT_TRUE(registered);

    const std::string line = "A receiver registered from";
    ASSERT_EQ(occurrences(pair.sender().logText(), line), 1u);
    pair.sender().dropConnections();
    ASSERT_TRUE(eventually([&] { return occurrences(pair.sender().logText(), line) == 2; }))
        << "the receiver did not dial its registration again";
    ASSERT_TRUE(pair.reconnectSender());
    EXPECT_TRUE(destinationRegistered(pair, destination));
    writeFile(pair.senderRoot() + "/after-drop.bin", 100000, 2);
    TransferRequest request;
    (*request.mappings)[RemotePath("/data/after-drop.bin")] = sourcePath("/data/after-drop.bin");
    const std::string id = pair.start(request, &error);
    ASSERT_FALSE(id.empty()) << error;
    EXPECT_EQ(pair.waitForEnd(id, 30000), "complete");

    ASSERT_TRUE(pair.removeRegistration());
    EXPECT_TRUE(eventually([&] { return !destinationRegistered(pair, destination); }));
    EXPECT_FALSE(pair.registered());
    const std::string fresh = pair.createDestination(&error, &registered);
    ASSERT_FALSE(fresh.empty()) << error;
    EXPECT_FALSE(registered);

    ASSERT_TRUE(pair.addRegistration());
    EXPECT_TRUE(pair.waitForRegistration(true, 15000));
    EXPECT_TRUE(eventually([&] { return destinationRegistered(pair, fresh); }));
}

uint16_t dataPortOf(API& api)
{
    APIResponse response;
    EXPECT_TRUE(api.getServerInfo(&response)) << response.message;
    ServerInfo info;
    readServerInfo(response.returnValue, info);
    return static_cast<uint16_t>(info.receiverPort);
}

TEST(ReverseDial, StrangersAndRevokedKeysGetNothing)
{
    TransferPair pair(reverseDial());
    ASSERT_TRUE(pair.ready());
    writeFile(pair.senderRoot() + "/private.bin", 200000, 5);
    TransferRequest request;
    (*request.mappings)[RemotePath("/data/private.bin")] = sourcePath("/data/private.bin");

    // A peer that claims to answer a dial nobody asked for hears nothing and is let go.
    for (const char* dialId : {"bm90LWEtcmVhbC1kaWFsLWlkLWF0LWFsbC4uLi4uLi4=", ""}) {
        ApiSocket stranger;
        ASSERT_TRUE(connectTlsDataPort(stranger, dataPortOf(pair.senderApi())));
        JsonWriter claim;
        claim.StartObject();
        claim.Key("type");
        claim.String("dial");
        claim.Key("dialId");
        claim.String(dialId);
        claim.EndObject();
        ASSERT_EQ(stranger.sendMessage(claim.getString(), false, 0), ApiSocket::Result::Done);
        std::string reply;
        EXPECT_NE(stranger.receiveMessage(&reply), ApiSocket::Result::Done) << reply;
        EXPECT_TRUE(reply.empty());
    }

    // A transfer waiting for a receiver that no longer registers fails as soon as the key's
    // authorisation goes.
    ASSERT_TRUE(pair.removeRegistration());
    ASSERT_TRUE(eventually([&] { return pair.sender().logText().find("withdrew its registration") != std::string::npos; }));
    std::string error;
    const std::string waiting = pair.start(request, &error);
    ASSERT_FALSE(waiting.empty()) << error;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(text(pair.sendItem(waiting), "status"), "sending");
    ASSERT_TRUE(pair.revokeReceiver());
    EXPECT_EQ(pair.waitForEnd(waiting, 5000),
              "error: The receiver's authorization for reverse dial was withdrawn (send.revokeReverseReceiver).");

    // Its registration is refused from now on, and no transfer reaches it.
    ASSERT_TRUE(pair.addRegistration());
    EXPECT_TRUE(eventually([&] { return pair.sender().logText().find("its key is not authorized here") != std::string::npos; }));
    EXPECT_FALSE(pair.registered());
    const std::string refused = pair.start(request, &error);
    ASSERT_FALSE(refused.empty()) << error;
    EXPECT_EQ(pair.waitForEnd(refused, 5000),
              "error: The receiver's key is not authorized for reverse dial by this transfer's owner.");
    EXPECT_FALSE(boost::filesystem::exists(pair.receiverRoot() + "/private.bin"));
}

TEST(ReverseDial, SuspendResumeAndCancelWorkAsOverADirectConnection)
{
    TransferPair pair(reverseDial());
    ASSERT_TRUE(pair.ready());
    writeFile(pair.senderRoot() + "/big.bin", 30u << 20, 3);
    TransferRequest request;
    (*request.mappings)[RemotePath("/data/big.bin")] = sourcePath("/data/big.bin");
    request.destinationRateKbps = 80000; // 10 MB/s
    std::string error;
    const std::string id = pair.start(request, &error);
    ASSERT_FALSE(id.empty()) << error;
    ASSERT_TRUE(waitForBytes(pair, id, 2u << 20));

    ASSERT_TRUE(runOnSender(pair, [&](API& api, uint64_t& r) { return api.sendSuspendTransferAsync(id, r); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const uint64_t heldAt = number(pair.sendItem(id), "bytesSent");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const APIResponse held = pair.sendItem(id);
    EXPECT_EQ(text(held, "status"), "suspended");
    EXPECT_EQ(number(held, "bytesSent"), heldAt) << "a suspended transfer kept sending";
    ASSERT_TRUE(runOnSender(pair, [&](API& api, uint64_t& r) { return api.sendResumeTransferAsync(id, r); }));
    ASSERT_EQ(pair.waitForEnd(id, 30000), "complete");
    EXPECT_EQ(fileText(pair.receiverRoot() + "/big.bin"), fileText(pair.senderRoot() + "/big.bin"));

    TransferRequest endless;
    (*endless.mappings)[RemotePath("/data/endless.tmp")] = generatedFile(uint64_t(10) << 30);
    endless.flags = 0;
    endless.destinationRateKbps = 80000;
    const std::string cancelled = pair.start(endless, &error);
    ASSERT_FALSE(cancelled.empty()) << error;
    ASSERT_TRUE(waitForBytes(pair, cancelled, 1u << 20));
    const std::string reason = "Transfer was cancelled by the client.";
    ASSERT_TRUE(pair.senderApi().sendFailTransfer(cancelled, &reason));
    EXPECT_EQ(pair.waitForEnd(cancelled, 5000), "error: " + reason);
    EXPECT_EQ(receiverEnd(pair, cancelled), std::make_pair(std::string("error"), reason));
}

// Whichever end dies, the copy the receiver had before stays as it was: the new one arrives
// under another name and replaces it only when whole.
TEST(ReverseDial, KillingEitherServerMidTransferLeavesTheEarlierCopyWhole)
{
    for (const bool killSender : {true, false}) {
        SCOPED_TRACE(killSender ? "sender killed" : "receiver killed");
        TransferPair pair(reverseDial());
        ASSERT_TRUE(pair.ready());
        writeFile(pair.receiverRoot() + "/keep.bin", 1u << 20, 7);
        const std::string earlier = fileText(pair.receiverRoot() + "/keep.bin");
        writeFile(pair.senderRoot() + "/keep.bin", 40u << 20, 8);
        TransferRequest request;
        (*request.mappings)[RemotePath("/data/keep.bin")] = sourcePath("/data/keep.bin");
        request.destinationRateKbps = 80000;
        std::string error;
        const std::string id = pair.start(request, &error);
        ASSERT_FALSE(id.empty()) << error;
        ASSERT_TRUE(waitForBytes(pair, id, 4u << 20));

        if (killSender) {
            ASSERT_EQ(::kill(pair.sender().pid(), SIGKILL), 0);
            EXPECT_EQ(receiverEnd(pair, id).first, "error");
        } else {
            ASSERT_EQ(::kill(pair.receiver().pid(), SIGKILL), 0);
            const std::string end = pair.waitForEnd(id, 15000);
            EXPECT_EQ(end.rfind("error: ", 0), 0u) << end;
        }
        EXPECT_EQ(fileText(pair.receiverRoot() + "/keep.bin"), earlier);
    }
}

} // namespace
