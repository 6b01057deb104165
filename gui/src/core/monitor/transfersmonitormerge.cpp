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

// The rows of transfers whose delete waits replace their kept records; a delete whose transfer
// the connection that reported it no longer lists is done.
template <typename Map, typename Row>
void settlePendingDeletes(Map& pending, const std::vector<std::shared_ptr<Row>>& rows, monitor::MonitorId key)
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
        return entry.second->reportingServer.monitorId == key && !listed.count(entry.first);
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
    Poll poll = preparePoll(key, std::move(transfers), std::move(recvTransfers));
    {
        std::lock_guard<std::mutex> guard(mPollsLock);
        mPolls.push_back(std::move(poll));
    }
    // The merge thread is stopped before this object goes, and its queued merges with it.
    emit pollQueued(QPrivateSignal());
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
    // One call is queued for each poll queued, after it: the queue holds this call's poll.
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
    mergePoll(poll);
    if (last)
        makeSnapshots();
    // A GUI thread that waits for the merge lock (to delete a transfer or drop a connection's
    // rows) gets it before the next merge takes it again: the lock is not handed over in turn.
    if (!last)
        QThread::usleep(kPauseBetweenMergesUs);
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    if (mUnpublishedSince == 0)
        mUnpublishedSince = now;
    if ((last || now - mUnpublishedSince >= kPublishIntervalMs) && !mPublishQueued.exchange(true)) {
        mUnpublishedSince = 0;
        emit mergedWaiting(QPrivateSignal());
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
    return Poll{key, std::move(transfers), std::move(recvTransfers), serverRanks()};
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
    const std::pair<IdSet, IdSet> pending = pendingDeleteIds();
    const IdSet& pendingOut = pending.first;
    const IdSet& pendingIn = pending.second;
    mOutRows.merge(
        poll.key, *poll.transfers,
        [&](const std::shared_ptr<monitor::Transfer>& row) {
            if (!pendingOut.empty() && pendingOut.count(row->transferId)) {
                out.pendingRows.push_back(row);
                return false;
            }
            return !row->isConnectionTest();
        },
        out.touched, out.released);
    mInRows.merge(
        poll.key, *poll.recvTransfers,
        [&](const std::shared_ptr<monitor::RecvTransfer>& row) {
            if (row->transferId.empty())
                return false;
            if (!pendingIn.empty() && pendingIn.count(row->transferId)) {
                in.pendingRows.push_back(row);
                return false;
            }
            return !row->isConnectionTest();
        },
        in.touched, in.released);
    if (mBeforePublish)
        mBeforePublish();
    publish(out, in, pending, poll.ranks);
    std::lock_guard<std::mutex> locker(mMutex);
    settlePendingDeletes(mPendingDeletes, out.pendingRows, poll.key);
    settlePendingDeletes(mPendingRecvDeletes, in.pendingRows, poll.key);
}

void TransfersMonitor::dropServerRows(monitor::MonitorId key, bool purgeWatched)
{
    Batch<monitor::Transfer> out;
    Batch<monitor::RecvTransfer> in;
    std::lock_guard<std::mutex> mergeLocker(mMergeMutex);
    mOutRows.drop(key, out.touched, out.released);
    mInRows.drop(key, in.touched, in.released);
    const std::pair<IdSet, IdSet> pending = pendingDeleteIds();
    const ServerRanks ranks = serverRanks();
    publish(out, in, pending, ranks);
    std::lock_guard<std::mutex> locker(mMutex);
    if (purgeWatched) {
        for (const auto& touched : out.touched) {
            if (!touched.entry)
                mSeenWatched.erase(*touched.id);
        }
    }
    noteWatchedTransfers();
    forgetGoneArrivals();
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
                               const std::pair<IdSet, IdSet>& pending, const ServerRanks& ranks)
{
    const auto changedOut = [this](const TransferId& id, const std::shared_ptr<monitor::Transfer>& record) {
        mChanged[id] = record;
        if (record)
            mArrivalCandidates[id] = record;
        else
            mArrivalCandidates.erase(id);
    };
    const auto changedIn = [this](const TransferId& id, const std::shared_ptr<monitor::RecvTransfer>& record) {
        mChangedRecv[id] = record;
    };
    const auto pruned = [this](const TransferId& id) { mPrunedRecv.push_back(id); };
    out.publications.reserve(out.touched.size());
    for (size_t first = 0; first < out.touched.size(); first += kPublishedPerLock) {
        const size_t from = out.publications.size();
        decide(out, first, std::min(first + kPublishedPerLock, out.touched.size()), mTransfers, pending.first, ranks);
        if (from == out.publications.size())
            continue;
        std::lock_guard<std::mutex> locker(mMutex);
        // A file list once fetched stays with the transfer's next published record. That record
        // may have been published before and be in other hands: a copy of it takes the list.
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
        putInPlace(out.publications, from, out.publications.size(), mTransfers, carry, [](const TransferId&) {},
                   changedOut);
        mTransfersChanged = true;
    }
    in.publications.reserve(in.touched.size());
    for (size_t first = 0; first < in.touched.size(); first += kPublishedPerLock) {
        const size_t from = in.publications.size();
        decide(in, first, std::min(first + kPublishedPerLock, in.touched.size()), mRecvTransfers, pending.second,
               ranks);
        if (from == in.publications.size())
            continue;
        std::lock_guard<std::mutex> locker(mMutex);
        const auto carry = [](const TransferId&, const monitor::RecvTransfer&, std::shared_ptr<monitor::RecvTransfer>&) {};
        putInPlace(in.publications, from, in.publications.size(), mRecvTransfers, carry, pruned, changedIn);
        mRecvTransfersChanged = true;
    }
}

namespace {

template <typename Published>
auto listOf(const Published& published)
{
    using Record = typename Published::mapped_type;
    auto list = std::make_shared<std::vector<Record>>();
    list->reserve(published.size());
    for (const auto& [id, record] : published)
        list->push_back(record);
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
        {
            std::lock_guard<std::mutex> locker(mMutex);
            outChanged = mTransfersChanged;
            inChanged = mRecvTransfersChanged;
        }
        if (outChanged)
            out = listOf(mTransfers);
        if (inChanged)
            in = listOf(mRecvTransfers);
        std::lock_guard<std::mutex> locker(mMutex);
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
        replaced = std::exchange(mTransfersCache, listOf(mTransfers));
        mTransfersChanged = false;
    }
    return mTransfersCache;
}

monitor::RecvTransfersRef TransfersMonitor::recvTransfers()
{
    monitor::RecvTransfersRef replaced; // freed after unlocking
    std::lock_guard<std::mutex> locker(mMutex);
    if (mRecvTransfersChanged) {
        replaced = std::exchange(mRecvTransfersCache, listOf(mRecvTransfers));
        mRecvTransfersChanged = false;
    }
    return mRecvTransfersCache;
}
