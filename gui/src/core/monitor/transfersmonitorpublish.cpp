// TransfersMonitor: telling what the merges changed, arrivals, watched ends and waiting deletes.
#include "core/monitor/transfersmonitor.h"

#include "arch/Logger.h"

#include <algorithm>
#include <deque>

namespace {

// A status outside this list counts as inactive, and that is what lets sendPendingDeletes send a
// waiting delete.
bool isActive(uint32_t status)
{
    return status == monitor::Sending || status == monitor::Waiting || status == monitor::Held
        || status == monitor::Pending || status == monitor::Receiving;
}

} // namespace

// The steps that change shared state run first under the lock; the signals go after it is
// released, since receivers may call the getters, which take the same lock.
void TransfersMonitor::publishMerged()
{
    // Cleared before anything is read: mergeNextPoll wakes this side only when it finds the flag
    // false, so a merge that ends during this run causes another one. Cleared at the end, its
    // changes could stay untold until a later poll.
    mPublishQueued = false;
    {
        std::lock_guard<std::mutex> locker(mMutex);
        // This must come before noteWatchedTransfers: a watched transfer whose rows were dropped
        // on purpose would otherwise count as vanished and be reported as failed. It stays
        // watched, as if not seen yet.
        for (const TransferId& id : mPurgedWatched)
            mSeenWatched.erase(id);
        mPurgedWatched.clear();
        noteWatchedTransfers();
        forgetGoneArrivals();
    }
    reportPrunedRecvTransfers();
    reportVanishedTransfers();
    sendPendingDeletes();
    emitChanges();
    emit transfersUpdate();
    emit recvTransfersUpdate();
    announceArrivals();
    reportWatchedEnds();
}

// Needs mMutex held. A watched transfer can vanish only after it was seen published: absent in
// poll 1 it just waits, listed in poll 2 it is marked seen, absent in poll 3 it moves to mVanished
// and is no longer watched.
void TransfersMonitor::noteWatchedTransfers()
{
    for (auto it = mWatched.begin(); it != mWatched.end();) {
        if (publishedOut(it->id)) {
            mSeenWatched.insert(it->id);
        } else if (mSeenWatched.erase(it->id)) {
            const auto arrival = mArrivals.find(it->id);
            // Without a remembered arrival only the sending location is known, from the watch; the
            // receiving one stays null.
            mVanished.push_back(arrival != mArrivals.end()
                                    ? Arrival{it->id, arrival->second.first, arrival->second.second}
                                    : Arrival{it->id, it->sendLocationId, QUuid()});
            it = mWatched.erase(it);
            continue;
        }
        ++it;
    }
}

// Needs mMutex held. An arrival is kept while either direction still publishes the id or it is
// watched, because its locations are needed if the watched transfer ends or vanishes later.
void TransfersMonitor::forgetGoneArrivals()
{
    std::erase_if(mAnnounced, [&](const TransferId& id) { return !publishedOut(id); });
    std::erase_if(mArrivals, [&](const auto& entry) {
        return !publishedOut(entry.first) && !publishedIn(entry.first)
            && !mWatched.count(WatchedTransfer{QUuid(), entry.first});
    });
}

// A delete that was sent stays in the map and is queued again on each run, until
// settlePendingDeletes finds that the reporting connection no longer lists the transfer.
void TransfersMonitor::sendPendingDeletes()
{
    // Queued after unlocking: a queue may call the getters.
    std::vector<std::pair<TransferCommandRequest*, TransferId>> deletes;
    std::vector<std::pair<TransferCommandRequest*, TransferId>> recvDeletes;
    {
        std::lock_guard<std::mutex> locker(mMutex);
        for (auto it = mPendingDeletes.begin(); it != mPendingDeletes.end();) {
            TransferCommandRequest* queue = commandQueue(it->second->reportingServer.monitorId);
            // With no queue for the connection that reported the record, nobody can carry out the
            // delete, so it is given up.
            if (!queue) {
                it = mPendingDeletes.erase(it);
                continue;
            }
            // An active transfer keeps its delete waiting. Later polls put their newer record into
            // the entry, so this test sees the status change.
            if (!isActive(it->second->status))
                deletes.emplace_back(queue, it->first);
            ++it;
        }
        for (auto it = mPendingRecvDeletes.begin(); it != mPendingRecvDeletes.end();) {
            TransferCommandRequest* queue = commandQueue(it->second->reportingServer.monitorId);
            if (!queue) {
                it = mPendingRecvDeletes.erase(it);
                continue;
            }
            if (!isActive(it->second->status))
                recvDeletes.emplace_back(queue, it->first);
            ++it;
        }
    }
    for (const auto& [queue, id] : deletes)
        queue->deleteTransfer(id);
    for (const auto& [queue, id] : recvDeletes)
        queue->deleteRecvTransfer(id);
}

void TransfersMonitor::reportPrunedRecvTransfers()
{
    std::vector<TransferId> pruned;
    {
        std::lock_guard<std::mutex> locker(mMutex);
        // The swap empties the member, so each id is told once, and a merge may add new ones while
        // the signals go out.
        pruned.swap(mPrunedRecv);
    }
    for (const TransferId& id : pruned)
        emit recvTransferPruned(id);
}

// noteWatchedTransfers has already ended these watches, so reportWatchedEnds does not report them
// a second time.
void TransfersMonitor::reportVanishedTransfers()
{
    std::vector<Arrival> vanished;
    {
        std::lock_guard<std::mutex> locker(mMutex);
        vanished.swap(mVanished);
    }
    for (const Arrival& a : vanished) {
        LOG_WARNING("Transfer %s vanished from every monitor before it reported a terminal status; reporting it as "
                    "failed so nothing waits on it forever.",
                    a.id.c_str());
        emit transferFinished(a.id, monitor::Error, a.sendLocationId, a.recvLocationId);
    }
}

void TransfersMonitor::announceArrivals()
{
    // All candidates are compared with this copy, because the loop moves the member forward. With
    // a watermark of 1000 ms and starts at 3000 and 2000, both are announced, whichever comes
    // first.
    const QDateTime watermark = mArrivalWatermark;
    // Only the records that came or show other values since the last look can be new arrivals:
    // the test below reads only shown values. They are taken out before any signal goes, since a
    // receiver may give a command that changes them. Raw times for the first test: the same as on
    // the date-times, cheaper.
    const uint64_t watermarkMs = static_cast<uint64_t>(watermark.toMSecsSinceEpoch());
    TransferMap candidates;
    {
        std::lock_guard<std::mutex> locker(mMutex);
        candidates.swap(mArrivalCandidates);
    }
    for (const auto& [id, t] : candidates) {
        const bool started = t->startTime != kUnsetTime;
        // Skips a started transfer not newer than the watermark and an unstarted one already
        // announced. Start times are in microseconds: 5000999 / 1000 gives 5000, which a watermark
        // of 5000 ms skips.
        if ((started || mAnnounced.count(id)) && (!started || t->startTime / 1000 <= watermarkMs))
            continue;
        const QDateTime& start = t->metrics.start;
        if (!start.isValid()) {
            const QDateTime requested = microsToDateTime(t->requestTime);
            // A pending transfer requested no later than mStartTime is passed over without a mark;
            // it can still be announced as an arrival once it starts after the watermark.
            if (!requested.isValid() || requested > mStartTime) {
                mAnnounced.insert(id);
                emit newPendingTransferArrival(id);
            }
            continue;
        }
        mAnnounced.erase(id);
        mArrivalWatermark = std::max(mArrivalWatermark, start);
        LocationPair locations;
        {
            std::lock_guard<std::mutex> locker(mMutex);
            const auto arrival = mArrivals.find(id);
            // Remembered locations win over those worked out from the current records.
            locations = arrival != mArrivals.end() ? arrival->second : computeTransferLocations(id);
        }
        emit newTransferArrival(id, locations.first, locations.second);
    }
}

void TransfersMonitor::reportWatchedEnds()
{
    // A copy, since the loop erases from mWatched and a receiver of the signal may start another
    // watch.
    const std::vector<WatchedTransfer> watched(mWatched.begin(), mWatched.end());
    for (const WatchedTransfer& w : watched) {
        const std::shared_ptr<monitor::Transfer> record = transfer(w.id);
        // transfer() returns an empty record for an id that is not published. A status above Error
        // means the transfer has not ended yet, so its watch goes on.
        if (record->transferId.empty() || record->status > monitor::Error)
            continue;
        const LocationPair locations = transferLocations(w.id);
        emit transferFinished(w.id, record->status, locations.first, locations.second);
        // Both marks go together, so that the transfer's later disappearance from the polls is not
        // taken for a vanishing.
        mSeenWatched.erase(w.id);
        mWatched.erase(w);
        fetchManifestFiles(record);
    }
}

// The maps hold one entry per id, so several merges collapse into the latest state: a transfer
// updated by one poll and gone in the next is listed only as removed. A null record means gone.
monitor::TransferChangesRef TransfersMonitor::takeChanges()
{
    TransferMap changed;
    RecvTransferMap changedRecv;
    {
        std::lock_guard<std::mutex> locker(mMutex);
        changed.swap(mChanged);
        changedRecv.swap(mChangedRecv);
    }
    auto changes = std::make_shared<monitor::TransferChanges>();
    changes->updated.reserve(changed.size());
    for (auto& [id, record] : changed) {
        if (record)
            changes->updated.push_back(std::move(record));
        else
            changes->removed.push_back(id);
    }
    for (auto& [id, record] : changedRecv) {
        if (record)
            changes->recvUpdated.push_back(std::move(record));
        else
            changes->recvRemoved.push_back(id);
    }
    return changes;
}

// The changes are returned even when they are empty and no signal was sent.
monitor::TransferChangesRef TransfersMonitor::emitChanges()
{
    monitor::TransferChangesRef changes = takeChanges();
    if (!changes->empty())
        emit transfersChanged(changes);
    return changes;
}
