// TransfersMonitor: merging the poll results, publishing, arrivals, watched ends, getters and
// the arrival history.
#include "core/monitor/transfersmonitor.h"

#include "arch/Logger.h"

#include <algorithm>
#include <deque>

namespace {

// Removes key's row from each of ids; an id left without rows goes, after onGone.
template <typename RowsById, typename OnGone>
void removeRowsOf(RowsById& rowsById, monitor::MonitorId key, const std::vector<std::string>& ids, OnGone onGone)
{
    for (const std::string& id : ids) {
        const auto it = rowsById.find(id);
        if (it == rowsById.end())
            continue;
        it->second.erase(key);
        if (it->second.empty()) {
            onGone(id);
            rowsById.erase(it);
        }
    }
}

// The ids of previous that are not in seen.
std::vector<std::string> dropped(const std::unordered_set<std::string>& previous,
                                 const std::unordered_set<std::string>& seen)
{
    std::vector<std::string> ids;
    for (const std::string& id : previous) {
        if (!seen.count(id))
            ids.push_back(id);
    }
    return ids;
}

bool isActive(uint32_t status)
{
    return status == monitor::Sending || status == monitor::Waiting || status == monitor::Held
        || status == monitor::Pending || status == monitor::Receiving;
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
    ++mMergesQueued;
    // The merge thread is stopped before this object goes, and its queued merges with it.
    QMetaObject::invokeMethod(
        mMergeContext,
        [this, poll = std::move(poll)] {
            // The last of the merges queued makes the lists for the getters and has the GUI
            // thread tell the listeners once for them all; in a long stream of polls, what was
            // merged is told at the latest kPublishIntervalMs later.
            const bool last = --mMergesQueued == 0;
            mergePoll(poll);
            if (last)
                makeSnapshots();
            // A thread that waits for the lock gets it before the next merge takes it again: the
            // lock is not handed over in turn.
            if (!last)
                QThread::usleep(kPauseBetweenMergesUs);
            const int64_t now = QDateTime::currentMSecsSinceEpoch();
            if (mUnpublishedSince == 0)
                mUnpublishedSince = now;
            if ((last || now - mUnpublishedSince >= kPublishIntervalMs) && !mPublishQueued.exchange(true)) {
                mUnpublishedSince = 0;
                QMetaObject::invokeMethod(this, [this] { publishMerged(); }, Qt::QueuedConnection);
            }
        },
        Qt::QueuedConnection);
}

TransfersMonitor::ServerRanks TransfersMonitor::serverRanks() const
{
    ServerRanks ranks;
    for (const auto& [key, server] : mServers)
        ranks[key] = ServerRank{server->isLive(), server->elevated, server->key};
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

void TransfersMonitor::mergePoll(const Poll& poll)
{
    QMutexLocker locker(&mMutex);
    std::unordered_set<TransferId> pending;
    for (const auto& row : *poll.transfers) {
        if (const auto it = mPendingDeletes.find(row->transferId); it != mPendingDeletes.end()) {
            it->second = row;
            pending.insert(row->transferId);
        }
    }
    std::unordered_set<TransferId> pendingRecv;
    for (const auto& row : *poll.recvTransfers) {
        if (row->transferId.empty())
            continue;
        if (const auto it = mPendingRecvDeletes.find(row->transferId); it != mPendingRecvDeletes.end()) {
            it->second = row;
            pendingRecv.insert(row->transferId);
        }
    }
    mergeServerRows(poll);
    settlePendingDeletes(poll.key, pending);
    settlePendingRecvDeletes(poll.key, pendingRecv);
}

void TransfersMonitor::publishMerged()
{
    mPublishQueued = false;
    {
        QMutexLocker locker(&mMutex);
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

void TransfersMonitor::mergeServerRows(const Poll& poll)
{
    const monitor::MonitorId key = poll.key;
    const monitor::TransfersRef& transfers = poll.transfers;
    const monitor::RecvTransfersRef& recvTransfers = poll.recvTransfers;
    std::unordered_set<TransferId> seenOut;
    std::unordered_set<TransferId> seenIn;
    for (const auto& row : *transfers) {
        if (row->isConnectionTest() || mPendingDeletes.count(row->transferId))
            continue;
        auto& rows = mServerRows[row->transferId];
        if (const auto previous = rows.find(key); previous != rows.end()) {
            // A file list once fetched survives the next poll.
            const monitor::ManifestInfo& kept = previous->second->manifest;
            row->manifest.files = kept.files;
            row->manifest.filesObtained = kept.filesObtained;
            row->manifest.completeFlagsObtained = kept.completeFlagsObtained;
        }
        rows[key] = row;
        seenOut.insert(row->transferId);
    }
    for (const auto& row : *recvTransfers) {
        if (row->isConnectionTest() || row->transferId.empty() || mPendingRecvDeletes.count(row->transferId))
            continue;
        mRecvServerRows[row->transferId][key] = row;
        seenIn.insert(row->transferId);
    }
    std::vector<TransferId> touched = dropped(mConnectionIds[key], seenOut);
    std::vector<TransferId> touchedRecv = dropped(mRecvConnectionIds[key], seenIn);
    const auto nothing = [](const TransferId&) {};
    removeRowsOf(mServerRows, key, touched, nothing);
    removeRowsOf(mRecvServerRows, key, touchedRecv, nothing);
    touched.insert(touched.end(), seenOut.begin(), seenOut.end());
    touchedRecv.insert(touchedRecv.end(), seenIn.begin(), seenIn.end());
    mConnectionIds[key] = std::move(seenOut);
    mRecvConnectionIds[key] = std::move(seenIn);
    publishTransfers(touched, touchedRecv, poll.ranks);
}

void TransfersMonitor::dropServerRows(monitor::MonitorId key, bool purgeWatched)
{
    std::vector<TransferId> touched;
    std::vector<TransferId> touchedRecv;
    if (const auto it = mConnectionIds.find(key); it != mConnectionIds.end()) {
        touched.assign(it->second.begin(), it->second.end());
        mConnectionIds.erase(it);
    }
    if (const auto it = mRecvConnectionIds.find(key); it != mRecvConnectionIds.end()) {
        touchedRecv.assign(it->second.begin(), it->second.end());
        mRecvConnectionIds.erase(it);
    }
    removeRowsOf(mServerRows, key, touched, [&](const TransferId& id) {
        if (purgeWatched)
            mSeenWatched.erase(id);
    });
    removeRowsOf(mRecvServerRows, key, touchedRecv, [](const TransferId&) {});
    publishTransfers(touched, touchedRecv, serverRanks());
    noteWatchedTransfers();
    forgetGoneArrivals();
}

// A live connection beats one that is not, an elevated login an ordinary one, and otherwise
// the smallest key wins.
template <typename Row>
monitor::MonitorId TransfersMonitor::chooseReportingServer(const std::map<monitor::MonitorId, std::shared_ptr<Row>>& rows,
                                                           const ServerRanks& ranks)
{
    struct Candidate {
        monitor::MonitorId key;
        bool live;
        bool elevated;
        monitor::MonitorId k;
    };
    std::optional<Candidate> best;
    for (const auto& [key, row] : rows) {
        const auto rank = ranks.find(key);
        const ServerRank server = rank != ranks.end() ? rank->second : ServerRank{};
        const Candidate c{key, server.live, server.elevated, server.key};
        if (!best || (c.live != best->live && c.live)
            || (c.live == best->live && c.elevated != best->elevated && c.elevated)
            || (c.live == best->live && c.elevated == best->elevated && c.k < best->k))
            best = c;
    }
    return best ? best->key : 0;
}

// True when the lists show the two records alike.
bool showsSame(const monitor::Transfer& a, const monitor::Transfer& b)
{
    return a.rowTie() == b.rowTie();
}

bool showsSame(const monitor::RecvTransfer& a, const monitor::RecvTransfer& b)
{
    return monitor::RecvTransfer::sameRow(a, b);
}

// Brings the published entry of each touched id up to date in place: a record that is still the
// chosen one stays, so a poll that brings nothing new marks no snapshot for rebuilding. Each id
// whose entry came, went or now shows other values goes to onChanged, with whether it is
// published now.
template <typename Published, typename RowsById, typename Pending, typename Choose, typename OnRemoved,
          typename OnChanged>
bool updatePublished(Published& published, const RowsById& rowsById, const Pending& pending,
                     const std::vector<std::string>& touched, Choose choose, OnRemoved onRemoved, OnChanged onChanged)
{
    bool changed = false;
    for (const std::string& id : touched) {
        const auto rows = rowsById.find(id);
        const auto entry = published.find(id);
        if (rows == rowsById.end() || pending.count(id)) {
            if (entry != published.end()) {
                onRemoved(id);
                published.erase(entry);
                onChanged(id, false);
                changed = true;
            }
            continue;
        }
        const auto& chosen = rows->second.at(choose(rows->second));
        if (entry == published.end()) {
            published.emplace(id, chosen);
            onChanged(id, true);
            changed = true;
        } else if (entry->second != chosen) {
            if (!showsSame(*entry->second, *chosen))
                onChanged(id, true);
            entry->second = chosen;
            changed = true;
        }
    }
    return changed;
}

void TransfersMonitor::publishTransfers(const std::vector<TransferId>& touched,
                                        const std::vector<TransferId>& touchedRecv, const ServerRanks& ranks)
{
    const auto choose = [&ranks](const auto& rows) { return chooseReportingServer(rows, ranks); };
    const auto changedOut = [this](const TransferId& id, bool published) {
        mChangedIds.insert(id);
        if (published)
            mArrivalCandidates.insert(id);
        else
            mArrivalCandidates.erase(id);
    };
    if (updatePublished(mTransfers, mServerRows, mPendingDeletes, touched, choose, [](const TransferId&) {},
                        changedOut)) {
        mTransfersChanged = true;
        ++mPublishedVersion;
    }
    if (updatePublished(mRecvTransfers, mRecvServerRows, mPendingRecvDeletes, touchedRecv, choose,
                        [this](const TransferId& id) { mPrunedRecv.push_back(id); },
                        [this](const TransferId& id, bool) { mChangedRecvIds.insert(id); })) {
        mRecvTransfersChanged = true;
        ++mPublishedVersion;
    }
}

void TransfersMonitor::noteWatchedTransfers()
{
    for (auto it = mWatched.begin(); it != mWatched.end();) {
        if (mTransfers.count(it->id)) {
            mSeenWatched.insert(it->id);
        } else if (mSeenWatched.erase(it->id)) {
            const auto arrival = mArrivals.find(it->id);
            mVanished.push_back(arrival != mArrivals.end()
                                    ? Arrival{it->id, arrival->second.first, arrival->second.second}
                                    : Arrival{it->id, it->sendLocationId, QUuid()});
            it = mWatched.erase(it);
            continue;
        }
        ++it;
    }
}

void TransfersMonitor::forgetGoneArrivals()
{
    std::erase_if(mAnnounced, [&](const TransferId& id) { return !mTransfers.count(id); });
    std::erase_if(mArrivals, [&](const auto& entry) {
        return !mTransfers.count(entry.first) && !mRecvTransfers.count(entry.first)
            && !mWatched.count(WatchedTransfer{QUuid(), entry.first});
    });
}

void TransfersMonitor::settlePendingDeletes(monitor::MonitorId key, const std::unordered_set<TransferId>& ids)
{
    std::erase_if(mPendingDeletes, [&](const auto& entry) {
        return entry.second->reportingServer.monitorId == key && !ids.count(entry.first);
    });
}

void TransfersMonitor::settlePendingRecvDeletes(monitor::MonitorId key, const std::unordered_set<TransferId>& ids)
{
    std::erase_if(mPendingRecvDeletes, [&](const auto& entry) {
        return entry.second->reportingServer.monitorId == key && !ids.count(entry.first);
    });
}

void TransfersMonitor::sendPendingDeletes()
{
    // Queued after unlocking: a queue may call the getters.
    std::vector<std::pair<TransferCommandRequest*, TransferId>> deletes;
    std::vector<std::pair<TransferCommandRequest*, TransferId>> recvDeletes;
    {
        QMutexLocker locker(&mMutex);
        for (auto it = mPendingDeletes.begin(); it != mPendingDeletes.end();) {
            TransferCommandRequest* queue = commandQueue(it->second->reportingServer.monitorId);
            if (!queue) {
                it = mPendingDeletes.erase(it);
                continue;
            }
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
        QMutexLocker locker(&mMutex);
        pruned.swap(mPrunedRecv);
    }
    for (const TransferId& id : pruned)
        emit recvTransferPruned(id);
}

void TransfersMonitor::reportVanishedTransfers()
{
    std::vector<Arrival> vanished;
    {
        QMutexLocker locker(&mMutex);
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
    const QDateTime watermark = mArrivalWatermark;
    // Only the records that came or show other values since the last look can be new arrivals:
    // the test below reads only shown values. They are
    // taken out before any signal goes, since a receiver may give a command that changes them.
    // Raw times for the test: the same as on the date-times, cheaper.
    const uint64_t watermarkMs = static_cast<uint64_t>(watermark.toMSecsSinceEpoch());
    std::vector<std::shared_ptr<monitor::Transfer>> candidates;
    {
        QMutexLocker locker(&mMutex);
        for (const TransferId& id : mArrivalCandidates) {
            const auto it = mTransfers.find(id);
            if (it == mTransfers.end())
                continue;
            const std::shared_ptr<monitor::Transfer>& t = it->second;
            const bool started = t->startTime != kUnsetTime;
            if ((!started && !mAnnounced.count(id)) || (started && t->startTime / 1000 > watermarkMs))
                candidates.push_back(t);
        }
        mArrivalCandidates.clear();
    }
    for (const auto& t : candidates) {
        const TransferId& id = t->transferId;
        const QDateTime& start = t->metrics.start;
        if (!start.isValid()) {
            const QDateTime requested = microsToDateTime(t->requestTime);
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
            QMutexLocker locker(&mMutex);
            const auto arrival = mArrivals.find(id);
            locations = arrival != mArrivals.end() ? arrival->second : computeTransferLocations(id);
        }
        emit newTransferArrival(id, locations.first, locations.second);
    }
}

void TransfersMonitor::reportWatchedEnds()
{
    const std::vector<WatchedTransfer> watched(mWatched.begin(), mWatched.end());
    for (const WatchedTransfer& w : watched) {
        const std::shared_ptr<monitor::Transfer> record = transfer(w.id);
        if (record->transferId.empty() || record->status > monitor::Error)
            continue;
        const LocationPair locations = transferLocations(w.id);
        emit transferFinished(w.id, record->status, locations.first, locations.second);
        mSeenWatched.erase(w.id);
        mWatched.erase(w);
        fetchManifestFiles(record);
    }
}

void TransfersMonitor::refreshSnapshots()
{
    if (mTransfersChanged) {
        auto snapshot = std::make_shared<std::vector<std::shared_ptr<monitor::Transfer>>>();
        snapshot->reserve(mTransfers.size());
        for (const auto& [id, record] : mTransfers)
            snapshot->push_back(record);
        std::sort(snapshot->begin(), snapshot->end());
        mTransfersCache = std::move(snapshot);
        mTransfersChanged = false;
    }
    if (mRecvTransfersChanged) {
        auto snapshot = std::make_shared<std::vector<std::shared_ptr<monitor::RecvTransfer>>>();
        snapshot->reserve(mRecvTransfers.size());
        for (const auto& [id, record] : mRecvTransfers)
            snapshot->push_back(record);
        std::sort(snapshot->begin(), snapshot->end());
        mRecvTransfersCache = std::move(snapshot);
        mRecvTransfersChanged = false;
    }
}

void TransfersMonitor::makeSnapshots()
{
    monitor::TransfersRef out;
    monitor::RecvTransfersRef in;
    uint64_t version;
    {
        QMutexLocker locker(&mMutex);
        if (mTransfersChanged) {
            out = std::make_shared<std::vector<std::shared_ptr<monitor::Transfer>>>();
            out->reserve(mTransfers.size());
            for (const auto& [id, record] : mTransfers)
                out->push_back(record);
        }
        if (mRecvTransfersChanged) {
            in = std::make_shared<std::vector<std::shared_ptr<monitor::RecvTransfer>>>();
            in->reserve(mRecvTransfers.size());
            for (const auto& [id, record] : mRecvTransfers)
                in->push_back(record);
        }
        version = mPublishedVersion;
    }
    // Sorted without the lock: the GUI thread may want it meanwhile.
    if (out)
        std::sort(out->begin(), out->end());
    if (in)
        std::sort(in->begin(), in->end());
    QMutexLocker locker(&mMutex);
    if (version != mPublishedVersion)
        return; // changed meanwhile: made again when asked
    if (out) {
        mTransfersCache = std::move(out);
        mTransfersChanged = false;
    }
    if (in) {
        mRecvTransfersCache = std::move(in);
        mRecvTransfersChanged = false;
    }
}

monitor::TransfersRef TransfersMonitor::transfers()
{
    QMutexLocker locker(&mMutex);
    refreshSnapshots();
    return mTransfersCache;
}

monitor::RecvTransfersRef TransfersMonitor::recvTransfers()
{
    QMutexLocker locker(&mMutex);
    refreshSnapshots();
    return mRecvTransfersCache;
}

monitor::TransferChangesRef TransfersMonitor::takeChanges()
{
    auto changes = std::make_shared<monitor::TransferChanges>();
    QMutexLocker locker(&mMutex);
    for (const TransferId& id : mChangedIds) {
        if (const auto it = mTransfers.find(id); it != mTransfers.end())
            changes->updated.push_back(it->second);
        else
            changes->removed.push_back(id);
    }
    for (const TransferId& id : mChangedRecvIds) {
        if (const auto it = mRecvTransfers.find(id); it != mRecvTransfers.end())
            changes->recvUpdated.push_back(it->second);
        else
            changes->recvRemoved.push_back(id);
    }
    mChangedIds.clear();
    mChangedRecvIds.clear();
    return changes;
}

monitor::TransferChangesRef TransfersMonitor::emitChanges()
{
    monitor::TransferChangesRef changes = takeChanges();
    if (!changes->empty())
        emit transfersChanged(changes);
    return changes;
}

std::shared_ptr<monitor::Transfer> TransfersMonitor::transfer(const TransferId& id)
{
    QMutexLocker locker(&mMutex);
    const auto it = mTransfers.find(id);
    return it != mTransfers.end() ? it->second : std::make_shared<monitor::Transfer>();
}

std::shared_ptr<monitor::RecvTransfer> TransfersMonitor::recvTransfer(const TransferId& id)
{
    QMutexLocker locker(&mMutex);
    const auto it = mRecvTransfers.find(id);
    return it != mRecvTransfers.end() ? it->second : std::make_shared<monitor::RecvTransfer>();
}

monitor::Status TransfersMonitor::transferStatus(const TransferId& id)
{
    QMutexLocker locker(&mMutex);
    const auto it = mTransfers.find(id);
    return it != mTransfers.end() ? it->second->status : monitor::Unknown;
}

monitor::Status TransfersMonitor::recvTransferStatus(const TransferId& id)
{
    QMutexLocker locker(&mMutex);
    const auto it = mRecvTransfers.find(id);
    return it != mRecvTransfers.end() ? it->second->status : monitor::Unknown;
}

bool TransfersMonitor::hasTransfer(const TransferId& id)
{
    QMutexLocker locker(&mMutex);
    return mTransfers.count(id) > 0;
}

bool TransfersMonitor::hasRecvTransfer(const TransferId& id)
{
    QMutexLocker locker(&mMutex);
    return mRecvTransfers.count(id) > 0;
}

monitor::TransfersRef TransfersMonitor::copyRowsOf(monitor::MonitorId key, monitor::Status status)
{
    auto copies = std::make_shared<std::vector<std::shared_ptr<monitor::Transfer>>>();
    QMutexLocker locker(&mMutex);
    for (const auto& [id, record] : mTransfers) {
        if (record->reportingServer.monitorId != key)
            continue;
        auto copy = std::make_shared<monitor::Transfer>(*record);
        if (copy->status > monitor::Error)
            copy->status = status;
        copies->push_back(std::move(copy));
    }
    return copies;
}

TransfersMonitor::LocationPair TransfersMonitor::transferLocations(const TransferId& id)
{
    QMutexLocker locker(&mMutex);
    const auto arrival = mArrivals.find(id);
    return arrival != mArrivals.end() ? arrival->second : computeTransferLocations(id);
}

TransfersMonitor::LocationPair TransfersMonitor::computeTransferLocations(const TransferId& id) const
{
    if (const auto out = mTransfers.find(id); out != mTransfers.end()) {
        const auto recv = mServerIdLocations.find(out->second->destination.lastDestinationServerId);
        return {out->second->reportingServer.locationId, recv != mServerIdLocations.end() ? recv->second : QUuid()};
    }
    if (const auto in = mRecvTransfers.find(id); in != mRecvTransfers.end()) {
        const auto send = mAddressLocations.find(in->second->sourceAddr);
        return {send != mAddressLocations.end() ? send->second : QUuid(), in->second->reportingServer.locationId};
    }
    return {};
}

void TransfersMonitor::rememberArrival(const TransferId& id, const QUuid& sendLocationId, const QUuid& recvLocationId)
{
    mArrivals[id] = {sendLocationId, recvLocationId};
    mHistory.push_back({id, sendLocationId, recvLocationId});
    while (mHistory.size() > kHistoryLimit)
        mHistory.pop_front();
}

void TransfersMonitor::watchTransfer(const QUuid& sendLocationId, const TransferId& id)
{
    mWatched.insert({sendLocationId, id});
}

std::vector<std::tuple<TransfersMonitor::TransferId, QUuid, QUuid>> TransfersMonitor::history() const
{
    std::vector<std::tuple<TransferId, QUuid, QUuid>> entries;
    for (const Arrival& a : mHistory)
        entries.emplace_back(a.id, a.sendLocationId, a.recvLocationId);
    return entries;
}

void TransfersMonitor::loadHistory(QSettings& settings)
{
    const int size = settings.beginReadArray(QStringLiteral("history"));
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        const std::string id = settings.value(QStringLiteral("id")).toString().toStdString();
        // Tolerant of either form a settings file may hold: a QUuid value or its "{...}" text.
        const QUuid send = QUuid::fromString(settings.value(QStringLiteral("sendId")).toString());
        const QUuid recv = QUuid::fromString(settings.value(QStringLiteral("recvId")).toString());
        if (!id.empty())
            rememberArrival(id, send, recv);
    }
    settings.endArray();
}

void TransfersMonitor::saveHistory(QSettings& settings)
{
    settings.remove(QStringLiteral("history"));
    if (mHistory.empty())
        return;
    settings.beginWriteArray(QStringLiteral("history"), int(mHistory.size()));
    int i = 0;
    for (const Arrival& a : mHistory) {
        settings.setArrayIndex(i++);
        settings.setValue(QStringLiteral("id"), QString::fromStdString(a.id));
        settings.setValue(QStringLiteral("sendId"), a.sendLocationId);
        settings.setValue(QStringLiteral("recvId"), a.recvLocationId);
    }
    settings.endArray();
}

void TransfersMonitor::fetchManifestFiles(const std::shared_ptr<monitor::Transfer>& record)
{
    if (!record)
        return;
    bool filesObtained;
    bool needFlags;
    monitor::ManifestFilesRef files;
    {
        QMutexLocker locker(&mMutex);
        filesObtained = record->manifest.filesObtained;
        needFlags = record->status == monitor::Complete && !record->manifest.completeFlagsObtained;
        files = record->manifest.files;
        if (filesObtained && !needFlags)
            keepFileList(record->transferId);
    }
    if (!filesObtained || needFlags) {
        if (const Server* server = serverOf(record->reportingServer.monitorId)) {
            server->manifestFilesRequest->enqueue(record->manifest.manifestId, record->destinationPath,
                                                  record->transferId, needFlags);
            return;
        }
        if (!filesObtained)
            return;
    }
    emit manifestFilesAvailable(record->transferId, record->manifest.manifestId, files);
}

void TransfersMonitor::onManifestFilesAvailable(const std::string& transferId, const std::string& manifestId,
                                                monitor::ManifestFilesRef files, bool filesObtained,
                                                bool completeFlagsObtained)
{
    const std::shared_ptr<monitor::Transfer> record = transfer(transferId);
    {
        QMutexLocker locker(&mMutex);
        record->manifest.filesObtained = filesObtained;
        record->manifest.files = files;
        record->manifest.completeFlagsObtained = completeFlagsObtained;
        if (filesObtained && mTransfers.count(transferId))
            keepFileList(transferId);
    }
    // After unlocking: a receiver may call the getters.
    emit manifestFilesAvailable(transferId, manifestId, files);
}

void TransfersMonitor::keepFileList(const TransferId& id)
{
    std::erase(mFileListHolders, id);
    mFileListHolders.push_back(id);
    size_t entries = 0;
    for (auto holder = mFileListHolders.rbegin(); holder != mFileListHolders.rend();) {
        const auto rows = mServerRows.find(*holder);
        if (rows == mServerRows.end()) {
            holder = std::make_reverse_iterator(mFileListHolders.erase(std::next(holder).base()));
            continue;
        }
        size_t size = 0;
        for (const auto& [key, row] : rows->second)
            size = std::max(size, row->manifest.files ? row->manifest.files->size() : size_t(0));
        entries += size;
        if (holder == mFileListHolders.rbegin() || entries <= kKeptFileEntries) {
            ++holder;
            continue;
        }
        for (const auto& [key, row] : rows->second) {
            row->manifest.files.reset();
            row->manifest.filesObtained = false;
            row->manifest.completeFlagsObtained = false;
        }
        // The lists hold the record of the poll that last changed what they show, which may
        // still hold the file list: they take the current one.
        mChangedIds.insert(*holder);
        holder = std::make_reverse_iterator(mFileListHolders.erase(std::next(holder).base()));
    }
}
