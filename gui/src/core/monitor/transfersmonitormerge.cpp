// TransfersMonitor: merging the poll results and putting them in place for the getters.
#include "core/monitor/transfersmonitor.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>

namespace {

// True when the lists show the two records alike.
bool showsSame(const monitor::Transfer& a, const monitor::Transfer& b)
{
    return a.rowTie() == b.rowTie();
}

bool showsSame(const monitor::RecvTransfer& a, const monitor::RecvTransfer& b)
{
    return monitor::RecvTransfer::sameRow(a, b);
}

bool sameMetrics(const monitor::TransferMetrics& a, const monitor::TransferMetrics& b)
{
    return a.elapsedMs == b.elapsedMs && a.etaMs == b.etaMs && a.remainingBytes == b.remainingBytes
        && a.progress == b.progress && a.averageRate == b.averageRate && a.currentRate == b.currentRate
        && a.targetRate == b.targetRate && a.retransmitPercent == b.retransmitPercent && a.start == b.start
        && a.end == b.end && a.snapshot == b.snapshot;
}

// True when the two records hold the same in every field a server reports, so that the one kept
// can stay published in place of the other. The file list the monitor adds is not read: it is
// written under the monitor's lock. The fields most polls change come first.
bool identical(const monitor::Transfer& a, const monitor::Transfer& b)
{
    return a.bytesAcked == b.bytesAcked && a.snapshotTime == b.snapshotTime && a.status == b.status
        && a.bytesSent == b.bytesSent && a == b && a.reportingServer.apiVersion == b.reportingServer.apiVersion
        && a.reportingServer.userName == b.reportingServer.userName
        && a.destination.snapshotTime == b.destination.snapshotTime && sameMetrics(a.metrics, b.metrics);
}

// The rows of transfers whose delete waits replace their kept records; a delete whose transfer
// the connection that reported it no longer lists is done. Only the deletes the merge left its
// rows out for (merged) count: one given while it ran waits for the next.
template <typename Map, typename Row, typename Ids>
void settlePendingDeletes(Map& pending, const std::vector<std::shared_ptr<Row>>& rows, monitor::MonitorId key,
                          const Ids& merged)
{
    if (pending.empty())
        return;
    std::unordered_set<std::string> listed;
    for (const std::shared_ptr<Row>& row : rows) {
        if (const auto it = pending.find(row->transferId); it != pending.end()) {
            it->second = row;
            listed.insert(row->transferId);
        }
    }
    std::erase_if(pending, [&](const auto& entry) {
        return entry.second->reportingServer.monitorId == key && merged.count(entry.first)
            && !listed.count(entry.first);
    });
}

// Brings the published entries of publications[first, last) up to date; carry sees each record
// replaced with its successor (and may put another in the successor's place), onChanged each id
// that came, went or shows other values, with the record it shows now (null: gone).
template <typename Publications, typename Published, typename Carry, typename OnRemoved, typename OnChanged>
void putInPlace(Publications& publications, size_t first, size_t last, Published& published, Carry carry,
                OnRemoved onRemoved, OnChanged onChanged)
{
    for (size_t i = first; i < last; ++i) {
        auto& p = publications[i];
        if (p.slot) {
            carry(*p.id, **p.slot, p.record);
            std::swap(*p.slot, p.record);
            if (p.shown)
                onChanged(*p.id, *p.slot);
        } else if (p.record) {
            published.emplace(*p.id, p.record);
            onChanged(*p.id, p.record);
        } else {
            const auto entry = published.find(*p.id);
            p.record = std::move(entry->second);
            published.erase(entry);
            onRemoved(*p.id);
            onChanged(*p.id, nullptr);
        }
    }
}

} // namespace

void TransfersMonitor::onTransfersUpdate(monitor::MonitorId key, monitor::TransfersRef transfers,
                                         monitor::RecvTransfersRef recvTransfers)
{
    mergePoll(preparePoll(key, std::move(transfers), std::move(recvTransfers)));
    publishMerged();
}

void TransfersMonitor::onPolled(monitor::MonitorId key, monitor::TransfersRef transfers,
                                monitor::RecvTransfersRef recvTransfers)
{
    queueWork(preparePoll(key, std::move(transfers), std::move(recvTransfers)));
}

void TransfersMonitor::queueWork(Poll work)
{
    {
        std::lock_guard<std::mutex> guard(mPollsLock);
        mPolls.push_back(std::move(work));
    }
    mPollsWake.notify_one();
}

void TransfersMonitor::mergeLoop()
{
    std::unique_lock<std::mutex> lock(mPollsLock);
    for (;;) {
        mPollsWake.wait(lock, [this] { return mStopMerging || !mPolls.empty(); });
        if (mStopMerging)
            return;
        lock.unlock();
        mergeNextPoll();
        lock.lock();
    }
}

void TransfersMonitor::onPollResults(monitor::MonitorId key)
{
    // Results of a connection no longer monitored are dropped with its request.
    const Server* server = serverOf(key);
    if (!server)
        return;
    for (TransfersRequest::Polled& polled : server->transfersRequest->takePolled())
        onPolled(key, std::move(polled.transfers), std::move(polled.recvTransfers));
}

void TransfersMonitor::mergeNextPoll()
{
    // Called by the merge loop only while a poll waits.
    Poll poll;
    bool last;
    {
        std::lock_guard<std::mutex> guard(mPollsLock);
        poll = std::move(mPolls.front());
        mPolls.pop_front();
        last = mPolls.empty();
    }
    // The last of the merges queued makes the lists for the getters and has the GUI thread tell
    // the listeners once for them all; in a long stream of polls, what was merged is told at the
    // latest kPublishIntervalMs later.
    switch (poll.kind) {
    case Poll::Rows:
        mergePoll(poll);
        break;
    case Poll::DropRows:
        mergeDrop(poll);
        break;
    case Poll::Withdraw: {
        std::lock_guard<std::mutex> mergeLocker(mMergeMutex);
        takeOutWithdrawn();
        break;
    }
    }
    if (last)
        makeSnapshots();
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    if (mUnpublishedSince == 0)
        mUnpublishedSince = now;
    if ((last || now - mUnpublishedSince >= kPublishIntervalMs) && !mPublishQueued.exchange(true)) {
        mUnpublishedSince = 0;
        mMergedWake.wake();
    }
}

TransfersMonitor::ServerRanks TransfersMonitor::serverRanks() const
{
    ServerRanks ranks;
    for (const auto& [key, server] : mServers)
        ranks[key] = ServerRank{server->isLive(), server->elevated};
    return ranks;
}

TransfersMonitor::Poll TransfersMonitor::preparePoll(monitor::MonitorId key, monitor::TransfersRef transfers,
                                                     monitor::RecvTransfersRef recvTransfers)
{
    if (!transfers)
        transfers = std::make_shared<std::vector<std::shared_ptr<monitor::Transfer>>>();
    if (!recvTransfers)
        recvTransfers = std::make_shared<std::vector<std::shared_ptr<monitor::RecvTransfer>>>();
    noteServerIdentity(key, transfers, recvTransfers);
    applyYield(key);
    return Poll{Poll::Rows, key, std::move(transfers), std::move(recvTransfers), serverRanks()};
}

std::pair<TransfersMonitor::IdSet, TransfersMonitor::IdSet> TransfersMonitor::pendingDeleteIds()
{
    std::pair<IdSet, IdSet> ids;
    std::lock_guard<std::mutex> locker(mMutex);
    for (const auto& [id, record] : mPendingDeletes)
        ids.first.insert(id);
    for (const auto& [id, record] : mPendingRecvDeletes)
        ids.second.insert(id);
    return ids;
}

void TransfersMonitor::mergePoll(const Poll& poll)
{
    // Declared first: the rows let go are freed after both locks.
    Batch<monitor::Transfer> out;
    Batch<monitor::RecvTransfer> in;
    std::lock_guard<std::mutex> mergeLocker(mMergeMutex);
    takeOutWithdrawn();
    const std::pair<IdSet, IdSet> pending = pendingDeleteIds();
    const IdSet& pendingOut = pending.first;
    const IdSet& pendingIn = pending.second;
    // The rows of transfers whose records hold a file list are published anew, so that the list
    // is carried over under the lock.
    IdSet holders;
    {
        std::lock_guard<std::mutex> locker(mMutex);
        holders.insert(mFileListHolders.begin(), mFileListHolders.end());
    }
    mOutRows.merge(
        poll.key, *poll.transfers,
        [&](const std::shared_ptr<monitor::Transfer>& row, bool sameDigest) {
            if (!pendingOut.empty() && pendingOut.count(row->transferId)) {
                out.pendingRows.push_back(row);
                return false;
            }
            // A row with the values of one let in before is no connection test: its user data
            // is not read.
            return sameDigest || !row->isConnectionTest();
        },
        [](const monitor::Transfer& row) { return row.digest; },
        // Rows with one digest are not read; the others are compared in full.
        [&holders](const monitor::Transfer& kept, const monitor::Transfer& row, bool sameDigest) {
            return (holders.empty() || !holders.count(row.transferId)) && (sameDigest || identical(kept, row));
        },
        out.touched, out.released);
    mInRows.merge(
        poll.key, *poll.recvTransfers,
        [&](const std::shared_ptr<monitor::RecvTransfer>& row, bool) {
            if (row->transferId.empty())
                return false;
            if (!pendingIn.empty() && pendingIn.count(row->transferId)) {
                in.pendingRows.push_back(row);
                return false;
            }
            return !row->isConnectionTest();
        },
        // The poll requests hand over a finished row they kept as the same object.
        [](const monitor::RecvTransfer&) { return uint64_t(0); },
        [](const monitor::RecvTransfer&, const monitor::RecvTransfer&, bool) { return false; }, in.touched,
        in.released);
    if (mBeforePublish)
        mBeforePublish();
    publish(out, in, pending, poll.ranks);
    std::lock_guard<std::mutex> locker(mMutex);
    settlePendingDeletes(mPendingDeletes, out.pendingRows, poll.key, pendingOut);
    settlePendingDeletes(mPendingRecvDeletes, in.pendingRows, poll.key, pendingIn);
}

void TransfersMonitor::dropServerRows(monitor::MonitorId key, bool purgeWatched)
{
    Poll drop;
    drop.kind = Poll::DropRows;
    drop.key = key;
    drop.ranks = serverRanks();
    drop.purgeWatched = purgeWatched;
    queueWork(std::move(drop));
}

void TransfersMonitor::mergeDrop(const Poll& drop)
{
    Batch<monitor::Transfer> out;
    Batch<monitor::RecvTransfer> in;
    std::lock_guard<std::mutex> mergeLocker(mMergeMutex);
    takeOutWithdrawn();
    mOutRows.drop(drop.key, out.touched, out.released);
    mInRows.drop(drop.key, in.touched, in.released);
    publish(out, in, pendingDeleteIds(), drop.ranks, drop.purgeWatched);
}

void TransfersMonitor::takeOutWithdrawn()
{
    // The records stay with the deletes that wait for them; nothing large is freed here.
    std::lock_guard<std::mutex> locker(mMutex);
    for (const TransferId& id : mWithdrawn)
        mTransfers.erase(id);
    for (const TransferId& id : mWithdrawnRecv)
        mRecvTransfers.erase(id);
    mWithdrawn.clear();
    mWithdrawnRecv.clear();
}

// A live connection beats one that is not, an elevated login an ordinary one, and otherwise
// the smallest key wins.
template <typename Row>
const std::shared_ptr<Row>& TransfersMonitor::chosenRow(const typename monitor::MergedRows<Row>::Entry& entry,
                                                        const ServerRanks& ranks)
{
    if (entry.reports.size() == 1)
        return entry.reports.front().row;
    struct Candidate {
        const std::shared_ptr<Row>* row;
        bool live;
        bool elevated;
        monitor::MonitorId k;
    };
    std::optional<Candidate> best;
    for (const auto& report : entry.reports) {
        const auto rank = ranks.find(report.key);
        const ServerRank server = rank != ranks.end() ? rank->second : ServerRank{};
        const Candidate c{&report.row, server.live, server.elevated, report.key};
        if (!best || (c.live != best->live && c.live)
            || (c.live == best->live && c.elevated != best->elevated && c.elevated)
            || (c.live == best->live && c.elevated == best->elevated && c.k < best->k))
            best = c;
    }
    return *best->row;
}

// The published maps are read here without the monitor's lock: whoever changes their entries
// holds the merge lock too. The records compared are read only in what the lists show, which
// nothing changes once they are published.
template <typename Row, typename Published>
void TransfersMonitor::decide(Batch<Row>& batch, size_t first, size_t last, Published& published,
                              const IdSet& pending, const ServerRanks& ranks)
{
    for (size_t i = first; i < last; ++i) {
        const auto& touched = batch.touched[i];
        const bool listed = touched.entry && (pending.empty() || !pending.count(*touched.id));
        const std::shared_ptr<Row>* chosen = listed ? &chosenRow<Row>(*touched.entry, ranks) : nullptr;
        const auto entry = published.find(*touched.id);
        if (entry == published.end()) {
            if (chosen)
                batch.publications.push_back({touched.id, nullptr, *chosen, true});
        } else if (!chosen) {
            batch.publications.push_back({touched.id, nullptr, nullptr, true});
        } else if (entry->second != *chosen) {
            batch.publications.push_back({touched.id, &entry->second, *chosen, !showsSame(*entry->second, **chosen)});
        }
    }
}

// Each part is worked out just before it is put in place, while what it reads is still at hand.
void TransfersMonitor::publish(Batch<monitor::Transfer>& out, Batch<monitor::RecvTransfer>& in,
                               const std::pair<IdSet, IdSet>& pending, const ServerRanks& ranks, bool purgeWatched)
{
    // A record a delete withdrew while this merge ran stays out of sight.
    const auto changedOut = [this, purgeWatched](const TransferId& id,
                                                 const std::shared_ptr<monitor::Transfer>& record) {
        if (record && mWithdrawn.count(id))
            return;
        mChanged[id] = record;
        if (record)
            mArrivalCandidates[id] = record;
        else
            mArrivalCandidates.erase(id);
        if (!record && purgeWatched)
            mPurgedWatched.push_back(id);
    };
    const auto changedIn = [this](const TransferId& id, const std::shared_ptr<monitor::RecvTransfer>& record) {
        if (!record || !mWithdrawnRecv.count(id))
            mChangedRecv[id] = record;
    };
    const auto pruned = [this](const TransferId& id) {
        if (!mWithdrawnRecv.count(id))
            mPrunedRecv.push_back(id);
    };
    // A part of each direction is put in place under one hold of the lock: a merge that fits in
    // one part shows both at once.
    out.publications.reserve(out.touched.size());
    in.publications.reserve(in.touched.size());
    const size_t touched = std::max(out.touched.size(), in.touched.size());
    for (size_t first = 0; first < touched; first += kPublishedPerLock) {
        const size_t fromOut = out.publications.size();
        const size_t fromIn = in.publications.size();
        if (first < out.touched.size())
            decide(out, first, std::min(first + kPublishedPerLock, out.touched.size()), mTransfers, pending.first,
                   ranks);
        if (first < in.touched.size())
            decide(in, first, std::min(first + kPublishedPerLock, in.touched.size()), mRecvTransfers, pending.second,
                   ranks);
        if (fromOut == out.publications.size() && fromIn == in.publications.size())
            continue;
        std::lock_guard<std::mutex> locker(mMutex);
        if (fromOut != out.publications.size()) {
            // A file list once fetched stays with the transfer's next published record. That
            // record may have been published before and be in other hands: a copy of it takes the
            // list.
            const IdSet holders(mFileListHolders.begin(), mFileListHolders.end());
            const auto carry = [&holders](const TransferId& id, const monitor::Transfer& before,
                                          std::shared_ptr<monitor::Transfer>& next) {
                if (holders.empty() || !holders.count(id))
                    return;
                next = std::make_shared<monitor::Transfer>(*next);
                next->manifest.files = before.manifest.files;
                next->manifest.filesObtained = before.manifest.filesObtained;
                next->manifest.completeFlagsObtained = before.manifest.completeFlagsObtained;
            };
            putInPlace(out.publications, fromOut, out.publications.size(), mTransfers, carry,
                       [](const TransferId&) {}, changedOut);
            mTransfersChanged = true;
        }
        if (fromIn != in.publications.size()) {
            const auto carry = [](const TransferId&, const monitor::RecvTransfer&,
                                  std::shared_ptr<monitor::RecvTransfer>&) {};
            putInPlace(in.publications, fromIn, in.publications.size(), mRecvTransfers, carry, pruned, changedIn);
            mRecvTransfersChanged = true;
        }
    }
}

namespace {

template <typename Published, typename Ids>
auto listOf(const Published& published, const Ids& withdrawn)
{
    using Record = typename Published::mapped_type;
    auto list = std::make_shared<std::vector<Record>>();
    list->reserve(published.size());
    for (const auto& [id, record] : published) {
        if (withdrawn.empty() || !withdrawn.count(id))
            list->push_back(record);
    }
    return list;
}

} // namespace

void TransfersMonitor::makeSnapshots()
{
    monitor::TransfersRef out;
    monitor::RecvTransfersRef in;
    {
        // Nothing changes the published maps while the merge lock is held: they are read
        // without the monitor's lock.
        std::lock_guard<std::mutex> mergeLocker(mMergeMutex);
        bool outChanged;
        bool inChanged;
        IdSet withdrawn;
        IdSet withdrawnRecv;
        {
            std::lock_guard<std::mutex> locker(mMutex);
            outChanged = mTransfersChanged;
            inChanged = mRecvTransfersChanged;
            withdrawn = mWithdrawn;
            withdrawnRecv = mWithdrawnRecv;
        }
        if (outChanged)
            out = listOf(mTransfers, withdrawn);
        if (inChanged)
            in = listOf(mRecvTransfers, withdrawnRecv);
        std::lock_guard<std::mutex> locker(mMutex);
        // A delete given meanwhile left its mark: the getters make the list again.
        if (mWithdrawn != withdrawn || mWithdrawnRecv != withdrawnRecv)
            return;
        if (out) {
            std::swap(mTransfersCache, out);
            mTransfersChanged = false;
        }
        if (in) {
            std::swap(mRecvTransfersCache, in);
            mRecvTransfersChanged = false;
        }
    }
    // out and in now hold the lists replaced, freed here without the locks.
}

monitor::TransfersRef TransfersMonitor::transfers()
{
    monitor::TransfersRef replaced; // freed after unlocking
    std::lock_guard<std::mutex> locker(mMutex);
    if (mTransfersChanged) {
        replaced = std::exchange(mTransfersCache, listOf(mTransfers, mWithdrawn));
        mTransfersChanged = false;
    }
    return mTransfersCache;
}

monitor::RecvTransfersRef TransfersMonitor::recvTransfers()
{
    monitor::RecvTransfersRef replaced; // freed after unlocking
    std::lock_guard<std::mutex> locker(mMutex);
    if (mRecvTransfersChanged) {
        replaced = std::exchange(mRecvTransfersCache, listOf(mRecvTransfers, mWithdrawnRecv));
        mRecvTransfersChanged = false;
    }
    return mRecvTransfersCache;
}
