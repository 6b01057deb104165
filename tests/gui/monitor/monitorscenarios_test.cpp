// The monitor against stand-in instances set up for one scenario each: old API versions, a
// receiver gone silent, failing manifest and event-log commands, and two logins on one server.
#include "gui/locations/locationfixture.h"
#include "gui/monitor/soloinstance.h"
#include "server/transfertestpair.h"
#include "support/logcapture.h"

#include "arch/Socket.h"
#include "core/common/asyncapirequest.h"
#include "core/common/localserver.h"
#include "core/monitor/transfersmonitor.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

using monitor_test::SoloInstance;

// At 8000 kbit/s these 400,000,000 bytes take about 400 s, so such a transfer is still running
// when a test's checks are made.
constexpr uint64_t kLongTransferBytes = 400 * 1000 * 1000;
constexpr double kSlowRateKbps = 8000;

class MonitorScenarios : public LocationModelFixture {
protected:
    void SetUp() override
    {
        LocationModelFixture::SetUp();
        makeModel();
    }

    void TearDown() override
    {
        // The monitor is released before the request threads are waited for, and both are gone
        // before the fixture's own teardown.
        monitor.reset();
        AsyncAPIRequest::stopAllAndWait();
        LocationModelFixture::TearDown();
    }

    // Adds a login on the given server to the model and returns it. Tests pass its mId to
    // monitorLocation, so the model must hold the entry by then. Two users on one server give two
    // locations, and so two connections.
    Location locationOf(test_support::StandInServer& server, const QString& name,
                        const test_support::StandInUser& user = test_support::adminUser())
    {
        Location location =
            remote(name, QString::fromStdString(server.address()), server.port(), user.name, user.password);
        mModel->appendLocation(location);
        return location;
    }

    // Counts rows instead of testing for presence, so a transfer published by two connections
    // shows up as 2.
    size_t publishedCount(const std::string& id)
    {
        // The list is held in a local so that begin and end belong to the same published list,
        // even if the monitor publishes another.
        const auto published = monitor->transfers();
        return std::count_if(published->begin(), published->end(), [&](const auto& t) { return t->transferId == id; });
    }

    std::shared_ptr<TransfersMonitor> monitor;
};

} // namespace

// Below 19 the user name comes as "username"; the incoming list is asked from 38 and the web
// downloads from 59 on.
TEST_F(MonitorScenarios, TheApiVersionDecidesWhatIsAsked)
{
    // Owns its instance, which keeps all five servers running until the test ends.
    struct Case {
        int version;
        std::unique_ptr<SoloInstance> instance;
        std::string id;
        Location location;
    };
    std::vector<Case> cases;
    // The versions sit on both sides of the limits at 38 and 59, and 18 covers the old "username"
    // form.
    for (int version : {18, 37, 38, 58, 59})
        cases.push_back({version, nullptr, {}, {}});
    for (Case& c : cases) {
        c.instance = std::make_unique<SoloInstance>(
            std::vector<std::string> {"--api-version", std::to_string(c.version), "--test-web-downloads", "2"}, 4);
        ASSERT_TRUE(c.instance->ready());
        std::string error;
        c.id = c.instance->startTransfer(kLongTransferBytes, kSlowRateKbps, &error);
        ASSERT_FALSE(c.id.empty()) << error;
        c.location = locationOf(c.instance->server(), QString("API %1").arg(c.version));
    }
    monitor = TransfersMonitor::make();
    for (const Case& c : cases)
        ASSERT_TRUE(monitor->monitorLocation(c.location.mId));

    // Each version waits only for what it can deliver: 18 and 37 for the sending row, 38 and 58
    // also for the incoming row, 59 also for a web download. Waiting for more would time out on
    // the older ones.
    for (const Case& c : cases) {
        ASSERT_TRUE(waitFor([&] {
            return monitor->transferStatus(c.id) == monitor::Sending
                && (c.version < 38 || monitor->hasRecvTransfer(c.id))
                && (c.version < 59 || monitor->hasTransfer("W-test-1"));
        })) << c.version;
    }
    // The checks that a command was not sent need this time, since a wrongly sent one might come
    // only in a later cycle.
    QTest::qWait(2500); // two more cycles of every connection
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const auto row = monitor->transfer(c.id);
        EXPECT_EQ(row->reportingServer.userName, test_support::adminUser().name);
        EXPECT_EQ(row->reportingServer.apiVersion, c.version);
        EXPECT_EQ(publishedCount(c.id), 1u);
        // Comparing with the version condition checks both directions: asked from 38 on, and not
        // asked below it.
        EXPECT_EQ(c.instance->logged("recv.getTransfersAsync"), c.version >= 38);
        EXPECT_EQ(monitor->hasRecvTransfer(c.id), c.version >= 38);
        EXPECT_EQ(c.instance->logged("send.getWebDownloads"), c.version >= 59);
    }

    const auto web = monitor->transfer("W-test-0");
    ASSERT_EQ(web->transferId, "W-test-0");
    EXPECT_EQ(publishedCount("W-test-0"), 1u);
    EXPECT_EQ(web->kind, "web");
    EXPECT_EQ(web->status, monitor::Sending);
    EXPECT_EQ(web->name(), "shared-0.zip");
    EXPECT_EQ(web->description(), "Web download of \"shared-0.zip\" (archive) by 127.0.0.9 from share owned by admin");
    // Only the last instance, with version 59, is asked for web downloads, so the row must come
    // from its location even though all five were started with the same option.
    EXPECT_EQ(web->reportingServer.locationId, cases.back().location.mId);
    EXPECT_EQ(monitor->transfer("W-test-1")->totalBytes, 1000000u);
}

// An ordinary login's connection yields to a wrangler's on the same server, and takes over its
// own rows again when the wrangler's goes.
TEST_F(MonitorScenarios, AWranglerConnectionSpeaksForAnOrdinaryOne)
{
    SoloInstance instance;
    ASSERT_TRUE(instance.ready());
    std::string error;
    const std::string adminsTransfer = instance.startTransfer(kLongTransferBytes, kSlowRateKbps, &error);
    ASSERT_FALSE(adminsTransfer.empty()) << error;
    // Started by the plain user, so both logins can see it, while the first transfer is visible to
    // the admin login alone.
    const std::string usersTransfer =
        instance.startTransfer(kLongTransferBytes, kSlowRateKbps, &error, test_support::plainUser());
    ASSERT_FALSE(usersTransfer.empty()) << error;
    const Location wrangler = locationOf(instance.server(), "Wrangler");
    const Location ordinary = locationOf(instance.server(), "Ordinary", test_support::plainUser());
    monitor = TransfersMonitor::make();
    ASSERT_TRUE(monitor->monitorLocation(wrangler.mId));
    ASSERT_TRUE(monitor->monitorLocation(ordinary.mId));
    ASSERT_EQ(monitor->servers().size(), 2u) << "two logins, two connections";
    const auto wranglerServer = monitor->servers().at(monitor::makeMonitorId(wrangler));
    const auto ordinaryServer = monitor->servers().at(monitor::makeMonitorId(ordinary));

    // Rows alone would not be enough to wait for: they can be there before the ordinary connection
    // has been marked as spoken for.
    ASSERT_TRUE(waitFor([&] {
        return monitor->hasTransfer(adminsTransfer) && monitor->hasTransfer(usersTransfer)
            && ordinaryServer->transfersRequest->spokenFor.load();
    }));
    EXPECT_TRUE(wranglerServer->elevated);
    EXPECT_FALSE(ordinaryServer->elevated);
    // Only one side yields; if both were spoken for, nobody would report the shared transfer.
    EXPECT_FALSE(wranglerServer->transfersRequest->spokenFor.load());
    EXPECT_EQ(publishedCount(usersTransfer), 1u) << "seen by both connections, published once";
    EXPECT_EQ(monitor->transfer(adminsTransfer)->reportingServer.locationId, wrangler.mId);

    monitor->stopMonitoringLocation(wrangler.mId);
    ASSERT_EQ(monitor->servers().size(), 1u);
    // Three things must hold at the same moment: the ordinary connection speaks for itself again,
    // the admin's row is gone, and the user's row has moved to the ordinary location. Checking
    // them one by one right after the stop would race with the next poll.
    ASSERT_TRUE(waitFor([&] {
        return !ordinaryServer->transfersRequest->spokenFor.load() && !monitor->hasTransfer(adminsTransfer)
            && monitor->transfer(usersTransfer)->reportingServer.locationId == ordinary.mId;
    })) << "the ordinary login reports only its own transfer";
    EXPECT_EQ(monitor->transferStatus(usersTransfer), monitor::Sending);
}

// A destination whose receive time stands still is pinged once the transfer has waited for
// 30 s, and its transfer is reported as not responding on the next cycle.
TEST_F(MonitorScenarios, ASilentDestinationIsPingedThenNotResponding)
{
    transfer_test::PairOptions options;
    // The receive time stays frozen for 120 s, well beyond the 30 s before the ping and the 60 s
    // allowed for the new status.
    options.senderArguments = {"--test-frozen-recv-time", "120"};
    options.senderLogLevel = 4;
    options.senderInheritsConnection = true; // the sender plays this machine's embedded server
    transfer_test::TransferPair pair(options);
    ASSERT_TRUE(pair.ready());
    Socket clientEnd(pair.sender().takeInheritedConnection());
    auto local = std::make_unique<LocalServer>(clientEnd);
    // The singleton is a plain pointer to an object this test owns, so local has to outlive the
    // monitor and its request threads.
    LocalServer::sSingleton = local.get();
    const Location sender = locationOf(pair.sender(), "Sender");
    monitor = TransfersMonitor::make();
    ASSERT_TRUE(monitor->monitorLocation(sender.mId));

    transfer_test::TransferRequest request;
    zx::velmorant::FileSrcData source;
    source.src = zx::velmorant::RemotePath("/data/veltest.tmp");
    source.flags = zx::velmorant::FileSrcData::File;
    source.size = kLongTransferBytes;
    (*request.mappings)[zx::velmorant::RemotePath("/data/silent.bin")] = source;
    request.flags = 2;
    request.destinationRateKbps = kSlowRateKbps;
    std::string error;
    const std::string id = pair.start(request, &error);
    ASSERT_FALSE(id.empty()) << error;
    ASSERT_TRUE(waitFor([&] { return monitor->transferStatus(id) == monitor::Sending; }));
    // Checked as soon as the transfer is sending, long before 30 s have passed, so a ping in the
    // log here would be one sent too early.
    EXPECT_FALSE(pair.sender().logText().find("Command send.schedulePingAsync") != std::string::npos)
        << "no ping before the transfer has waited 30 s";

    // The limit of 60 s leaves room for the 30 s wait, the ping and the cycle after it.
    ASSERT_TRUE(waitFor([&] { return monitor->transferStatus(id) == monitor::NotResponding; }, 60000));
    EXPECT_NE(pair.sender().logText().find("Command send.schedulePingAsync"), std::string::npos)
        << "a ping came before the status";
    // Not responding is the monitor's own conclusion; the sender's status has not changed.
    EXPECT_EQ(pair.sendItem(id).returnValue.child("status").asString(), "sending") << "the server still runs it";
    // The usual teardown is done here in the body because local is destroyed when the test
    // returns, before TearDown runs. The request threads must have stopped by then.
    monitor.reset();
    AsyncAPIRequest::stopAllAndWait();
    local.reset();
}

// Manifest and event-log commands that fail, an empty manifest and a flags list of the wrong
// length, each on an instance of its own.
TEST_F(MonitorScenarios, ManifestAndEventLogFailureModes)
{
    // Each failure has its own instance because the options apply to a whole server.
    SoloInstance empty({"--test-manifest-files", "empty"});
    SoloInstance failing({"--test-manifest-files", "fail", "--test-event-log-fails"});
    SoloInstance wrongFlags({"--test-wrong-flags-count"});
    const std::pair<std::string, SoloInstance*> instances[] = {
        {"empty", &empty}, {"failing", &failing}, {"wrongFlags", &wrongFlags}};
    std::string error;
    std::map<std::string, std::string> ids;
    monitor = TransfersMonitor::make();
    for (const auto& [name, instance] : instances) {
        ASSERT_TRUE(instance->ready());
        // Only 1000 bytes, so that the transfer soon completes; the manifests are fetched after
        // that.
        ids[name] = instance->startTransfer(1000, 0, &error);
        ASSERT_FALSE(ids[name].empty()) << error;
        ASSERT_TRUE(monitor->monitorLocation(locationOf(instance->server(), QString::fromStdString(name)).mId));
    }
    for (const auto& [name, id] : ids)
        ASSERT_TRUE(waitFor([&] { return monitor->transferStatus(id) == monitor::Complete; })) << name;

    // Set up before the fetches so that no signal is missed.
    QSignalSpy manifests(monitor.get(), &TransfersMonitor::manifestFilesAvailable);
    // Finds the files by transfer id, argument 0 of the signal, because the three answers may
    // arrive in any order. Null means that no signal came for that id, which differs from an empty
    // list.
    const auto filesOf = [&](const std::string& id) -> monitor::ManifestFilesRef {
        for (const auto& signal : manifests) {
            if (signal[0].value<std::string>() == id)
                return signal[2].value<monitor::ManifestFilesRef>();
        }
        return nullptr;
    };
    for (const auto& [name, id] : ids)
        monitor->fetchManifestFiles(monitor->transfer(id));
    // A failed listing is signalled as well, so three fetches give three signals.
    ASSERT_TRUE(waitFor([&] { return manifests.count() == 3; }));

    const auto none = filesOf(ids["empty"]);
    // The list exists but has no rows: an empty manifest is an answer, not a failure.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(monitor->transfer(ids["empty"])->manifest.filesObtained) << "an empty manifest is obtained";

    const auto failed = filesOf(ids["failing"]);
    ASSERT_TRUE(failed);
    // The single row stands in for the files and carries the message in srcPath, with size and
    // time at UINT64_MAX.
    ASSERT_EQ(failed->size(), 1u);
    EXPECT_EQ(failed->front().fileSize, UINT64_MAX);
    EXPECT_EQ(failed->front().modificationTime, UINT64_MAX);
    EXPECT_EQ(failed->front().srcPath.toStdString(),
              "File list not available for manifest " + monitor->transfer(ids["failing"])->manifest.manifestId + ".");
    EXPECT_FALSE(monitor->transfer(ids["failing"])->manifest.filesObtained);

    const auto flagged = filesOf(ids["wrongFlags"]);
    ASSERT_TRUE(flagged);
    ASSERT_EQ(flagged->size(), 1u);
    // The file row itself is kept; only the flags are dropped.
    EXPECT_EQ(flagged->front().transferFileFlags, 0u) << "a list of the wrong length sets no flag";
    EXPECT_TRUE(monitor->transfer(ids["wrongFlags"])->manifest.completeFlagsObtained)
        << "the status still says complete";

    // Capturing starts before the watch so that the first warning is included.
    LogCapture log;
    QSignalSpy eventLogs(monitor.get(), &TransfersMonitor::eventLogUpdate);
    monitor->watchEventLog(*monitor->transfer(ids["failing"]));
    // Contains the transfer's id, so warnings about other transfers or requests are not counted.
    const std::string warning = "Event log fetch for " + ids["failing"] + " failed: The event log is not available.";
    const auto warnings = [&] {
        const auto lines = log.lines();
        const auto isWarning = [&](const std::string& l) { return l.find(warning) != l.npos; };
        return std::count_if(lines.begin(), lines.end(), isWarning);
    };
    // The first warning must be there before the pause, or the count of 1 below could be taken
    // before fetching had begun.
    ASSERT_TRUE(waitFor([&] { return warnings() > 0; }));
    QTest::qWait(3000); // about three more fetches
    EXPECT_EQ(warnings(), 1) << "written once per window";
    EXPECT_EQ(eventLogs.count(), 0) << "failed fetches emit nothing";
}

// A watched event log whose transfer is no longer published ends instead of polling forever;
// and nothing holds the monitor but its owner, so it and its threads end.
TEST_F(MonitorScenarios, EventLogWindowsAndRequestsEndWithWhatTheyServe)
{
    SoloInstance instance;
    ASSERT_TRUE(instance.ready());
    std::string error;
    std::vector<std::string> ids;
    for (int i = 0; i < 5; ++i) { // four run, the fifth waits in the server's queue
        ids.push_back(instance.startTransfer(kLongTransferBytes, kSlowRateKbps, &error));
        ASSERT_FALSE(ids.back().empty()) << error;
    }
    // A reference into ids, valid because nothing is added to the vector after this.
    const std::string& queued = ids.back();
    const Location location = locationOf(instance.server(), "Solo");
    monitor = TransfersMonitor::make();
    ASSERT_TRUE(monitor->monitorLocation(location.mId));
    ASSERT_TRUE(waitFor([&] { return monitor->transferStatus(queued) == monitor::Waiting; }));

    // Deleted while it waits, it never reports an end: only its absence can end the window.
    QSignalSpy eventLogs(monitor.get(), &TransfersMonitor::eventLogUpdate);
    monitor->watchEventLog(*monitor->transfer(queued));
    // Two updates show that the window really polls repeatedly before its transfer is taken away.
    ASSERT_TRUE(waitFor([&] { return eventLogs.count() >= 2; }));
    ASSERT_TRUE(instance.suspend(queued));
    ASSERT_TRUE(instance.api().sendDeleteTransfer(queued));
    // The window can end only after the monitor has dropped the row, so counting starts from here.
    ASSERT_TRUE(waitFor([&] { return !monitor->hasTransfer(queued); }));
    // The window's next fetch finds the transfer unpublished and ends it; a window left polling
    // would emit about once a second for ever.
    int ended = -1;
    // Waits until a 3 s pause brings no new update. With counts of 4, 5 and 5 the loop stops after
    // the second pause. A window still polling adds about three per round, so all five rounds pass
    // and the check below fails. Starting from -1 makes the first round certain.
    for (int i = 0; i < 5 && ended != eventLogs.count(); ++i) {
        ended = eventLogs.count();
        QTest::qWait(3000);
    }
    EXPECT_EQ(eventLogs.count(), ended) << "no window is left polling";

    // Requests hold the monitor weakly: dropping the owner's reference ends it and its threads.
    const std::string& running = ids.front();
    ASSERT_TRUE(waitFor([&] { return monitor->transferStatus(running) == monitor::Sending; }));
    monitor->watchEventLog(*monitor->transfer(running));
    monitor->fetchManifestFiles(monitor->transfer(running));
    // A count above the old one shows that the new window is polling, so the monitor is dropped
    // while its requests are in use.
    ASSERT_TRUE(waitFor([&] { return eventLogs.count() > ended; }));
    const auto& server = monitor->servers().begin()->second;
    // Collected while the monitor still exists, since server belongs to it. A QPointer turns null
    // when its object is destroyed, so it can be asked afterwards without keeping the request
    // alive.
    const std::vector<QPointer<AsyncAPIRequest>> requests = {
        server->transfersRequest.get(), server->manifestFilesRequest.get(), server->eventLogRequest.get(),
        server->commandRequest.get()};
    const std::weak_ptr<TransfersMonitor> weak = monitor;
    monitor.reset();
    // Expired at once, with no waiting: neither the open window nor the manifest fetch holds a
    // strong reference.
    EXPECT_TRUE(weak.expired());
    // The request objects may go later than the monitor, as their threads have to end first, so
    // this part is waited for.
    EXPECT_TRUE(waitFor([&] {
        return std::all_of(requests.begin(), requests.end(), [](const auto& r) { return r.isNull(); });
    })) << "every request thread has ended and gone";
}
