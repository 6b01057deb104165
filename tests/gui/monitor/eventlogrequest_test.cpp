// The event-log windows and the manifest request against a scripted server, one cycle at a time:
// which span each fetch asks for, when a window ends, what a failure leaves behind.
#include "recordtestdata.h"

#include "commandpeer.h"
#include "core/monitor/eventlogrequest.h"
#include "core/monitor/manifestfilesrequest.h"
#include "core/monitor/transfersmonitor.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <mutex>

namespace {

constexpr uint64_t kRequested = 1'000'000'000;
constexpr uint64_t kStarted = kRequested + 5'000'000;
constexpr uint64_t kEnded = kStarted + 60'000'000;
constexpr uint64_t kMargin = 2'000'000;

// Runs cycles on the test's thread, so signals arrive at once.
class StepEventLog : public EventLogRequest {
public:
    using EventLogRequest::EventLogRequest;
    using EventLogRequest::request;
};

class StepManifest : public ManifestFilesRequest {
public:
    using ManifestFilesRequest::ManifestFilesRequest;
    using ManifestFilesRequest::request;
};

std::string ok(const std::string& value)
{
    return R"({"success": true, "message": "", "return": )" + value + "}";
}

std::string failed(const std::string& message)
{
    return R"({"success": false, "errorType": "notFound", "message": ")" + message + R"(", "return": {}})";
}

std::string event(const char* name, const std::string& id, uint64_t at, const std::string& extra = {})
{
    return R"({"_event": ")" + std::string(name) + R"(", "_timestamp": )" + std::to_string(at)
        + R"(, "transferId": ")" + id + R"(", "startTime": )" + std::to_string(kStarted) + extra + "}";
}

// A scripted server: each getEventLog takes the next answer (an empty list when none is left).
class EventLogServer {
public:
    EventLogServer()
        : mPeer([this](const std::string& request) { return answer(request); })
    {
    }

    void queue(std::string reply)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReplies.push_back(std::move(reply));
    }
    zx::velmorant::API& api() { return mPeer.api(); }
    std::vector<std::string> requests() { return mPeer.takeRequests(); }

private:
    std::string answer(const std::string&)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mReplies.empty())
            return ok(R"({"eventLog": []})");
        std::string reply = mReplies.front();
        mReplies.erase(mReplies.begin());
        return reply;
    }

    std::mutex mMutex;
    std::vector<std::string> mReplies;
    CommandPeer mPeer;
};

// The "before" and "after" a getEventLog request asked for.
std::pair<uint64_t, uint64_t> spanOf(const std::string& request)
{
    const auto number = [&](const char* key) {
        const size_t at = request.find(std::string("\"") + key + "\"");
        return at == std::string::npos ? uint64_t(0) : std::stoull(request.substr(request.find(':', at) + 1));
    };
    return {number("before"), number("after")};
}

class EventLogWindows : public ::testing::Test {
protected:
    // The monitor publishes the transfer as its poll would.
    void publish(const std::string& id, uint64_t endTime, uint64_t snapshotTime)
    {
        auto t = recordtest::transfer(id);
        t->requestTime = kRequested;
        t->startTime = kStarted;
        t->endTime = endTime;
        t->snapshotTime = snapshotTime;
        t->reportingServer.monitorId = 1;
        rows.push_back(t);
        monitor->onTransfersUpdate(1, std::make_shared<std::vector<std::shared_ptr<monitor::Transfer>>>(rows),
                                   std::make_shared<std::vector<std::shared_ptr<monitor::RecvTransfer>>>());
    }

    std::shared_ptr<TransfersMonitor> monitor = TransfersMonitor::make();
    std::vector<std::shared_ptr<monitor::Transfer>> rows;
    EventLogServer server;
    StepEventLog request {"127.0.0.1", 1, LoginCredentials(), "", zx::velmorant::CertificateCheck::Skip, monitor};

    // Every log reported so far, oldest first.
    const std::vector<EventLogRequest::Update>& updates()
    {
        for (EventLogRequest::Update& update : request.takeUpdates())
            mUpdates.push_back(std::move(update));
        return mUpdates;
    }

private:
    std::vector<EventLogRequest::Update> mUpdates;
};

} // namespace

// An ended transfer is asked for from its request time up to two seconds past its end; an entry
// carrying "endTime" ends the window with the final log, the window's own, and nothing follows.
TEST_F(EventLogWindows, AnEntryWithTheEndGivesTheFinalLog)
{
    publish("t", kEnded, kEnded);
    server.queue(ok(R"({"eventLog": [)" + event("transferCreated", "t", kStarted) + ", "
                    + event("transferUpdated", "other", kStarted + 1) + ", "
                    + event("transferUpdated", "t", kEnded, R"(, "endTime": )" + std::to_string(kEnded)) + "]}"));
    request.watchTransfer("t");
    request.request(server.api());

    const std::vector<std::string> asked = server.requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(spanOf(asked[0]), std::make_pair(kEnded + kMargin, kRequested - 1));
    ASSERT_EQ(updates().size(), 1u);
    const auto log = updates()[0].eventLog;
    ASSERT_TRUE(log);
    EXPECT_EQ(log->events.size(), 2u) << "only the watched transfer's relevant events";

    // Watched again later: a new window, a new log from the request time on.
    request.watchTransfer("t");
    request.request(server.api());
    ASSERT_EQ(updates().size(), 2u);
    EXPECT_NE(updates()[1].eventLog, log) << "the final log is never touched again";
    EXPECT_EQ(spanOf(server.requests().at(0)).second, kRequested - 1);
}

// Without an "endTime" entry the window runs on until a fetch that reaches two seconds past the
// transfer's end brings nothing; every fetch before it sends a copy of the log.
TEST_F(EventLogWindows, TheEndComesTwoSecondsPastTheTransfersEnd)
{
    publish("t", kEnded, kEnded);
    server.queue(ok(R"({"eventLog": [)" + event("transferCreated", "t", kStarted) + "]}"));
    request.watchTransfer("t");
    request.request(server.api());
    ASSERT_EQ(updates().size(), 1u);
    const auto snapshot = updates()[0].eventLog;

    request.watchTransfer("t"); // already watched: changes nothing but wakes the cycle at once
    request.request(server.api());
    const std::vector<std::string> asked = server.requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(spanOf(asked[1]).second, kEnded + kMargin) << "the next span starts where the last ended";
    ASSERT_EQ(updates().size(), 2u);
    const auto final = updates()[1].eventLog;
    EXPECT_NE(final, snapshot) << "snapshots are copies";
    EXPECT_EQ(final->events.size(), 1u);

    request.watchTransfer("other-never-published");
    request.request(server.api());
    EXPECT_EQ(updates().size(), 3u) << "only the new window polled; the ended one is gone";
    EXPECT_EQ(updates()[2].transferId, "other-never-published");
}

// A failing fetch writes its warning once per window, emits nothing, and asks for the same span
// again.
TEST_F(EventLogWindows, AFailedFetchWarnsOnceAndKeepsItsSpan)
{
    publish("t", UINT64_MAX, kStarted + 10'000'000);
    LogCapture log;
    for (int i = 0; i < 3; ++i)
        server.queue(failed("The event log is not available."));
    request.watchTransfer("t");
    for (int i = 0; i < 3; ++i) {
        request.watchTransfer("t");
        request.request(server.api());
    }
    const std::vector<std::string> asked = server.requests();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(spanOf(asked[2]), spanOf(asked[0]));
    EXPECT_EQ(updates().size(), 0u);
    const std::vector<std::string> lines = log.lines();
    const std::string warning = "Event log fetch for t failed: The event log is not available.; keeping the window";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(warning) != l.npos; }),
              1);
}

// Watching a second transfer before the cycle has taken the first replaces it.
TEST_F(EventLogWindows, ASecondWatchBeforeTheCycleReplacesTheFirst)
{
    publish("first", kEnded, kEnded);
    publish("second", kEnded, kEnded);
    request.watchTransfer("first");
    request.watchTransfer("second");
    request.request(server.api());
    ASSERT_EQ(server.requests().size(), 1u);
    ASSERT_EQ(updates().size(), 1u);
    EXPECT_EQ(updates()[0].transferId, "second");
}

// A manifest the server cannot list gives one error row in place of its files.
TEST(ManifestFiles, AFailedListingGivesTheErrorRow)
{
    CommandPeer peer([](const std::string&) { return failed("Unknown manifest."); });
    StepManifest request("127.0.0.1", 1, LoginCredentials(), "", zx::velmorant::CertificateCheck::Skip);
    QSignalSpy told(&request, &ManifestFilesRequest::listingsWaiting);
    request.enqueue("m-1", "/dest", "t-1", true);
    request.request(peer.api());
    EXPECT_TRUE(told.wait(5000)) << "the request's own thread is told";
    const std::vector<ManifestFilesRequest::Listing> listings = request.takeListings();
    ASSERT_EQ(listings.size(), 1u);
    EXPECT_EQ(listings[0].transferId, "t-1");
    EXPECT_EQ(listings[0].manifestId, "m-1");
    const monitor::ManifestFilesRef rows = listings[0].files;
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    const monitor::ManifestItem& row = rows->front();
    EXPECT_EQ(row.fileSize, UINT64_MAX);
    EXPECT_EQ(row.srcPath, QStringLiteral("File list not available for manifest m-1."));
    EXPECT_TRUE(row.destPath.isEmpty());
    EXPECT_EQ(row.modificationTime, UINT64_MAX);
    EXPECT_EQ(row.transferFileFlags, 0u);
    EXPECT_FALSE(listings[0].filesObtained);
    EXPECT_FALSE(listings[0].completeFlagsObtained);
    EXPECT_EQ(peer.takeRequests().size(), 1u) << "no flags asked after a failed listing";
}
