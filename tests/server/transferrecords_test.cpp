// Outgoing transfers kept across a restart of the sending instance.
#include "transfertestpair.h"

#include "apiclient/API.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

using namespace zx::velmorant;
using transfer_test::number;
using transfer_test::TransferPair;
using transfer_test::TransferRequest;

namespace {

// Describes one file by size alone, keyed by the path it gets on the receiver. A rateKbps of 0
// asks for no limit, because TransferPair hands a rate to the server only when it is above zero.
TransferRequest generated(const std::string& destination, uint64_t size, double rateKbps)
{
    TransferRequest request;
    FileSrcData source;
    source.src = RemotePath("/data/veltest.tmp");
    source.flags = FileSrcData::File;
    source.size = size;
    (*request.mappings)[RemotePath(destination)] = source;
    request.flags = 2; // generated on the sender, written on the receiver
    request.destinationRateKbps = rateKbps;
    return request;
}

// A source that is not there: the manifest takes it as described and the transfer fails reading it.
TransferRequest missingSource()
{
    TransferRequest request;
    FileSrcData source;
    source.src = RemotePath("/data/no-such-file.bin");
    source.flags = FileSrcData::File;
    source.size = 1000;
    (*request.mappings)[RemotePath("/data/copy.bin")] = source;
    return request;
}

std::string text(const APIResponse& item, const char* key)
{
    std::string value;
    item.returnValue.get(key, value);
    return value;
}

// Keeps the order of the server's answer, so callers can compare order and count in one step. A
// failed call is recorded with EXPECT_TRUE, since the ASSERT macros cannot be used in a function
// that returns a value.
std::vector<std::string> listedIds(API& api)
{
    std::vector<std::string> ids;
    APIResponse response;
    EXPECT_TRUE(api.sendGetTransfers(&response)) << response.message;
    for (const qv::JsonNode* item : response.returnValue.sequence()) {
        std::string id;
        item->get("transferId", id);
        ids.push_back(id);
    }
    return ids;
}

// A folder that cannot be opened counts as 0, because the error_code form of the iterator yields
// the end iterator instead of throwing.
size_t filesIn(const std::string& folder, const std::string& suffix)
{
    size_t count = 0;
    boost::system::error_code ignored;
    for (boost::filesystem::directory_iterator it(folder, ignored), end; it != end; it.increment(ignored)) {
        const std::string name = it->path().filename().string();
        // The length test must come first: the subtraction is unsigned and would wrap for a name
        // shorter than the suffix. For "a.transfer.json" and ".transfer.json" it is 15 > 14, and
        // the compare starts at 1.
        count += name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    return count;
}

TEST(TransferRecords, AKilledSenderListsItsTransfersAfterARestartAndSendsThemAgain)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    std::string error;
    const std::string failed = pair.start(missingSource(), &error);
    ASSERT_FALSE(failed.empty()) << error;
    // The whole text is kept, not just checked for its prefix, so that the restarted sender can be
    // held to the same message.
    const std::string failure = pair.waitForEnd(failed, 20000);
    ASSERT_EQ(failure.rfind("error: ", 0), 0u) << failure;

    // The rate slows the transfer so that the kill finds it still running.
    const std::string running = pair.start(generated("/data/big.bin", 40 * 1000 * 1000, 8000), &error);
    ASSERT_FALSE(running.empty()) << error;
    // Waits for 1,500,000 acknowledged bytes, so the kill falls in the middle of the data; 500
    // rounds of 20 ms bound the sleeping to 10 seconds.
    for (int i = 0; i < 500 && number(pair.sendItem(running), "bytesAcked") < 1500 * 1000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string manifestId = text(pair.sendItem(running), "manifestId");

    // SIGKILL cannot be caught, so the process writes nothing on its way out: what the restarted
    // sender lists must rest on what was stored before.
    ASSERT_EQ(::kill(pair.sender().pid(), SIGKILL), 0);
    ASSERT_TRUE(pair.restartSender());

    EXPECT_EQ(listedIds(pair.senderApi()), (std::vector<std::string> {failed, running})) << "in their order";
    EXPECT_EQ(pair.waitForEnd(failed, 1000), failure) << "kept as it ended";
    EXPECT_EQ(pair.waitForEnd(running, 1000), "error: The server stopped while the transfer ran.");
    const APIResponse interrupted = pair.sendItem(running);
    EXPECT_EQ(text(interrupted, "manifestId"), manifestId);
    EXPECT_EQ(number(interrupted, "totalBytes"), 40u * 1000 * 1000);
    // The killed transfer never reached an end of its own, so its end time has to come from how
    // the sender handles the interruption.
    EXPECT_GT(number(interrupted, "endTime"), number(interrupted, "startTime"));
    EXPECT_EQ(number(interrupted, "totalFiles"), 1u);

    // Sending it again reuses its manifest, as the client's Retry does.
    TransferRequest again = generated("/data/big.bin", 0, 0);
    // With a manifestId set, start() creates no manifest, so the size of 0 given above is not
    // sent. The 40,000,000 bytes checked below come from the stored manifest.
    again.manifestId = manifestId;
    const std::string resent = pair.start(again, &error);
    ASSERT_FALSE(resent.empty()) << error;
    EXPECT_EQ(pair.waitForEnd(resent, 60000), "complete");
    EXPECT_EQ(boost::filesystem::file_size(pair.receiverRoot() + "/big.bin"), 40u * 1000 * 1000);

    // A deleted transfer stays deleted; no credential reaches the records.
    ASSERT_TRUE(pair.senderApi().sendDeleteTransfer(failed));
    ASSERT_TRUE(pair.restartSender());
    EXPECT_EQ(listedIds(pair.senderApi()), (std::vector<std::string> {running, resent}));
    EXPECT_EQ(pair.waitForEnd(resent, 1000), "complete");
    const std::string records = pair.sender().stateDir() + "/durable/transfers";
    for (boost::filesystem::directory_iterator it(records), end; it != end; ++it) {
        std::string content;
        std::ifstream in(it->path().string());
        content.assign(std::istreambuf_iterator<char>(in), {});
        // start() passed this password to sendCreateTransfer for each transfer, so the sender did
        // receive it.
        EXPECT_EQ(content.find(test_support::adminUser().password), std::string::npos) << it->path();
    }
}

TEST(TransferRecords, OnlyTheLastEndedTransfersAreKept)
{
    // The pair repeats its sender arguments on a restart, so the limit of 3 holds for the second
    // run as well.
    TransferPair pair({.senderArguments = {"--test-kept-transfers", "3"}});
    ASSERT_TRUE(pair.ready());
    std::vector<std::string> ids;
    for (int i = 0; i < 5; ++i) {
        std::string error;
        // Each request brings its own mapping and no manifestId, so five transfers make five
        // manifests and both counts below must fall to 3.
        ids.push_back(pair.start(generated("/data/small" + std::to_string(i) + ".bin", 1000, 0), &error));
        ASSERT_FALSE(ids.back().empty()) << error;
        ASSERT_EQ(pair.waitForEnd(ids.back(), 20000), "complete");
    }
    // The last end is recorded just after the status reads complete: wait for its pruning.
    const std::string records = pair.sender().stateDir() + "/durable/transfers";
    EXPECT_TRUE(waitFor([&] { return filesIn(records, ".transfer.json") == 3u; }, 10000))
        << filesIn(records, ".transfer.json");
    EXPECT_TRUE(waitFor([&] { return filesIn(records, ".manifest.json") == 3u; }, 10000))
        << filesIn(records, ".manifest.json") << ": a manifest goes with the last transfer that sends it";

    pair.sender().stop();
    ASSERT_TRUE(pair.restartSender());
    EXPECT_EQ(listedIds(pair.senderApi()), (std::vector<std::string> {ids[2], ids[3], ids[4]}));
}

// A download link's files outlive a restart of its server as the link does, until it is deleted.
TEST(TransferRecords, ADownloadLinkKeepsItsFilesAcrossARestart)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    {
        // The block closes the stream, which flushes the text to the file before the manifest is
        // created from it.
        std::ofstream notes(pair.senderRoot() + "/notes.txt");
        notes << "shared through a link\n";
    }
    auto mappings = std::make_shared<FileDestMapping>();
    FileSrcData source;
    source.src = RemotePath("/data/notes.txt");
    (*mappings)[RemotePath("/data/notes.txt")] = source;
    APIResponse r;
    const CopyLinksFlags links = 1;
    ASSERT_TRUE(pair.senderApi().sendCreateManifest(mappings, &links, &r)) << r.message;
    const std::string manifestId = text(r, "manifestId");
    // No transfer has used this manifest yet, so across the restart only the link gives a reason
    // to keep it.
    ASSERT_TRUE(pair.senderApi().sendCreateSharedToken(manifestId, nullptr, nullptr, nullptr, nullptr, &r)) << r.message;
    const std::string token = text(r, "token");

    pair.sender().stop();
    ASSERT_TRUE(pair.restartSender());
    // A separate connection logged in by token sees the manifests as the link's holder does, not
    // as the administrator.
    SharedApi link = pair.sender().connect();
    ASSERT_TRUE(link->loginWithToken(token, nullptr, nullptr, &r)) << r.message;
    const uint32_t one = 1;
    ASSERT_TRUE(link->sendGetManifests(&one, &r)) << r.message;
    ASSERT_EQ(r.returnValue.kind(), qv::JsonNode::Sequence);
    ASSERT_EQ(r.returnValue.size(), 1u) << "the link lists its files after the restart";
    std::string listed;
    r.returnValue.childAt(0).get("manifestId", listed);
    EXPECT_EQ(listed, manifestId);
    link->disconnect();

    TransferRequest fetch;
    fetch.manifestId = manifestId;
    std::string error;
    const std::string sent = pair.start(fetch, &error);
    ASSERT_FALSE(sent.empty()) << error;
    EXPECT_EQ(pair.waitForEnd(sent, 60000), "complete");
    std::ifstream arrived(pair.receiverRoot() + "/notes.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(arrived), {}), "shared through a link\n");

    // A deleted link lets its files go.
    ASSERT_TRUE(pair.senderApi().sendDeleteSharedToken(token, &r)) << r.message;
    // Counted once without waiting, so the manifest must be gone by the time the delete call has
    // answered.
    EXPECT_EQ(filesIn(pair.sender().stateDir() + "/durable/link-manifests", ".manifest.json"), 0u);
}

} // namespace
