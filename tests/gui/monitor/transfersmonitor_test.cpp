/*
 * Feeds hand-made poll results into a TransfersMonitor and checks what its getters return, what it
 * signals, and how long records and file lists stay alive. The MonitorMerge tests mostly hand rows
 * to onTransfersUpdate, whose results can be checked as soon as the call returns; those that use
 * onPolled queue the merge for another thread and need this thread's event loop to run before they
 * hear of it. A poll stands for the complete list of one connection, so a row left out is a row
 * removed. Many checks compare record pointers rather than values, which is why some tests reuse
 * one row object and others build an equal one anew. The last tests need no polls and cover the
 * saved history, poll pacing, wait limits, path joining and connection keys.
 */
#include "recordtestdata.h"

#include "core/monitor/transfersmonitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTemporaryDir>

namespace {

using Rows = std::vector<std::shared_ptr<monitor::Transfer>>;
using RecvRows = std::vector<std::shared_ptr<monitor::RecvTransfer>>;

// Two calls with the same arguments give separate objects with equal values. Tests that need the
// same object in two polls must keep the returned pointer.
std::shared_ptr<monitor::Transfer> row(const std::string& id, monitor::MonitorId key,
                                       monitor::Status status = monitor::Sending)
{
    auto t = recordtest::transfer(id, id, status);
    // Tests read this key back from the published record to tell whose row it is, so it should
    // equal the key the row is polled with.
    t->reportingServer.monitorId = key;
    return t;
}

std::shared_ptr<monitor::RecvTransfer> recvRow(const std::string& id, monitor::MonitorId key)
{
    auto t = recordtest::recvTransfer(id, id);
    t->reportingServer.monitorId = key;
    return t;
}

// A monitor without servers, fed poll results directly as its poll requests would.
class MonitorMerge : public ::testing::Test {
protected:
    // Runs the merge before it returns, so getters and spies can be checked on the next line.
    // Leaving out the second list does not mean "unchanged": it is an empty list and removes the
    // receive rows this connection listed before.
    void poll(monitor::MonitorId key, Rows out, RecvRows in = {})
    {
        monitor->onTransfersUpdate(key, std::make_shared<Rows>(std::move(out)), std::make_shared<RecvRows>(std::move(in)));
    }

    // The test framework builds the fixture anew for each test, so no rows, watches or file lists
    // carry over from one test to the next.
    std::shared_ptr<TransfersMonitor> monitor = TransfersMonitor::make();
};

} // namespace

// A request's thread that holds the last reference for a moment does not destroy the monitor
// there: it goes on the thread that made it, with its wake-up and its merge thread.
TEST(MonitorLifetime, TheLastReferenceDroppedOnAnotherThreadDeletesOnTheOwnersThread)
{
    std::shared_ptr<TransfersMonitor> monitor = TransfersMonitor::make();
    QThread* deletedOn = nullptr;
    // Connected without a context object, the lambda runs directly on the thread that destroys the
    // monitor, so the current thread inside it is the one wanted.
    QObject::connect(monitor.get(), &QObject::destroyed, [&] { deletedOn = QThread::currentThread(); });
    // Moving the pointer into the lambda leaves the local one empty, so the reset() in the thread
    // drops the last reference. The lambda must be mutable to change what it captured.
    std::thread request([held = std::move(monitor)]() mutable { held.reset(); });
    request.join();
    // Read after join(), so the other thread can no longer write it. A null value shows that
    // dropping the reference merely scheduled the deletion.
    EXPECT_EQ(deletedOn, nullptr);
    // Deferred deletions wait for an event loop to handle them and none is running here, so they
    // are delivered by hand. The null receiver covers the objects of this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(deletedOn, QThread::currentThread());
}

TEST_F(MonitorMerge, ATransferSeenByTwoConnectionsIsPublishedOnce)
{
    // The larger key polls first, so the record has to change hands from 7 to 3 afterwards. This
    // shows that the key decides and not the order of the polls.
    poll(7, {row("t1", 7)}, {recvRow("t1", 7)});
    poll(3, {row("t1", 3)});
    ASSERT_EQ(monitor->transfers()->size(), 1u);
    EXPECT_EQ(monitor->transfer("t1")->reportingServer.monitorId, 3u) << "the smallest key speaks";
    // The receive row comes from connection 7 alone and stays, because a poll of connection 3
    // replaces the rows of connection 3 and no others.
    EXPECT_EQ(monitor->recvTransfers()->size(), 1u);

    poll(3, {});
    EXPECT_EQ(monitor->transfer("t1")->reportingServer.monitorId, 7u) << "still listed by the other connection";
    poll(7, {});
    EXPECT_TRUE(monitor->transfers()->empty());
    // An id that is not published still gives a record to read, one with an empty id, so the
    // result can be dereferenced without a null check.
    EXPECT_TRUE(monitor->transfer("t1")->transferId.empty());
    EXPECT_EQ(monitor->transferStatus("t1"), monitor::Unknown);
}

TEST_F(MonitorMerge, ConnectionTestsAndEmptyIdsNeverAppear)
{
    auto test = row("probe", 1);
    test->userData["connectionTest"] = "1";
    auto recvTest = recvRow("probe-in", 1);
    recvTest->userData["connectionTest"] = "1";
    // Of the four rows handed in, one is published: both marked rows are skipped, and so is the
    // receive row without an id.
    poll(1, {test, row("real", 1)}, {recvTest, recvRow("", 1)});
    EXPECT_FALSE(monitor->hasTransfer("probe"));
    EXPECT_TRUE(monitor->hasTransfer("real"));
    EXPECT_TRUE(monitor->recvTransfers()->empty());
}

TEST_F(MonitorMerge, UnchangedPollsKeepTheSnapshot)
{
    QSignalSpy updates(monitor.get(), &TransfersMonitor::transfersUpdate);
    QSignalSpy recvUpdates(monitor.get(), &TransfersMonitor::recvTransfersUpdate);
    // Both polls below copy this vector, and with it the pointers, so they hand in the very same
    // records. Calling row() again would test a different path.
    const Rows rows = {row("a", 1), row("b", 1)};
    poll(1, rows);
    const monitor::TransfersRef first = monitor->transfers();
    poll(1, rows);
    EXPECT_EQ(monitor->transfers(), first) << "same record objects: nothing to rebuild";
    // These signals count polls and not changes. The receive signal also comes twice, although
    // neither poll listed a receive row.
    EXPECT_EQ(updates.count(), 2);
    EXPECT_EQ(recvUpdates.count(), 2);

    // Leaving out "b" forces a new list. The old one is still held in first and must keep its two
    // rows, since callers may be reading it while polls go on.
    poll(1, {row("a", 1)});
    EXPECT_NE(monitor->transfers(), first);
    EXPECT_EQ(first->size(), 2u) << "a snapshot once returned never changes";
}

TEST_F(MonitorMerge, WatchedTransfersEndOnce)
{
    QSignalSpy finished(monitor.get(), &TransfersMonitor::transferFinished);
    const QUuid sender = QUuid::createUuid();
    const QUuid receiver = QUuid::createUuid();
    // The watch calls below name the sender alone. The receiver that transferFinished reports for
    // "done" comes from this remembered arrival.
    monitor->rememberArrival("done", sender, receiver);
    monitor->watchTransfer(sender, "done");
    monitor->watchTransfer(sender, "gone");
    monitor->watchTransfer(sender, "never");

    // Both rows are still sending, so nothing ends yet, but this poll marks "done" and "gone" as
    // seen. Without it, their absence later would not count as a failure.
    poll(1, {row("done", 1), row("gone", 1)});
    EXPECT_EQ(finished.count(), 0);
    poll(1, {row("done", 1, monitor::Complete), row("gone", 1)});
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][0].value<std::string>(), "done");
    EXPECT_EQ(finished[0][1].value<monitor::Status>(), monitor::Complete);
    EXPECT_EQ(finished[0][2].toUuid(), sender);
    EXPECT_EQ(finished[0][3].toUuid(), receiver);

    // "done" is listed as complete a second time and must not be reported again, so the one new
    // signal belongs to "gone".
    poll(1, {row("done", 1, monitor::Complete)});
    ASSERT_EQ(finished.count(), 2) << "a seen transfer that vanished ends as failed";
    EXPECT_EQ(finished[1][0].value<std::string>(), "gone");
    EXPECT_EQ(finished[1][1].value<monitor::Status>(), monitor::Error);

    poll(1, {});
    poll(1, {});
    EXPECT_EQ(finished.count(), 2) << "each ends once; one never seen keeps waiting";
    // The entry left is "never", which no poll has listed. Being absent counts as an end only for
    // a transfer that was seen before.
    EXPECT_EQ(monitor->mWatched.size(), 1u);
}

TEST_F(MonitorMerge, PendingArrivalsAreAnnouncedOnce)
{
    QSignalSpy pending(monitor.get(), &TransfersMonitor::newPendingTransferArrival);
    QSignalSpy arrivals(monitor.get(), &TransfersMonitor::newTransferArrival);
    // The same object is polled twice, so the second poll brings nothing new to announce.
    auto waiting = row("new", 1, monitor::Waiting);
    poll(1, {waiting});
    poll(1, {waiting});
    EXPECT_EQ(pending.count(), 1);

    // A copy is changed instead of the row itself, because the monitor has already published that
    // object.
    auto started = std::make_shared<monitor::Transfer>(*waiting);
    started->status = monitor::Sending;
    // Milliseconds times 1000 give the microseconds of startTime. The extra 60000 ms put the start
    // a minute ahead, which is certainly later than the creation of the monitor.
    started->startTime = uint64_t(QDateTime::currentMSecsSinceEpoch() + 60000) * 1000;
    // The copy still carries the metrics of the waiting row, so they are computed again, and only
    // once status and start time are set.
    started->metrics = monitor::computeTransferMetrics(*started);
    poll(1, {started});
    poll(1, {started});
    EXPECT_EQ(arrivals.count(), 1);
    EXPECT_EQ(pending.count(), 1);

    auto old = row("old", 1);
    // One second after the epoch in microseconds, and so long before the monitor existed.
    old->startTime = 1000000;
    old->metrics = monitor::computeTransferMetrics(*old);
    poll(1, {started, old});
    EXPECT_EQ(arrivals.count(), 1) << "started before the monitor: never announced";
}

// The rows of every change the monitor told its lists, as "+id" (came or shows other values)
// and "-id" (went), sorted.
std::vector<std::string> told(const QSignalSpy& spy)
{
    // Gathers the rows of all signals since the spy was made or last cleared, so several polls can
    // be checked at once. An id told twice appears twice, which lets the tests notice repeats.
    std::vector<std::string> texts;
    for (const QList<QVariant>& signal : spy) {
        const auto changes = signal[0].value<monitor::TransferChangesRef>();
        for (const auto& t : changes->updated)
            texts.push_back("+" + t->transferId);
        for (const std::string& id : changes->removed)
            texts.push_back("-" + id);
        for (const auto& t : changes->recvUpdated)
            texts.push_back("+in:" + t->transferId);
        for (const std::string& id : changes->recvRemoved)
            texts.push_back("-in:" + id);
    }
    // Sorting frees the expected lists from the order of rows within a signal. "+" sorts before
    // "-", so additions come first there, as in "+a", "-b", "-in:r".
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST_F(MonitorMerge, ListsHearOnlyOfRowsThatCameWentOrShowOtherValues)
{
    QSignalSpy changes(monitor.get(), &TransfersMonitor::transfersChanged);
    poll(1, {row("a", 1), row("b", 1)}, {recvRow("r", 1)});
    EXPECT_EQ(told(changes), (std::vector<std::string>{"+a", "+b", "+in:r"}));

    changes.clear();
    // New objects with the same values: published, but no row changes.
    poll(1, {row("a", 1), row("b", 1)}, {recvRow("r", 1)});
    EXPECT_TRUE(told(changes).empty());
    EXPECT_EQ(monitor->transfers()->size(), 2u);

    // One poll gives all three kinds of change: "a" has another status, "b" is left out, and the
    // empty receive list drops "r".
    poll(1, {row("a", 1, monitor::Complete)}, {});
    EXPECT_EQ(told(changes), (std::vector<std::string>{"+a", "-b", "-in:r"}));
    EXPECT_EQ(monitor->transfer("a")->status, monitor::Complete);
}

// Poll results from the poll requests are merged on the merge thread; the lists hear of them on
// the monitor's own thread, once for the polls that were queued together.
TEST_F(MonitorMerge, PolledResultsAreMergedOffThisThreadAndToldOnIt)
{
    std::vector<QThread*> threads;
    std::vector<std::string> ids;
    // Without a context object the lambda runs on whichever thread emits the signal, so the
    // threads recorded here are those the monitor really tells its lists on.
    QObject::connect(monitor.get(), &TransfersMonitor::transfersChanged, [&](const monitor::TransferChangesRef& c) {
        threads.push_back(QThread::currentThread());
        for (const auto& t : c->updated)
            ids.push_back(t->transferId);
    });
    monitor->onPolled(1, std::make_shared<Rows>(Rows{row("a", 1)}), std::make_shared<RecvRows>());
    monitor->onPolled(2, std::make_shared<Rows>(Rows{row("b", 2)}), std::make_shared<RecvRows>());
    // Holds however fast the merge thread is: the lists are told on this thread, which has not run
    // its event loop yet.
    EXPECT_TRUE(ids.empty()) << "nothing is merged on the caller's thread";
    // Waits for two ids and not for two signals, because the two polls may be merged together or
    // one after the other.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ids.size() == 2; }, 5000));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
    for (QThread* thread : threads)
        EXPECT_EQ(thread, monitor->thread());
    EXPECT_EQ(monitor->transfers()->size(), 2u);
}

// Arrivals are looked for among the rows a poll changed: a transfer that starts is announced once,
// however often it is polled again as a new object with the same values.
TEST_F(MonitorMerge, ArrivalsComeFromWhatChanged)
{
    QSignalSpy arrivals(monitor.get(), &TransfersMonitor::newTransferArrival);
    // Taken once and shared by all the rows, so that they have equal values. Reading the clock for
    // each row would make every poll a change.
    const uint64_t start = uint64_t(QDateTime::currentMSecsSinceEpoch() + 60000) * 1000;
    const auto started = [start](const std::string& id) {
        auto t = row(id, 1);
        t->startTime = start;
        t->metrics = monitor::computeTransferMetrics(*t);
        return t;
    };
    poll(1, {started("one")});
    poll(1, {started("one")});
    // "quiet" is new in this poll as well but brings no arrival: being listed for the first time
    // is not enough to be announced.
    poll(1, {started("one"), row("quiet", 1)});
    ASSERT_EQ(arrivals.count(), 1);
    EXPECT_EQ(arrivals[0][0].value<std::string>(), "one");
}

// A merge under way keeps none of the getters waiting: they answer with what was published
// before it. The merge is held between its merge and its publication until the getters have
// answered; had they waited for it, it would be let go only after a long timeout.
TEST_F(MonitorMerge, GettersAnswerWhileAMergeIsUnderWay)
{
    // Published at once through the direct path, this is the state the getters must go on
    // reporting while the next merge is held.
    poll(1, {row("a", 1)}, {recvRow("in", 1)});
    const auto before = monitor->transfer("a");
    const monitor::TransfersRef list = monitor->transfers();
    QSemaphore merging;
    QSemaphore goOn;
    // Atomic because the hook writes it on the merge thread and the test reads it here.
    std::atomic<bool> heldTooLong = false;
    // A handshake with the merge thread: merging tells the test that the merge has reached the
    // hook, and goOn lets it publish. tryAcquire gives up after 30000 ms, so a getter that blocks
    // ends in a failed check instead of a hang.
    monitor->setBeforePublishHook([&] {
        merging.release();
        heldTooLong = !goOn.tryAcquire(1, 30000);
    });
    monitor->onPolled(1, std::make_shared<Rows>(Rows{row("a", 1, monitor::Complete), row("b", 1)}),
                      std::make_shared<RecvRows>());
    // From here until goOn.release() the new rows are merged but not published, so each getter
    // below must answer with the old state.
    merging.acquire();
    EXPECT_EQ(monitor->transfer("a"), before);
    EXPECT_EQ(monitor->transferStatus("a"), monitor::Sending);
    EXPECT_FALSE(monitor->hasTransfer("b"));
    EXPECT_EQ(monitor->transfers(), list);
    EXPECT_TRUE(monitor->hasRecvTransfer("in"));
    EXPECT_EQ(monitor->recvTransfers()->size(), 1u);
    goOn.release();
    // The new record of "a" and the removal of "in" are published together with "b", so seeing "b"
    // is enough before checking the others.
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->hasTransfer("b"); }, 5000));
    EXPECT_FALSE(heldTooLong) << "a getter waited for the merge";
    EXPECT_EQ(monitor->transferStatus("a"), monitor::Complete);
    EXPECT_FALSE(monitor->hasRecvTransfer("in"));
    EXPECT_EQ(monitor->transfers()->size(), 2u);
}

// A poll that lists an id twice counts its last row; the next poll that leaves it out removes it,
// and a connection's rows go with it while another connection's rows of the same id stay.
TEST_F(MonitorMerge, RepeatedAndDroppedRows)
{
    QSignalSpy changes(monitor.get(), &TransfersMonitor::transfersChanged);
    // The second row of "a" overrides the first, so "a" ends as complete and is told once, with
    // two transfers published from three rows.
    poll(1, {row("a", 1), row("a", 1, monitor::Complete), row("b", 1)});
    EXPECT_EQ(monitor->transfers()->size(), 2u);
    EXPECT_EQ(monitor->transferStatus("a"), monitor::Complete);
    EXPECT_EQ(told(changes), (std::vector<std::string>{"+a", "+b"}));

    changes.clear();
    // Connection 1 still lists "b" and has the smaller key, so this row stays in the background.
    // It comes forward when the next poll of connection 1 leaves "b" out, which gives the single
    // "+b"; the empty poll after that gives "-a".
    poll(2, {row("b", 2, monitor::Error)});
    poll(1, {row("a", 1, monitor::Complete)});
    EXPECT_EQ(monitor->transferStatus("b"), monitor::Error) << "now listed by the other connection only";
    poll(1, {});
    EXPECT_FALSE(monitor->hasTransfer("a"));
    EXPECT_EQ(told(changes), (std::vector<std::string>{"+b", "-a"}));
    poll(2, {});
    EXPECT_TRUE(monitor->transfers()->empty());
}

// A row that repeats the published record in every value leaves that record published; one that
// differs only where the lists show nothing is still published, without telling them.
TEST_F(MonitorMerge, ARepeatedRowKeepsTheRecordAndAnyOtherValueIsPublished)
{
    const auto kept = row("a", 1);
    poll(1, {kept});
    poll(1, {row("a", 1)});
    // Compares pointers: the row polled first is still the published one, although the second poll
    // brought another object.
    EXPECT_EQ(monitor->transfer("a"), kept);

    // Each entry alters one value that the lists do not show. A merge that compared just the shown
    // values would keep the old record and fail here.
    const std::pair<const char*, std::function<void(monitor::Transfer&)>> unshown[] = {
        {"snapshot time", [](auto& t) { t.snapshotTime += 1000; }},
        {"API version", [](auto& t) { t.reportingServer.apiVersion += 1; }},
        {"login name", [](auto& t) { t.reportingServer.userName += "x"; }},
        {"destination's snapshot time", [](auto& t) { t.destination.snapshotTime += 1; }},
        {"snapshot date", [](auto& t) { t.metrics.snapshot = QDateTime::fromMSecsSinceEpoch(1000); }},
        {"target rate", [](auto& t) { t.metrics.targetRate = 5; }},
    };
    QSignalSpy changes(monitor.get(), &TransfersMonitor::transfersChanged);
    for (const auto& [what, change] : unshown) {
        // Starts from the record published now, so the changes add up and each step differs from
        // the published record in exactly one value.
        auto next = std::make_shared<monitor::Transfer>(*monitor->transfer("a"));
        change(*next);
        poll(1, {next});
        EXPECT_EQ(monitor->transfer("a"), next) << what;
    }
    EXPECT_TRUE(told(changes).empty());
}

// Rows stamped with their digest, as the poll requests hand them over: a row whose digest
// matches leaves the kept record in place, and a change to any value the merge compares,
// shown or not, gives another digest and is published.
TEST_F(MonitorMerge, StampedRowsAreComparedByTheirDigest)
{
    // Stamping comes last, once the row has its final values, because the digest is computed from
    // them.
    const auto stamped = [](std::shared_ptr<monitor::Transfer> t) {
        monitor::stampDigest(*t);
        return t;
    };
    const auto kept = stamped(row("a", 1));
    // Zero is kept for rows that have no usable digest, as the NaN row further down shows, so an
    // ordinary row must get another value.
    ASSERT_NE(kept->digest, 0u);
    poll(1, {kept});
    const auto again = stamped(row("a", 1));
    EXPECT_EQ(again->digest, kept->digest);
    poll(1, {again});
    EXPECT_EQ(monitor->transfer("a"), kept);

    // Shown and unshown values are mixed here because the digest has to cover both. The "user data
    // key" entry just looks up a new key, which inserts it with an empty value, so keys must count
    // as well as values.
    const std::pair<const char*, std::function<void(monitor::Transfer&)>> changes[] = {
        {"bytes acknowledged", [](auto& t) { t.bytesAcked += 1; }},
        {"status", [](auto& t) { t.status = monitor::Complete; }},
        {"owner", [](auto& t) { t.owner += "x"; }},
        {"user data value", [](auto& t) { t.userData["name"] += "x"; }},
        {"user data key", [](auto& t) { t.userData["other"]; }},
        {"send rate limit", [](auto& t) { t.sendRateMax = 100; }},
        {"reporting server", [](auto& t) { t.reportingServer.locationId = QUuid::createUuid(); }},
        {"destination", [](auto& t) { t.destination.destinationPort += 1; }},
        {"manifest", [](auto& t) { t.manifest.totalFiles += 1; }},
        {"snapshot time", [](auto& t) { t.snapshotTime += 1000; }},
        {"API version", [](auto& t) { t.reportingServer.apiVersion += 1; }},
        {"login name", [](auto& t) { t.reportingServer.userName += "x"; }},
        {"destination's snapshot time", [](auto& t) { t.destination.snapshotTime += 1; }},
        {"snapshot date", [](auto& t) { t.metrics.snapshot = QDateTime::fromMSecsSinceEpoch(1000); }},
        {"target rate", [](auto& t) { t.metrics.targetRate = 5; }},
    };
    for (const auto& [what, change] : changes) {
        const auto before = monitor->transfer("a");
        auto next = std::make_shared<monitor::Transfer>(*before);
        change(*next);
        // The copy brought along the digest of the old record. Without a new stamp the merge would
        // see a matching digest and leave the old record in place.
        monitor::stampDigest(*next);
        EXPECT_NE(next->digest, before->digest) << what;
        poll(1, {next});
        EXPECT_EQ(monitor->transfer("a"), next) << what;
    }

    // 0.0 and -0.0 are equal, and a NaN equals nothing: such a row is compared in full.
    monitor::Transfer zero = *monitor->transfer("a");
    zero.transferSendRate = 0.0;
    monitor::stampDigest(zero);
    monitor::Transfer negativeZero = zero;
    // The two zeros compare equal but differ in their sign bit, so a digest taken over the raw
    // bytes would tell them apart and report a change where there is none.
    negativeZero.transferSendRate = -0.0;
    monitor::stampDigest(negativeZero);
    EXPECT_EQ(negativeZero.digest, zero.digest);
    auto nan = std::make_shared<monitor::Transfer>(*monitor->transfer("a"));
    nan->transferSendRate = std::nan("");
    monitor::stampDigest(*nan);
    EXPECT_EQ(nan->digest, 0u);
    poll(1, {nan});
    // Published because the full comparison finds the NaN unequal to the rate kept before.
    EXPECT_EQ(monitor->transfer("a"), nan);

    // A connection test never appears, nor stays once a listed row turns into one.
    auto probe = row("probe", 1);
    probe->userData["connectionTest"] = "1";
    // Keeps the id of the listed row and adds the mark, so the merge has to remove a row that is
    // present in the poll.
    auto turned = std::make_shared<monitor::Transfer>(*monitor->transfer("a"));
    turned->userData["connectionTest"] = "1";
    poll(1, {stamped(turned), stamped(probe)});
    EXPECT_FALSE(monitor->hasTransfer("a"));
    EXPECT_FALSE(monitor->hasTransfer("probe"));
}

// Rows are looked for where the connection listed them last: a list in another order, with
// rows added and left out, still publishes each row's latest record and drops exactly the rows
// left out.
TEST_F(MonitorMerge, AListInAnotherOrderDropsExactlyTheRowsLeftOut)
{
    poll(1, {row("a", 1), row("b", 1), row("c", 1), row("d", 1)});
    // "d" moves to the front, "x" is new, "b" changes its status and "c" is missing. Four rows
    // remain: d, x, b and a.
    poll(1, {row("d", 1), row("x", 1), row("b", 1, monitor::Complete), row("a", 1)});
    EXPECT_FALSE(monitor->hasTransfer("c"));
    EXPECT_EQ(monitor->transferStatus("b"), monitor::Complete);
    EXPECT_EQ(monitor->transfers()->size(), 4u);

    // Drops "b" and "a" from the end of the previous list, while "x" and "d" swap places and "d"
    // changes its status.
    poll(1, {row("x", 1), row("d", 1, monitor::Error)});
    EXPECT_FALSE(monitor->hasTransfer("a"));
    EXPECT_FALSE(monitor->hasTransfer("b"));
    EXPECT_EQ(monitor->transferStatus("d"), monitor::Error);
    EXPECT_EQ(monitor->transfers()->size(), 2u);
}

// A monitor goes with merges still queued: its merge thread stops, and nothing is told after.
TEST(MonitorThread, StopsWithMergesStillQueued)
{
    // Five polls of 20000 rows each are queued below, enough work that merges are very likely
    // still waiting when the monitor goes.
    Rows many;
    for (int i = 0; i < 20000; ++i)
        many.push_back(row("t" + std::to_string(i), 1));
    auto monitor = TransfersMonitor::make();
    int told = 0;
    QObject::connect(monitor.get(), &TransfersMonitor::transfersChanged, [&told] { ++told; });
    for (monitor::MonitorId key = 1; key <= 5; ++key)
        monitor->onPolled(key, std::make_shared<Rows>(many), std::make_shared<RecvRows>());
    monitor.reset();
    // Delivers whatever was posted to this thread before the monitor went, so a late signal would
    // be counted before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 0);
}

TEST_F(MonitorMerge, ManifestResultsAreEmittedWithoutTheLock)
{
    poll(1, {row("t1", 1)});
    bool seen = false;
    // A direct receiver that calls a getter would deadlock if the signal came under the lock.
    QObject::connect(monitor.get(), &TransfersMonitor::manifestFilesAvailable, monitor.get(),
                     [&](const std::string& id) { seen = monitor->hasTransfer(id); });
    auto files = std::make_shared<std::vector<monitor::ManifestItem>>(2);
    monitor->onManifestFilesAvailable("t1", "m1", files, true, false);
    EXPECT_TRUE(seen);
    // Compares the pointers: the published record shares the list that was handed in instead of
    // copying its items.
    EXPECT_EQ(monitor->transfer("t1")->manifest.files, files);

    // A row fresh from a poll has no file list, so the merge has to carry it over from the record
    // published before.
    auto next = row("t1", 1);
    poll(1, {next});
    EXPECT_EQ(monitor->transfer("t1")->manifest.files, files) << "the list survives the next poll";
    EXPECT_TRUE(monitor->transfer("t1")->manifest.filesObtained);
}

// When another connection's row, published once before, speaks for the transfer again, the
// kept file list goes with it, on a copy: that row may be in other hands and stays as it was.
TEST_F(MonitorMerge, AFileListFollowsTheTransferToAnotherConnectionsRow)
{
    const auto other = row("t1", 3);
    poll(3, {other});
    // Key 1 is smaller than 3, so this row takes over and the file list below is attached to it.
    // The row of connection 3 waits until connection 1 drops the transfer.
    poll(1, {row("t1", 1)});
    auto files = std::make_shared<std::vector<monitor::ManifestItem>>(2);
    monitor->onManifestFilesAvailable("t1", "m1", files, true, false);
    poll(1, {});
    const auto published = monitor->transfer("t1");
    EXPECT_EQ(published->reportingServer.monitorId, 3u);
    EXPECT_EQ(published->manifest.files, files);
    EXPECT_TRUE(published->manifest.filesObtained);
    EXPECT_FALSE(other->manifest.files) << "the row once published is not written";
}

TEST_F(MonitorMerge, LargeFileListsAreKeptOnlyForTheLastAskedFor)
{
    const Rows rows = {row("t1", 1, monitor::Complete), row("t2", 1, monitor::Complete),
                       row("t3", 1, monitor::Complete)};
    poll(1, rows);
    std::vector<monitor::ManifestFilesRef> lists;
    // Two lists of 20000 items count as large, so storing the second makes the monitor release the
    // first. Compare the list of 3 items at the end, which displaces nothing.
    for (const std::string id : {"t1", "t2"}) {
        lists.push_back(std::make_shared<std::vector<monitor::ManifestItem>>(20000));
        monitor->onManifestFilesAvailable(id, "m", lists.back(), true, true);
    }
    EXPECT_EQ(monitor->transfer("t2")->manifest.files, lists[1]);
    EXPECT_FALSE(monitor->transfer("t1")->manifest.files);
    EXPECT_FALSE(monitor->transfer("t1")->manifest.filesObtained) << "fetched again when asked for";
    // The vector in this test holds the one remaining reference, so neither a published record nor
    // the monitor itself still keeps the list alive.
    EXPECT_EQ(lists[0].use_count(), 1) << "nothing else holds the released list";

    QSignalSpy available(monitor.get(), &TransfersMonitor::manifestFilesAvailable);
    // No connection exists in this test, so the signal can come only from the list already kept
    // and not from a request.
    monitor->fetchManifestFiles(monitor->transfer("t2"));
    ASSERT_EQ(available.count(), 1) << "the kept list is given at once";
    std::vector<std::string> told;
    QObject::connect(monitor.get(), &TransfersMonitor::transfersChanged, [&](monitor::TransferChangesRef changes) {
        for (const auto& record : changes->updated)
            told.push_back(record->transferId);
    });
    // These are new objects with the same values, so "t2" and "t3" are not told. "t1" is, since
    // the lists may still hold its record with the released file list.
    poll(1, {row("t1", 1, monitor::Complete), row("t2", 1, monitor::Complete), row("t3", 1, monitor::Complete)});
    EXPECT_EQ(told, std::vector<std::string>{"t1"}) << "the lists let go of their record that held the list";
    EXPECT_FALSE(monitor->transfer("t1")->manifest.filesObtained) << "the next poll does not bring it back";
    EXPECT_EQ(monitor->transfer("t2")->manifest.files, lists[1]) << "the kept list survives the poll";

    monitor->onManifestFilesAvailable("t3", "m", std::make_shared<std::vector<monitor::ManifestItem>>(3), true, true);
    EXPECT_TRUE(monitor->transfer("t2")->manifest.filesObtained) << "a small list beside it lets it stay";
    EXPECT_TRUE(monitor->transfer("t3")->manifest.filesObtained);
}

// With no window to show them the kept lists go, but the one details still show; the lists take
// the records without them at once, and each list is fetched again when asked for.
TEST_F(MonitorMerge, ReleasedFileListsGoButTheOneStillShown)
{
    // Builds new rows on each call, so the second poll brings records without file lists and shows
    // which lists the monitor carries over.
    const auto rows = [] { return Rows{row("t1", 1, monitor::Complete), row("t2", 1, monitor::Complete)}; };
    poll(1, rows());
    auto first = std::make_shared<std::vector<monitor::ManifestItem>>(3);
    const std::weak_ptr<std::vector<monitor::ManifestItem>> watched = first;
    // The list is moved in, so the test keeps no strong reference and the weak pointer expires as
    // soon as the last record lets go of it.
    monitor->onManifestFilesAvailable("t1", "m", std::move(first), true, true);
    monitor->onManifestFilesAvailable("t2", "m", std::make_shared<std::vector<monitor::ManifestItem>>(3), true, true);

    QSignalSpy changes(monitor.get(), &TransfersMonitor::transfersChanged);
    // The argument names the transfer whose list stays. Called without one, as at the end of this
    // test, it releases that list too.
    monitor->releaseFileLists("t2");
    EXPECT_EQ(told(changes), std::vector<std::string>{"+t1"}) << "the lists hear at once, not at the next poll";
    EXPECT_TRUE(watched.expired());
    EXPECT_FALSE(monitor->transfer("t1")->manifest.filesObtained) << "fetched again when asked for";
    EXPECT_TRUE(monitor->transfer("t2")->manifest.filesObtained);

    poll(1, rows());
    EXPECT_FALSE(monitor->transfer("t1")->manifest.filesObtained) << "the next poll does not bring it back";
    EXPECT_TRUE(monitor->transfer("t2")->manifest.filesObtained) << "the one kept follows the transfer";

    monitor->releaseFileLists();
    EXPECT_FALSE(monitor->transfer("t2")->manifest.files);
    EXPECT_FALSE(monitor->transfer("t2")->manifest.filesObtained);
}

// The lists may hold an earlier record of a transfer (a later one that shows the same is not
// told); when a fetched list replaces the one that record holds, they take the current record.
TEST_F(MonitorMerge, AReplacedFileListIsLetGoByTheLists)
{
    // Stands in for a list on screen: it keeps the last record it was told of and does not ask the
    // monitor for a newer one.
    std::shared_ptr<monitor::Transfer> listed;
    QObject::connect(monitor.get(), &TransfersMonitor::transfersChanged, [&](monitor::TransferChangesRef changes) {
        for (const auto& record : changes->updated)
            listed = record;
    });
    poll(1, {row("t1", 1, monitor::Complete)});
    auto earlier = std::make_shared<std::vector<monitor::ManifestItem>>(3);
    const std::weak_ptr<std::vector<monitor::ManifestItem>> watched = earlier;
    // Moved in, so apart from the monitor only the record in listed can keep this list alive. The
    // expiry checked at the end therefore shows that both have let go.
    monitor->onManifestFilesAvailable("t1", "m", std::move(earlier), true, false);
    poll(1, {row("t1", 1, monitor::Complete)});
    ASSERT_NE(listed, monitor->transfer("t1")) << "the new record that shows the same is not told";

    monitor->onManifestFilesAvailable("t1", "m", std::make_shared<std::vector<monitor::ManifestItem>>(3), true, true);
    poll(1, {row("t1", 1, monitor::Complete)});
    EXPECT_EQ(listed->manifest.files, monitor->transfer("t1")->manifest.files);
    EXPECT_TRUE(watched.expired());
}

TEST_F(MonitorMerge, CommandsNeedAPublishedTransferAndItsConnection)
{
    QSignalSpy suspended(monitor.get(), &TransfersMonitor::transferSuspended);
    QSignalSpy canceled(monitor.get(), &TransfersMonitor::transferCanceled);
    QSignalSpy deleted(monitor.get(), &TransfersMonitor::transferDeleted);
    // The rows are fed in directly, so "t1" is published although no connection stands behind key
    // 1. The command for "unknown" covers the opposite gap, an id that is not published.
    poll(1, {row("t1", 1)});
    monitor->suspendTransfer("t1");
    monitor->cancelTransfer("unknown");
    monitor->deleteTransfer("t1");
    EXPECT_EQ(suspended.count() + canceled.count() + deleted.count(), 0) << "no connection: nothing queued or said";
    EXPECT_TRUE(monitor->hasTransfer("t1"));
}

TEST(MonitorHistory, KeepsTheLastHundredInOrder)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("history.ini");
    auto monitor = TransfersMonitor::make();
    const QUuid send = QUuid::createUuid();
    const QUuid recv = QUuid::createUuid();
    // Runs from 0 to 100 and so adds 101 entries. The limit of 100 pushes out "t0", which leaves
    // "t1" at the front and "t100" at the back.
    for (int i = 0; i <= 100; ++i)
        monitor->rememberArrival("t" + std::to_string(i), send, recv);
    ASSERT_EQ(monitor->history().size(), 100u);
    EXPECT_EQ(std::get<0>(monitor->history().front()), "t1") << "the 101st drops the oldest";
    {
        // The inner scope ends the settings object, which writes its values to the file before the
        // next one opens it.
        QSettings settings(file, QSettings::IniFormat);
        monitor->saveHistory(settings);
    }
    auto loaded = TransfersMonitor::make();
    {
        QSettings settings(file, QSettings::IniFormat);
        loaded->loadHistory(settings);
    }
    EXPECT_EQ(loaded->history(), monitor->history());
    EXPECT_EQ(std::get<1>(loaded->history().back()), send);
    EXPECT_EQ(loaded->transferLocations("t100"), std::make_pair(send, recv));

    // Saving an empty history over a full one must also remove the old entries. If they stayed, a
    // later load could bring back arrivals that are no longer remembered.
    auto empty = TransfersMonitor::make();
    {
        QSettings settings(file, QSettings::IniFormat);
        empty->saveHistory(settings);
    }
    QSettings settings(file, QSettings::IniFormat);
    EXPECT_FALSE(settings.contains("history/size"));
    EXPECT_TRUE(settings.childGroups().isEmpty());
}

TEST(MonitorRequests, PacingFollowsTheRowCount)
{
    // The counts sit on both sides of each step: 99 gives 1000000 and 100 gives 1500000, 499 still
    // gives 1500000 and 500 gives 2000000. With the flag set, the interval is 5000000 for 3 rows
    // as for 800.
    const std::tuple<size_t, bool, uint32_t> cases[] = {
        {0, false, 1000000},   {99, false, 1000000}, {100, false, 1500000}, {499, false, 1500000},
        {500, false, 2000000}, {5000, false, 2000000}, {3, true, 5000000},   {800, true, 5000000},
    };
    for (const auto& [rows, spokenFor, interval] : cases)
        EXPECT_EQ(TransfersRequest::pollIntervalFor(rows, spokenFor), interval) << rows << " " << spokenFor;
}

TEST(MonitorRequests, UnsetTimesNeverMakeARowWait)
{
    constexpr uint64_t kLimit = 30000000;
    // The wait must exceed the limit: from 1000 to 30001000 is exactly 30000000 and does not
    // count, one more does. The times are unsigned, so a snapshot before the request would wrap to
    // a huge wait if simply subtracted. Zero is an ordinary time here, unlike kUnsetTime.
    const std::tuple<uint64_t, uint64_t, bool> cases[] = {
        {1000, 1000 + kLimit + 1, true},
        {1000, 1000 + kLimit, false},
        {kUnsetTime, 1000 + kLimit + 1, false}, // unset + anything must not wrap into "old"
        {1000, kUnsetTime, false},
        {kUnsetTime, kUnsetTime, false},
        {1000 + kLimit + 1, 1000, false}, // a snapshot before the request
        {0, kLimit + 1, true},
    };
    for (const auto& [request, snapshot, waited] : cases) {
        monitor::Transfer t;
        t.requestTime = request;
        t.snapshotTime = snapshot;
        EXPECT_EQ(TransfersRequest::waitedLongerThan(t, kLimit), waited) << request << " " << snapshot;
    }
}

TEST(MonitorRequests, ManifestPathsJoinTheDestinationFolder)
{
    // A slash is added only where the folder lacks one, and an empty folder adds none, so a
    // relative path does not turn into one from the root.
    EXPECT_EQ(ManifestFilesRequest::joinDestination("/data/", "a/b"), "/data/a/b");
    EXPECT_EQ(ManifestFilesRequest::joinDestination("/data", "a/b"), "/data/a/b");
    EXPECT_EQ(ManifestFilesRequest::joinDestination("", "a/b"), "a/b");
}

TEST(MonitorRequests, ConnectionsAreSharedOnlyWhenEverythingMatches)
{
    monitor::ServerConnection a;
    a.address = "10.0.0.1";
    a.port = 8886;
    a.credentials = LoginCredentials(false, "ann", "", QByteArray());
    a.identity = "PEM";
    monitor::ServerConnection b = a;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(monitor::makeMonitorId(a), monitor::makeMonitorId(b));
    // Each entry changes one field of a fresh copy. The comparison and the key must both notice
    // it: if the key left a field out, two different connections would have their rows merged as
    // those of one.
    const std::function<void(monitor::ServerConnection&)> changes[] = {
        [](auto& c) { c.address = "10.0.0.2"; },
        [](auto& c) { c.port = 8887; },
        [](auto& c) { c.credentials = LoginCredentials(true, "ann", "", QByteArray()); },
        [](auto& c) { c.credentials = LoginCredentials(false, "ann", "session", QByteArray()); },
        [](auto& c) { c.identity = " "; },
        [](auto& c) { c.check = zx::velmorant::CertificateCheck::Skip; },
    };
    for (const auto& change : changes) {
        monitor::ServerConnection other = a;
        change(other);
        EXPECT_FALSE(a == other);
        EXPECT_NE(monitor::makeMonitorId(a), monitor::makeMonitorId(other));
    }
}
