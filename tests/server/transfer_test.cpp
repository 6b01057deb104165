// Transfers between two running instances, driven through the client API.
#include "transfertestpair.h"

#include "apiclient/API.h"
#include "apiclient/ServerInfo.h"
#include "support/fulldisk.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <ctime>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <csignal>
#include <thread>

using namespace zx::velmorant;
using transfer_test::number;
using transfer_test::runOnSender;
using transfer_test::TransferPair;
using transfer_test::TransferRequest;
using transfer_test::treeChecksums;
using transfer_test::treeFolders;
using transfer_test::writeFile;

namespace {

// Sets the path alone and leaves flags and size at their defaults, so that the server finds out
// whether it is a file or a folder; the tests use it for both. generatedFile is the counterpart
// for sources that are not on the disk.
FileSrcData sourcePath(const std::string& wirePath)
{
    FileSrcData source;
    source.src = RemotePath(wirePath);
    return source;
}

// Works for the answers of both sides, as the sender's and the receiver's items keep their state
// in the same field.
std::string statusOf(const APIResponse& item)
{
    std::string status;
    item.returnValue.get("status", status);
    return status;
}

TEST(TransferTest, OneFileArrivesWholeUnderTheSameId)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    // 3,000,017 bytes: the odd 17 keep the length from being a round number of blocks, so the end
    // of the file has to be handled as a short piece.
    writeFile(pair.senderRoot() + "/one.bin", 3 * 1000 * 1000 + 17, 1);
    TransferRequest request;
    (*request.mappings)[RemotePath("/data/copy/one.bin")] = sourcePath("/data/one.bin");
    std::string error;
    const std::string id = pair.start(request, &error);
    ASSERT_FALSE(id.empty()) << error;

    APIResponse waited;
    // Returns once the transfer has ended, with its final record as the answer, so the status can
    // be read from waited directly.
    ASSERT_TRUE(pair.senderApi().sendWaitForTransfer(id, &waited)) << waited.message;
    EXPECT_EQ(statusOf(waited), "complete");
    APIResponse list;
    ASSERT_TRUE(pair.senderApi().sendGetTransfers(&list));
    ASSERT_EQ(list.returnValue.size(), 1u);
    std::string listedId;
    list.returnValue.childAt(0).get("transferId", listedId);
    EXPECT_EQ(listedId, id);
    const APIResponse item = pair.sendItem(id, true);
    uint64_t acked = 0;
    uint64_t total = 0;
    item.returnValue.get("bytesAcked", acked);
    item.returnValue.get("totalBytes", total);
    EXPECT_EQ(total, 3000017u);
    EXPECT_EQ(acked, total);
    // The sender's root holds nothing but one.bin, and so does the receiver's copy folder, so
    // comparing the whole trees compares this one file by name and content.
    EXPECT_EQ(treeChecksums(pair.receiverRoot() + "/copy"), treeChecksums(pair.senderRoot()));

    // The receiver keeps its own record under the id the sender gave out. The optional is empty
    // while the receiver knows no such transfer.
    const std::optional<APIResponse> received = pair.recvItem(id);
    ASSERT_TRUE(received);
    EXPECT_EQ(statusOf(*received), "complete");
}

// A nested tree of count files (sizes spread up to about twice averageSize) and one empty folder.
void makeTree(const std::string& root, int count, uint64_t averageSize)
{
    namespace fs = boost::filesystem;
    // The empty name is the root of the tree itself. Files go round the seven folders by i % 7, so
    // with 200 files each folder gets at least 28.
    const char* const folders[] = {"", "a", "a/b", "a/b/c", "d", "d/e", "f"};
    for (const char* folder : folders)
        fs::create_directories(root + "/" + folder);
    // No file is ever put here, so the folder can only arrive if folders are sent in their own
    // right.
    fs::create_directories(root + "/empty");
    for (int i = 0; i < count; ++i) {
        // 0 to 199 percent of averageSize, plus one byte unless i is a multiple of 3. With an
        // average of 600,000, file 0 is empty, file 1 has 119 percent and one byte, 714,001, and
        // file 3 has 157 percent, 942,000. As 7919 and 200 share no factor, 200 files take each
        // percentage once.
        const uint64_t size = (uint64_t(i) * 7919 % 200) * averageSize / 100 + (i % 3 == 0 ? 0 : 1);
        writeFile(root + "/" + folders[i % 7] + "/file" + std::to_string(i) + ".bin", size, static_cast<uint32_t>(i));
    }
}

// The events of one transfer in the sender's log, oldest first.
std::vector<std::pair<std::string, const qv::JsonNode*>> eventsOf(const APIResponse& log, const std::string& id)
{
    // The pointers lead into log, which must outlive the result and must not be filled again while
    // it is in use.
    std::vector<std::pair<std::string, const qv::JsonNode*>> events;
    const qv::JsonNode* list = log.returnValue.childByKey("eventLog");
    // Without an eventLog the list is null and the result is empty. The log's own order is kept,
    // so front() and back() are the first and last event of the transfer.
    for (uint64_t i = 0; list && i < list->size(); ++i) {
        const qv::JsonNode& event = list->childAt(i);
        std::string transferId;
        std::string name;
        event.get("transferId", transferId);
        event.get("_event", name);
        if (transferId == id)
            events.emplace_back(name, &event);
    }
    return events;
}

TEST(TransferTest, FolderTreeArrivesIdenticalAcrossSuspendAndResume)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    makeTree(pair.senderRoot() + "/tree", 200, 600 * 1000);
    TransferRequest request;
    (*request.mappings)[RemotePath("/data/incoming/tree")] = sourcePath("/data/tree");
    // The 200 files come to about 119.4 MB, so at this cap the run takes about 1.2 seconds, not
    // counting the time it is suspended.
    request.destinationRateKbps = 800000; // 100 MB/s: long enough to watch, short for a test
    std::string error;
    const std::string id = pair.start(request, &error);
    ASSERT_FALSE(id.empty()) << error;

    std::set<std::string> sendStatuses;
    std::set<std::string> recvStatuses;
    uint64_t lastAcked = 0;
    bool suspended = false;
    bool resumed = false;
    std::string status;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Leaves on success, on failure or after 60 seconds. The check after the loop tells them
    // apart: a time-out leaves some other status behind.
    while (status != "complete" && status != "error" && std::chrono::steady_clock::now() < deadline) {
        const APIResponse item = pair.sendItem(id);
        status = statusOf(item);
        sendStatuses.insert(status);
        const uint64_t acked = number(item, "bytesAcked");
        const uint64_t total = number(item, "totalBytes");
        // Acknowledged bytes may stand still but must not fall, not even across the suspension.
        EXPECT_GE(acked, lastAcked) << "progress went back";
        EXPECT_LE(acked, total);
        lastAcked = acked;
        // In the first rounds the receiver may not have heard of the transfer yet, so a missing
        // record is no failure here.
        if (const std::optional<APIResponse> received = pair.recvItem(id)) {
            recvStatuses.insert(statusOf(*received));
            // Lies outside the range checked below, so an answer that does not set it fails the
            // test.
            double progress = -1;
            received->returnValue.get("progress", progress);
            EXPECT_GE(progress, 0.0);
            EXPECT_LE(progress, 1.0);
        }
        // About 30 MB into the run, which leaves enough to send after the resume. While the total
        // is still 0 the condition is false, as 0 is not greater than 0.
        if (!suspended && acked > total / 4) {
            ASSERT_TRUE(runOnSender(pair, [&](API& api, uint64_t& r) { return api.sendSuspendTransferAsync(id, r); }));
            suspended = true;
            // The loop reads the status only at its top, and by then the transfer has been
            // resumed. Without this extra reading, "suspended" would not get into the set checked
            // at the end.
            sendStatuses.insert(statusOf(pair.sendItem(id)));
            // The piece in flight when the command came still goes out; nothing after it.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // Looks at the bytes sent and not at those acknowledged, since acknowledgements for
            // pieces already on their way may still come in after the sending has stopped.
            const uint64_t heldAt = number(pair.sendItem(id), "bytesSent");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const APIResponse later = pair.sendItem(id);
            EXPECT_EQ(number(later, "bytesSent"), heldAt) << "a suspended transfer kept sending";
            EXPECT_EQ(statusOf(later), "suspended");
            ASSERT_TRUE(runOnSender(pair, [&](API& api, uint64_t& r) { return api.sendResumeTransferAsync(id, r); }));
            resumed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The statuses, the trees and the event log below are worth comparing only for a finished
    // transfer, so the test stops here otherwise.
    ASSERT_EQ(status, "complete");
    EXPECT_TRUE(resumed);
    EXPECT_TRUE(sendStatuses.count("sending"));
    EXPECT_TRUE(sendStatuses.count("suspended"));
    EXPECT_TRUE(recvStatuses.count("receiving"));
    const std::optional<APIResponse> received = pair.recvItem(id);
    ASSERT_TRUE(received);
    EXPECT_EQ(statusOf(*received), "complete");

    const std::string sent = treeChecksums(pair.senderRoot() + "/tree");
    // treeChecksums writes one line per file, so 200 line ends mean that the whole source tree was
    // read. Without this, two empty listings would also compare as equal.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '\n'), 200);
    EXPECT_EQ(treeChecksums(pair.receiverRoot() + "/incoming/tree"), sent);
    // The empty folder has no file and so no line among the checksums; only the list of folders
    // shows whether it arrived.
    EXPECT_EQ(treeFolders(pair.receiverRoot() + "/incoming/tree"), treeFolders(pair.senderRoot() + "/tree"));

    // One outcome flag per manifest entry (200 files and the empty folder), all clean.
    const APIResponse flagged = pair.sendItem(id, true);
    const qv::JsonNode* flags = flagged.returnValue.childByKey("transferFileFlags");
    ASSERT_TRUE(flags);
    EXPECT_EQ(flags->size(), 201u);
    for (uint64_t i = 0; i < flags->size(); ++i)
        EXPECT_EQ(flags->childAt(i).asUInt(), 0u);

    APIResponse log;
    ASSERT_TRUE(pair.senderApi().getEventLog(nullptr, nullptr, &log)) << log.message;
    const auto events = eventsOf(log, id);
    std::set<std::string> names;
    for (const auto& [name, event] : events)
        names.insert(name);
    // The set must match exactly, so an event of any other name fails the test, while repeated
    // ones, such as several updates, count once.
    EXPECT_EQ(names, (std::set<std::string> {"transferCreated", "transferUpdated", "transferSuspended", "transferResumed"}));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().first, "transferCreated");
    EXPECT_TRUE(events.back().second->childByKey("endTime")) << "the last event carries the end time";
}

// A file described by flags and size alone, with nothing behind the path. It goes with request
// flags that lack bit 1, the one for reading the source from the disk; the tests use it with 0 or
// 2.
FileSrcData generatedFile(uint64_t size)
{
    FileSrcData source;
    source.src = RemotePath("/data/veltest.tmp");
    source.flags = FileSrcData::File;
    source.size = size;
    return source;
}

// Uses the steady clock, so a change of the system time during a test does not distort the
// measurement.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Waits until the transfer has moved at least bytes; false on a time-out.
bool waitForBytes(TransferPair& pair, const std::string& id, uint64_t bytes)
{
    // 500 rounds of 20 ms are at least 10 seconds. The count runs from the start of the transfer,
    // so a caller that wants to see fresh progress adds to the current value, as in heldAt + (1u
    // << 20).
    for (int i = 0; i < 500; ++i) {
        if (number(pair.sendItem(id), "bytesAcked") >= bytes)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Bytes per second acknowledged over an interval.
double measuredRate(TransferPair& pair, const std::string& id, double seconds)
{
    // Needs a running transfer whose count does not fall, because the subtraction is unsigned.
    const uint64_t before = number(pair.sendItem(id), "bytesAcked");
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const uint64_t after = number(pair.sendItem(id), "bytesAcked");
    // Divides by the time that really passed, since the sleep may overrun and the second request
    // takes time too. 40,000,000 bytes in 2.0 seconds give 20e6.
    return double(after - before) / secondsSince(start);
}

TEST(TransferTest, RateCapKeepsATransferFromFinishingEarly)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    TransferRequest request;
    (*request.mappings)[RemotePath("/data/capped.bin")] = generatedFile(100 * 1000 * 1000);
    request.flags = 2; // generated on the sender, written on the receiver
    request.destinationRateKbps = 160000; // 20 MB/s
    // Taken before the start, so setting up the transfer counts towards the measured time.
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    const std::string id = pair.start(request, &error);
    ASSERT_FALSE(id.empty()) << error;
    ASSERT_EQ(pair.waitForEnd(id, 30000), "complete");
    // 100 MB at 20 MB/s take 5 seconds; the half second less allows for a quick burst at the
    // start. A slow machine still passes, as the only upper limit is the 30 seconds of the wait.
    EXPECT_GE(secondsSince(start), 4.5);
    EXPECT_EQ(boost::filesystem::file_size(pair.receiverRoot() + "/capped.bin"), 100u * 1000 * 1000);
}

TEST(TransferTest, GeneratedTestTransferRunsAtItsCapAndCanBeCancelled)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    TransferRequest request;
    (*request.mappings)[RemotePath("/data/veltest_102400m.tmp")] = generatedFile(uint64_t(100) << 30);
    request.flags = 0; // neither read nor written: only the network is measured
    request.destinationRateKbps = 160000;
    std::string error;
    const std::string id = pair.start(request, &error);
    ASSERT_FALSE(id.empty()) << error;
    // Lets the first 10 MiB pass, so that connecting and starting up do not lower the measured
    // rate.
    ASSERT_TRUE(waitForBytes(pair, id, 10u << 20));

    const double capped = measuredRate(pair, id, 2.0);
    // Bytes per second: 160,000 kbit/s divided by 8 are 20 MB/s, and 15 to 25 MB/s pass.
    EXPECT_NEAR(capped, 20e6, 5e6);
    double reported = 0;
    pair.sendItem(id).returnValue.get("transferSendRate", reported);
    EXPECT_NEAR(reported, 160000, 50000) << "kbit/s as the client reads them";

    ASSERT_TRUE(runOnSender(pair, [&](API& api, uint64_t& r) {
        // Halves the cap of a running transfer to 80,000 kbit/s, or 10 MB/s. The wait below gives
        // the new cap time to take hold before the second measurement.
        return api.sendSetTransferSendRateMaxAsync(id, SendRate(80000), r);
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_NEAR(measuredRate(pair, id, 2.0), 10e6, 3e6);

    const std::string reason = "Transfer was cancelled by the client.";
    // Takes effect on the sender at once: the very next reading must already show the error and
    // the reason given here.
    ASSERT_TRUE(pair.senderApi().sendFailTransfer(id, &reason));
    const APIResponse item = pair.sendItem(id);
    EXPECT_EQ(statusOf(item), "error");
    std::string message;
    item.returnValue.get("errorMessage", message);
    EXPECT_EQ(message, reason);
    EXPECT_LT(number(item, "bytesAcked"), uint64_t(1) << 30);

    // The receiver learns the same reason.
    std::string recvStatus;
    std::string recvMessage;
    // The news travels over the connection, so the receiver gets up to 600 rounds of 50 ms, at
    // least 30 seconds. Status and message come from the same answer, so the message read last
    // belongs to the error status.
    for (int i = 0; i < 600 && recvStatus != "error"; ++i) {
        if (const std::optional<APIResponse> received = pair.recvItem(id)) {
            recvStatus = statusOf(*received);
            received->returnValue.get("lastErrorMsg", recvMessage);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(recvStatus, "error");
    EXPECT_EQ(recvMessage, reason);
}

TEST(TransferTest, WrongPasswordOnTheReceiverFailsTheTransfer)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    writeFile(pair.senderRoot() + "/secret.bin", 1000, 3);
    TransferRequest request;
    (*request.mappings)[RemotePath("/data/secret.bin")] = sourcePath("/data/secret.bin");
    // The sender logs in to the destination only after the transfer exists. That is why start
    // still returns an id, and the refusal shows as the end of the transfer.
    request.password = "not-the-password";
    std::string error;
    const std::string id = pair.start(request, &error);
    ASSERT_FALSE(id.empty()) << error;
    const std::string end = pair.waitForEnd(id, 20000);
    EXPECT_EQ(end, "error: The destination refused the login: wrong user name, password or token.");
    EXPECT_FALSE(boost::filesystem::exists(pair.receiverRoot() + "/secret.bin"));
    // Even a password that was refused must not turn up in the receiver's log.
    EXPECT_EQ(pair.receiver().logText().find("not-the-password"), std::string::npos);
}

TEST(TransferTest, ReceiverKilledMidTransferEndsTheTransferInError)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    TransferRequest request;
    (*request.mappings)[RemotePath("/data/long.tmp")] = generatedFile(uint64_t(10) << 30);
    request.flags = 0;
    request.destinationRateKbps = 160000;
    std::string error;
    const std::string id = pair.start(request, &error);
    ASSERT_FALSE(id.empty()) << error;
    ASSERT_TRUE(waitForBytes(pair, id, 1u << 20));
    // SIGKILL cannot be caught, so the receiver sends no farewell. The sender has to notice the
    // broken connection by itself within the time given below.
    ASSERT_EQ(::kill(pair.receiver().pid(), SIGKILL), 0);
    const std::string end = pair.waitForEnd(id, 15000);
    // A test for a prefix: rfind starting at position 0 can match nowhere else. The prefix has 7
    // characters, so a longer text means that a reason follows it.
    EXPECT_EQ(end.rfind("error: ", 0), 0u) << end;
    EXPECT_GT(end.size(), 7u);
    APIResponse info;
    EXPECT_TRUE(pair.senderApi().getServerInfo(&info)) << "the sender keeps serving";
}

TEST(TransferTest, TwentyTransfersAtOnceAllArriveIdentical)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    std::vector<std::string> ids;
    for (int i = 0; i < 20; ++i) {
        const std::string folder = pair.senderRoot() + "/set" + std::to_string(i);
        boost::filesystem::create_directories(folder);
        // Five files of 200,000 to 200,004 bytes, about 1 MB for each set.
        for (int f = 0; f < 5; ++f)
            writeFile(folder + "/f" + std::to_string(f), 200 * 1000 + f, static_cast<uint32_t>(i * 10 + f));
    }
    for (int i = 0; i < 20; ++i) {
        TransferRequest request;
        (*request.mappings)[RemotePath("/data/got/set" + std::to_string(i))] = sourcePath("/data/set" + std::to_string(i));
        request.destinationRateKbps = 320000;
        std::string error;
        ids.push_back(pair.start(request, &error));
        ASSERT_FALSE(ids.back().empty()) << error;
    }
    // Only a few run at a time; the others wait their turn with their place in the queue.
    const APIResponse last = pair.sendItem(ids.back());
    EXPECT_EQ(statusOf(last), "waiting");
    EXPECT_GE(number(last, "queuePosition"), 1u);
    for (const std::string& id : ids)
        EXPECT_EQ(pair.waitForEnd(id, 60000), "complete");
    for (int i = 0; i < 20; ++i) {
        const std::string name = "/set" + std::to_string(i);
        // Compared set by set, so that files which ended up in the folder of another transfer are
        // noticed.
        EXPECT_EQ(treeChecksums(pair.receiverRoot() + "/got" + name), treeChecksums(pair.senderRoot() + name));
    }
}

TEST(TransferTest, ReceiverWritesOnlyInsideTheReceivingUsersRoots)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    transfer_test::TempFolder outside;
    // A link that lies inside the receiver's root but leads out of it, so the path alone looks
    // harmless.
    boost::filesystem::create_symlink(outside.path(), pair.receiverRoot() + "/link");
    writeFile(pair.senderRoot() + "/payload.bin", 5000, 4);
    // Three ways out of the root: climbing up with "..", following a link, and naming a path under
    // no root at all.
    for (const char* target : {"/data/../payload.bin", "/data/link/payload.bin", "/etc/payload.bin"}) {
        SCOPED_TRACE(target);
        TransferRequest request;
        (*request.mappings)[RemotePath(target)] = sourcePath("/data/payload.bin");
        std::string error;
        const std::string id = pair.start(request, &error);
        // The sender takes the request in all three cases. It is the receiver that refuses, so the
        // failure shows in the end of the transfer.
        ASSERT_FALSE(id.empty()) << error;
        const std::string end = pair.waitForEnd(id, 20000);
        EXPECT_EQ(end.rfind("error: ", 0), 0u) << end;
    }
    EXPECT_TRUE(boost::filesystem::is_empty(outside.path()));
    // "/data/../payload.bin" taken literally would land next to the receiver's root, so that place
    // is checked as well as the target of the link.
    EXPECT_FALSE(boost::filesystem::exists(boost::filesystem::path(pair.receiverRoot()).parent_path() / "payload.bin"));

    // Nor does a sender read outside its own.
    TransferRequest escape;
    (*escape.mappings)[RemotePath("/data/passwd")] = sourcePath("/data/../../../etc/passwd");
    std::string error;
    // Here the sender itself refuses while it builds the manifest, so there is no transfer and no
    // id, only the error text.
    EXPECT_TRUE(pair.start(escape, &error).empty());
    EXPECT_NE(error.find("Failed to create manifest"), std::string::npos) << error;
}

// Gives an empty id when the list has no entries. The test of the records relies on that to show
// that another user sees none.
std::string firstDestination(API& api)
{
    APIResponse response;
    EXPECT_TRUE(api.sendGetDestinations(&response)) << response.message;
    std::string id;
    if (response.returnValue.kind() == qv::JsonNode::Sequence && response.returnValue.size() > 0)
        response.returnValue.childAt(0).get("destinationId", id);
    return id;
}

// A command only queues a request and hands back its number; the outcome comes from
// getRequestResult. True therefore means accepted and carried out. If the command itself is
// refused, no result is asked for.
bool runOn(API& api, const std::function<bool(API&, uint64_t&)>& command, APIResponse* response = nullptr)
{
    uint64_t requestId = 0;
    APIResponse local;
    // Callers that do not need the answer may pass null; its message is still at hand for the
    // failure text.
    APIResponse* target = response ? response : &local;
    const bool ok = command(api, requestId) && api.getRequestResult(requestId, target);
    EXPECT_TRUE(ok) << target->message;
    return ok;
}

std::string waitForStatus(TransferPair& pair, const std::string& id, const std::string& wanted)
{
    std::string status;
    // 250 rounds of 20 ms, at least 5 seconds. The last status seen is returned, not just success
    // or failure, so a failed comparison prints what the transfer was doing instead.
    for (int i = 0; i < 250 && status != wanted; ++i) {
        status = statusOf(pair.sendItem(id));
        if (status != wanted)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status;
}

// Starts a 10 GB generated file under the sender's own bandwidth limit of 80,000 kbit/s (10 MB/s),
// so that it runs as long as a test needs; its id once 2 MiB have arrived, or empty with the
// reason in *error.
std::string startLongLimitedTransfer(TransferPair& pair, std::string* error)
{
    // The limit belongs to the sending instance and not to the request, which sets no rate of its
    // own. At 10 MB/s the 10 GiB would take about 18 minutes.
    const bool on = true;
    const float limit = 80000;
    APIResponse response;
    if (!pair.senderApi().superuser()
        || !pair.senderApi().updateBandwidthLimits(nullptr, nullptr, nullptr, nullptr, &on, &limit, nullptr,
                                                   &response)) {
        *error = "Cannot limit the sender: " + response.message;
        return {};
    }
    TransferRequest request;
    (*request.mappings)[RemotePath("/data/long.tmp")] = generatedFile(uint64_t(10) << 30);
    request.flags = 0;
    const std::string id = pair.start(request, error);
    // With an empty id the wait is skipped, and *error keeps the reason that start gave.
    if (!id.empty() && !waitForBytes(pair, id, 2u << 20)) {
        *error = "The transfer did not move.";
        return {};
    }
    return id;
}

// A kernel may grant much smaller socket buffers than the data connection asks for (its default
// caps do). A suspended receiver must still find the sender reading its messages, not stuck in a
// write.
TEST(TransferTest, ASuspendedReceiverIsHeardThroughSmallSocketBuffers)
{
    transfer_test::PairOptions options;
    // Both ends get buffers of 65,536 bytes, so that a sender which is not read from fills them
    // quickly.
    options.senderArguments = {"--test-data-buffer", "65536"};
    options.receiverArguments = {"--test-data-buffer", "65536"};
    TransferPair pair(options);
    ASSERT_TRUE(pair.ready());
    std::string error;
    const std::string id = startLongLimitedTransfer(pair, &error);
    ASSERT_FALSE(id.empty()) << error;

    ASSERT_TRUE(runOn(pair.receiverApi(), [&](API& api, uint64_t& r) { return api.recvSuspendTransferAsync(id, r); }));
    // "held" is the sender's word for a stop on the other side; a stop of its own shows as
    // "suspended". The sender can only reach this state by reading the receiver's message.
    EXPECT_EQ(waitForStatus(pair, id, "held"), "held");
    ASSERT_TRUE(runOn(pair.receiverApi(), [&](API& api, uint64_t& r) { return api.recvResumeTransferAsync(id, r); }));
    EXPECT_EQ(waitForStatus(pair, id, "sending"), "sending");
    // The total already stands at 2 MiB or more, so progress after the resume is measured from
    // here: one more MiB, about a tenth of a second at 10 MB/s.
    const uint64_t resumedAt = number(pair.sendItem(id), "bytesAcked");
    EXPECT_TRUE(waitForBytes(pair, id, resumedAt + (1u << 20)));

    const std::string reason = "Transfer was cancelled by the client.";
    // The transfer would otherwise still be running when the pair is taken down.
    EXPECT_TRUE(pair.senderApi().sendFailTransfer(id, &reason));
}

TEST(TransferTest, ControlCommandsOnBothSides)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    // The sender's own bandwidth limit holds every transfer.
    std::string error;
    const std::string id = startLongLimitedTransfer(pair, &error);
    ASSERT_FALSE(id.empty()) << error;
    // Leaves time for the rate to settle after the start before it is measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_NEAR(measuredRate(pair, id, 1.5), 10e6, 3e6);

    ASSERT_TRUE(runOn(pair.senderApi(), [&](API& api, uint64_t& r) { return api.sendSetTransferUrgencyAsync(id, "high", r); }));
    std::string urgency;
    pair.sendItem(id).returnValue.get("urgency", urgency);
    EXPECT_EQ(urgency, "high");

    // Suspended on the receiver: the sender is held and moves nothing until it resumes.
    ASSERT_TRUE(runOn(pair.receiverApi(), [&](API& api, uint64_t& r) { return api.recvSuspendTransferAsync(id, r); }));
    EXPECT_EQ(waitForStatus(pair, id, "held"), "held");
    EXPECT_EQ(statusOf(*pair.recvItem(id)), "suspended");
    // Read after the sender reports "held", so half a second later the count must be exactly the
    // same, with no allowance for pieces on their way.
    const uint64_t heldAt = number(pair.sendItem(id), "bytesAcked");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(number(pair.sendItem(id), "bytesAcked"), heldAt);
    ASSERT_TRUE(runOn(pair.receiverApi(), [&](API& api, uint64_t& r) { return api.recvResumeTransferAsync(id, r); }));
    EXPECT_EQ(waitForStatus(pair, id, "sending"), "sending");
    EXPECT_TRUE(waitForBytes(pair, id, heldAt + (1u << 20)));

    // An active transfer is not deleted under its owner's feet.
    EXPECT_FALSE(pair.senderApi().sendDeleteTransfer(id));

    APIResponse port;
    // The answer is wanted this time, so it is passed along: the port must be the one the receiver
    // names in its server information.
    ASSERT_TRUE(runOn(pair.receiverApi(), [](API& api, uint64_t& r) { return api.getIdleReceiverPortAsync(r); }, &port));
    uint64_t idlePort = 0;
    port.returnValue.get("idle_recv_port", idlePort);
    APIResponse info;
    pair.receiverApi().getServerInfo(&info);
    uint64_t receiverPort = 0;
    if (const qv::JsonNode* receiver = info.returnValue.childByKey("receiver"))
        receiver->get("receiverPort", receiverPort);
    EXPECT_EQ(idlePort, receiverPort);

    APIResponse downloads;
    ASSERT_TRUE(pair.senderApi().sendGetWebDownloads(&downloads));
    // Without downloads the answer is still a list, only an empty one, and not null.
    EXPECT_EQ(downloads.returnValue.kind(), qv::JsonNode::Sequence);
    EXPECT_EQ(downloads.returnValue.size(), 0u);

    const std::string destinationId = firstDestination(pair.senderApi());
    EXPECT_TRUE(runOn(pair.senderApi(), [&](API& api, uint64_t& r) {
        return api.sendSchedulePingAsync(destinationId, 3, r);
    }));

    const std::string reason = "Transfer was cancelled by the client.";
    ASSERT_TRUE(pair.senderApi().sendFailTransfer(id, &reason));
    EXPECT_TRUE(pair.senderApi().sendDeleteTransfer(id));
    APIResponse response;
    EXPECT_FALSE(pair.senderApi().sendGetTransfer(id, nullptr, &response));
    // The receiver hears of the cancellation later than the sender. Its record has to reach
    // "error" before it is deleted, and it stays readable until then, which the dereference here
    // depends on.
    for (int i = 0; i < 600 && statusOf(*pair.recvItem(id)) != "error"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(pair.receiverApi().recvDeleteTransfer(id));
    EXPECT_FALSE(pair.recvItem(id));

    APIResponse log;
    // Both sides have deleted the transfer by now, and the sender's log must still hold its
    // events.
    ASSERT_TRUE(pair.senderApi().getEventLog(nullptr, nullptr, &log));
    bool urgencyRecorded = false;
    bool capRecorded = false;
    for (const auto& [name, event] : eventsOf(log, id)) {
        std::string value;
        urgencyRecorded = urgencyRecorded || (event->get("urgency", value) && value == "high");
        double cap = 0;
        // In bytes per second: 80,000 kbit/s are 80,000 * 1000 / 8 = 10,000,000. A double holds
        // this number exactly, so comparing with == is sound.
        capRecorded = capRecorded || (event->get("effectiveRateCapBps", cap) && cap == 10e6);
    }
    EXPECT_TRUE(urgencyRecorded);
    EXPECT_TRUE(capRecorded);
}

TEST(TransferTest, TransferFlagsKeepTimesSkipOlderAndSkipErrors)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    namespace fs = boost::filesystem;
    writeFile(pair.senderRoot() + "/dated.bin", 4000, 5);
    const std::time_t past = 1000000000; // 2001
    // The old date does two jobs: it is a time that no fresh copy could have by chance, and it
    // makes the file older than anything written during the test.
    fs::last_write_time(pair.senderRoot() + "/dated.bin", past);

    // Keep times.
    TransferRequest keep;
    (*keep.mappings)[RemotePath("/data/kept.bin")] = sourcePath("/data/dated.bin");
    // Bit 1 reads the source from the disk, bit 2 writes the target and bit 4 keeps the time of
    // the source.
    keep.flags = 1 | 2 | 4;
    std::string error;
    std::string id = pair.start(keep, &error);
    ASSERT_EQ(pair.waitForEnd(id, 20000), "complete");
    EXPECT_EQ(fs::last_write_time(pair.receiverRoot() + "/kept.bin"), past);

    // Only newer: the receiver's newer copy stays, and the file is flagged as skipped.
    writeFile(pair.receiverRoot() + "/newer.bin", 10, 6);
    const std::string before = treeChecksums(pair.receiverRoot());
    TransferRequest newer;
    (*newer.mappings)[RemotePath("/data/newer.bin")] = sourcePath("/data/dated.bin");
    newer.flags = 1 | 2 | 8;
    id = pair.start(newer, &error);
    // Skipping is no failure: the transfer completes without writing the file.
    ASSERT_EQ(pair.waitForEnd(id, 20000), "complete");
    EXPECT_EQ(treeChecksums(pair.receiverRoot()), before);
    const APIResponse skipped = pair.sendItem(id, true);
    const qv::JsonNode* flags = skipped.returnValue.childByKey("transferFileFlags");
    ASSERT_TRUE(flags && flags->size() == 1);
    // The outcome flag has the same value as the request bit that caused the skip, 8 here and 0x10
    // below.
    EXPECT_EQ(flags->childAt(0).asUInt(), 0x08u);

    // A source that cannot be read: the transfer fails, or with 0x10 skips just that file.
    for (const uint32_t skip : {0u, 0x10u}) {
        SCOPED_TRACE(skip);
        TransferRequest broken;
        FileSrcData missing;
        missing.src = RemotePath("/data/missing.bin");
        // Flags and size are given although nothing lies at the path, so the transfer starts, and
        // the missing file is noticed when it is read. The number in the target names keeps the
        // two rounds apart: 0x10 becomes 16, as in b-present16.bin.
        missing.flags = FileSrcData::File;
        missing.size = 100;
        (*broken.mappings)[RemotePath("/data/a-missing" + std::to_string(skip) + ".bin")] = missing;
        (*broken.mappings)[RemotePath("/data/b-present" + std::to_string(skip) + ".bin")] = sourcePath("/data/dated.bin");
        broken.flags = 1 | 2 | skip;
        id = pair.start(broken, &error);
        const std::string end = pair.waitForEnd(id, 20000);
        if (skip) {
            EXPECT_EQ(end, "complete");
            const APIResponse item = pair.sendItem(id, true);
            const qv::JsonNode* outcome = item.returnValue.childByKey("transferFileFlags");
            ASSERT_TRUE(outcome && outcome->size() == 2);
            // The names begin with a- and b-, so entry 0 is the missing file and entry 1 the one
            // that must arrive in spite of it.
            EXPECT_EQ(outcome->childAt(0).asUInt(), 0x10u);
            EXPECT_EQ(outcome->childAt(1).asUInt(), 0u);
            EXPECT_TRUE(fs::exists(pair.receiverRoot() + "/b-present16.bin"));
        } else {
            EXPECT_NE(end.find("missing.bin"), std::string::npos) << end;
        }
    }
}

// A disk fills up after a run of files the receiver already had: the failed transfer counts as
// arrived what is on the disk, the skipped files included, not only the bytes this run wrote.
TEST(TransferTest, AFailedRunCountsTheFilesAlreadyThereAsArrived)
{
    // Held by pointer so that the pair can be made inside the block and outlive it. A process
    // inherits ignored signals from the one that starts it, so the guard has to be in place while
    // the instances start, and is not needed afterwards.
    std::unique_ptr<TransferPair> made;
    {
        test_support::FileSizeSignalIgnored survivesFullDisk;
        made = std::make_unique<TransferPair>();
    }
    TransferPair& pair = *made;
    ASSERT_TRUE(pair.ready());
    constexpr int kFiles = 20;
    constexpr int kAlreadyThere = 15;
    // 20 files of 65,536 bytes are 1,310,720 in all. The 15 already there account for 983,040 of
    // them.
    constexpr uint64_t kSize = 64 * 1024;
    boost::filesystem::create_directories(pair.senderRoot() + "/many");
    boost::filesystem::create_directories(pair.receiverRoot() + "/got");
    TransferRequest request;
    for (int i = 0; i < kFiles; ++i) {
        // Counting from 10 gives names of equal length, f10 to f29, whose alphabetical order is
        // also their numerical one. The 15 files to be skipped, f10 to f24, thus sort before the
        // five new ones; with f0 to f19, f10 would come before f2.
        const std::string name = "/f" + std::to_string(10 + i);
        writeFile(pair.senderRoot() + "/many" + name, kSize, uint32_t(i));
        (*request.mappings)[RemotePath("/data/got" + name)] = sourcePath("/data/many" + name);
    }
    // Newer copies on the receiver: skipped, not written again.
    for (int i = 0; i < kAlreadyThere; ++i)
        writeFile(pair.receiverRoot() + "/got/f" + std::to_string(10 + i), kSize, uint32_t(i));
    // Bit 8 lets the copies written just above, after their sources, be skipped as newer.
    request.flags = 1 | 2 | 4 | 8;
    // Must come after the copies are in place, since it leaves room for only 32,768 bytes, half a
    // file. The first new file already does not fit.
    ASSERT_TRUE(test_support::fillDiskOf(pair.receiver().pid(), kSize / 2));
    std::string error;
    const std::string id = pair.start(request, &error);
    ASSERT_FALSE(id.empty()) << error;
    const std::string end = pair.waitForEnd(id, 60000);
    EXPECT_EQ(end.rfind("error", 0), 0u) << end;
    const uint64_t acked = number(pair.sendItem(id), "bytesAcked");
    EXPECT_GE(acked, kAlreadyThere * kSize) << "of " << kFiles * kSize;
    // The skipped files and at most the half file that still had room: 983,040 + 32,768 =
    // 1,015,808. A count of the whole request would be 1,310,720.
    EXPECT_LE(acked, kAlreadyThere * kSize + kSize / 2) << "of " << kFiles * kSize;
}

// Both instances end promptly on a stop signal while a transfer runs between them, suspended
// on one side, with nothing left behind.
TEST(TransferTest, StoppingEitherInstanceMidTransferEndsCleanly)
{
    // Each round needs a pair of its own, as one of its instances is gone at the end.
    for (const bool stopSender : {true, false}) {
        SCOPED_TRACE(stopSender ? "sender" : "receiver");
        TransferPair pair;
        ASSERT_TRUE(pair.ready());
        TransferRequest request;
        (*request.mappings)[RemotePath("/data/long.tmp")] = generatedFile(uint64_t(10) << 30);
        // The receiver writes the generated data to the disk, so there is a partial file to clear
        // away.
        request.flags = 2;
        request.destinationRateKbps = 160000;
        std::string error;
        const std::string id = pair.start(request, &error);
        ASSERT_FALSE(id.empty()) << error;
        ASSERT_TRUE(waitForBytes(pair, id, 1u << 20));
        // With the receiver suspended, the stop signal meets a connection on which no data flows,
        // and it must not wait for the transfer to go on.
        ASSERT_TRUE(runOn(pair.receiverApi(), [&](API& api, uint64_t& r) { return api.recvSuspendTransferAsync(id, r); }));
        test_support::StandInServer& stopped = stopSender ? pair.sender() : pair.receiver();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(stopped.pid(), SIGTERM), 0);
        // Exit status 0 means an orderly end, not death by the signal. The wait allows 5 seconds
        // so that a slow stop shows up as a failed time check below.
        EXPECT_EQ(stopped.waitForExit(5000), 0);
        EXPECT_LT(secondsSince(start), 3.0);
        // Checked in this round only, because it is the sender that is asked, and in the other
        // round the sender has been stopped.
        if (!stopSender) {
            // The partial file goes with the broken transfer.
            EXPECT_EQ(pair.waitForEnd(id, 15000).rfind("error: ", 0), 0u);
            EXPECT_FALSE(boost::filesystem::exists(pair.receiverRoot() + "/long.tmp"));
        }
    }
}

TEST(TransferTest, DestinationAndManifestRecordsAsTheClientReadsThem)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    namespace fs = boost::filesystem;
    fs::create_directories(pair.senderRoot() + "/src/sub");
    fs::create_directories(pair.senderRoot() + "/src/hollow");
    // Sizes of 100, 200 and 300 bytes, so that a total tells which files were counted: 400 can
    // only be a.mp4 and c.mp4.
    writeFile(pair.senderRoot() + "/src/a.mp4", 100, 1);
    writeFile(pair.senderRoot() + "/src/b.txt", 200, 2);
    writeFile(pair.senderRoot() + "/src/sub/c.mp4", 300, 3);
    API& api = pair.senderApi();

    // Destinations.
    APIResponse response;
    const uint16_t port = 40000;
    ASSERT_TRUE(api.sendCreateDestination("127.0.0.2", nullptr, &port, nullptr, nullptr, nullptr, nullptr, &response))
        << response.message;
    std::string destinationId;
    response.returnValue.get("destinationId", destinationId);
    ASSERT_FALSE(destinationId.empty());
    const std::string tcp = "tcp";
    // The transport is not part of the creation. It is set by a second call and read back below
    // from the destination's own record.
    ASSERT_TRUE(api.sendUpdateTransferDefaults(destinationId, &tcp, &response)) << response.message;
    ASSERT_TRUE(api.sendGetDestination(destinationId, &response)) << response.message;
    bool registered = false;
    uint64_t destinationPort = 0;
    std::string transport;
    response.returnValue.get("receiverRegistered", registered);
    response.returnValue.get("destinationPort", destinationPort);
    if (const qv::JsonNode* defaults = response.returnValue.childByKey("transferDefaults"))
        defaults->get("transport", transport);
    EXPECT_TRUE(registered);
    EXPECT_EQ(destinationPort, 40000u);
    EXPECT_EQ(transport, "tcp");
    EXPECT_EQ(firstDestination(api), destinationId);

    // Another user sees none of it.
    SharedApi other = pair.sender().connect();
    // The same instance with a different login, so what is hidden below is hidden by ownership.
    ASSERT_TRUE(other->login(test_support::plainUser().name, test_support::plainUser().password));
    EXPECT_FALSE(other->sendGetDestination(destinationId, &response));
    EXPECT_EQ(firstDestination(*other), "");

    EXPECT_TRUE(api.sendDeleteDestination(destinationId));
    EXPECT_FALSE(api.sendGetDestination(destinationId, &response));

    // A folder with patterns: the .mp4 files only, and nothing from the empty folder.
    auto mappings = std::make_shared<FileDestMapping>();
    FileSrcData folder = sourcePath("/data/src");
    // The pattern has no folder part and applies at every depth, so sub/c.mp4 is taken as well as
    // a.mp4.
    folder.include = {"*.mp4"};
    (*mappings)[RemotePath("/data/dst")] = folder;
    ASSERT_TRUE(api.sendCreateManifest(mappings, nullptr, &response)) << response.message;
    std::string manifestId;
    response.returnValue.get("manifestId", manifestId);
    // Creating only hands out the id. The totals can be relied on after this wait, when the folder
    // has been gone through.
    ASSERT_TRUE(api.sendWaitForManifest(manifestId, &response)) << response.message;
    EXPECT_EQ(number(response, "totalFiles"), 2u);
    EXPECT_EQ(number(response, "totalSize"), 400u);

    ASSERT_TRUE(api.sendGetManifestFiles(manifestId, nullptr, &response)) << response.message;
    const qv::JsonNode* files = response.returnValue.childByKey("fileMappings");
    ASSERT_TRUE(files && files->size() == 2);
    std::set<std::string> destinations;
    for (uint64_t i = 0; i < files->size(); ++i) {
        std::string dest;
        files->childAt(i).get("destPath", dest);
        destinations.insert(dest);
        FileSrcData read;
        readFileSrcData(files->childAt(i), read);
        // The request named a folder; the manifest lists the single files found in it, each marked
        // as a file.
        EXPECT_EQ(read.flags, FileSrcData::File);
    }
    // The path below the source folder is kept below the target, so c.mp4 stays in sub.
    EXPECT_EQ(destinations, (std::set<std::string> {"/data/dst/a.mp4", "/data/dst/sub/c.mp4"}));
    // The optional argument limits the number of entries; null, as above, gives all of them.
    const uint64_t one = 1;
    ASSERT_TRUE(api.sendGetManifestFiles(manifestId, &one, &response));
    EXPECT_EQ(response.returnValue.childByKey("fileMappings")->size(), 1u);

    // The download-link form names server paths and where they go below the link.
    ASSERT_TRUE(api.sendCreateManifestFromPaths({{"/data/src/b.txt", "b.txt"}}, &response)) << response.message;
    std::string linkManifest;
    response.returnValue.get("manifestId", linkManifest);
    // Two manifests exist by now. A list cut to one entry must hold the later one, so the newest
    // comes first.
    const uint32_t newest = 1;
    ASSERT_TRUE(api.sendGetManifests(&newest, &response));
    ASSERT_EQ(response.returnValue.size(), 1u);
    std::string listed;
    response.returnValue.childAt(0).get("manifestId", listed);
    EXPECT_EQ(listed, linkManifest);
    ASSERT_TRUE(api.sendGetManifest(linkManifest, &response));
    EXPECT_EQ(number(response, "totalSize"), 200u);

    EXPECT_TRUE(api.sendDeleteManifest(manifestId, &response));
    EXPECT_FALSE(api.sendGetManifest(manifestId, &response));
    // This manifest still exists, unlike the one just deleted, so the other user is refused
    // because it belongs to someone else.
    EXPECT_FALSE(other->sendGetManifest(linkManifest, &response));
}

// The receive port is the one asked for on the command line; a port that is taken leaves the
// instance serving (and sending), reporting no receive port.
TEST(TransferTest, ReceivePortFromTheCommandLine)
{
    test_support::StandInServer first;
    std::string error;
    ASSERT_TRUE(first.start(&error)) << error;
    SharedApi api = first.connect();
    APIResponse response;
    ASSERT_TRUE(api->getServerInfo(&response));
    ServerInfo info;
    readServerInfo(response.returnValue, info);
    // The second instance is to ask for a port that is in use, so the first must really have one;
    // 0 stands for none.
    ASSERT_NE(info.receiverPort, 0);

    test_support::StandInOptions options;
    options.extraArguments = {"--recv-tcp-port", std::to_string(info.receiverPort)};
    test_support::StandInServer second(options);
    // The taken port must not keep the instance from starting. It answers requests as usual and
    // shows the difference in its reported port and in its log.
    ASSERT_TRUE(second.start(&error)) << error;
    ASSERT_TRUE(second.connect()->getServerInfo(&response));
    ServerInfo secondInfo;
    readServerInfo(response.returnValue, secondInfo);
    EXPECT_EQ(secondInfo.receiverPort, 0);
    EXPECT_NE(second.logText().find("Not receiving transfers"), std::string::npos);
}

} // namespace
