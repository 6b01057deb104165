// TransfersMonitor: the getters, the arrival history and the file lists the records keep.
#include "core/monitor/transfersmonitor.h"

#include <algorithm>
#include <deque>

namespace {

// The pointer returned leads into the map, so it may be used only while the lock that guards the
// entry is held.
template <typename Published, typename Ids>
const typename Published::mapped_type* findPublished(const Published& published, const Ids& withdrawn,
                                                     const std::string& id)
{
    const auto it = published.find(id);
    // A withdrawn record can stay in the map until the next merge takes it out; until then it is
    // hidden here, which makes a delete show at once.
    if (it == published.end() || (!withdrawn.empty() && withdrawn.count(id)))
        return nullptr;
    return &it->second;
}

} // namespace

const std::shared_ptr<monitor::Transfer>* TransfersMonitor::publishedOut(const TransferId& id) const
{
    return findPublished(mTransfers, mWithdrawn, id);
}

const std::shared_ptr<monitor::RecvTransfer>* TransfersMonitor::publishedIn(const TransferId& id) const
{
    return findPublished(mRecvTransfers, mWithdrawnRecv, id);
}

// Never returns null: an id that is not published gives a new record with an empty transferId,
// which callers can test. Otherwise the shared record itself is returned, not a copy, and it stays
// alive even after a merge replaces it.
std::shared_ptr<monitor::Transfer> TransfersMonitor::transfer(const TransferId& id)
{
    std::lock_guard<std::mutex> locker(mMutex);
    const auto* record = publishedOut(id);
    return record ? *record : std::make_shared<monitor::Transfer>();
}

std::shared_ptr<monitor::RecvTransfer> TransfersMonitor::recvTransfer(const TransferId& id)
{
    std::lock_guard<std::mutex> locker(mMutex);
    const auto* record = publishedIn(id);
    return record ? *record : std::make_shared<monitor::RecvTransfer>();
}

// Unknown stands for an id that is not published, so callers need no separate check.
monitor::Status TransfersMonitor::transferStatus(const TransferId& id)
{
    std::lock_guard<std::mutex> locker(mMutex);
    const auto* record = publishedOut(id);
    return record ? (*record)->status : monitor::Unknown;
}

monitor::Status TransfersMonitor::recvTransferStatus(const TransferId& id)
{
    std::lock_guard<std::mutex> locker(mMutex);
    const auto* record = publishedIn(id);
    return record ? (*record)->status : monitor::Unknown;
}

bool TransfersMonitor::hasTransfer(const TransferId& id)
{
    std::lock_guard<std::mutex> locker(mMutex);
    return publishedOut(id) != nullptr;
}

bool TransfersMonitor::hasRecvTransfer(const TransferId& id)
{
    std::lock_guard<std::mutex> locker(mMutex);
    return publishedIn(id) != nullptr;
}

// Builds rows that can stand in for what the connection last reported: ended transfers keep their
// status, the others take the one given. A transfer whose published record came from another
// connection is left out.
monitor::TransfersRef TransfersMonitor::copyRowsOf(monitor::MonitorId key, monitor::Status status,
                                                   const std::string& reason)
{
    auto copies = std::make_shared<std::vector<std::shared_ptr<monitor::Transfer>>>();
    std::lock_guard<std::mutex> locker(mMutex);
    for (const auto& [id, record] : mTransfers) {
        if (record->reportingServer.monitorId != key || mWithdrawn.count(id))
            continue;
        // The published record is shared with readers, so the new status goes into a copy.
        auto copy = std::make_shared<monitor::Transfer>(*record);
        if (copy->status > monitor::Error) {
            copy->status = status;
            // An empty reason leaves the row's own message in place.
            if (!reason.empty())
                copy->errorMessage = reason;
        }
        copies->push_back(std::move(copy));
    }
    return copies;
}

TransfersMonitor::LocationPair TransfersMonitor::transferLocations(const TransferId& id)
{
    std::lock_guard<std::mutex> locker(mMutex);
    const auto arrival = mArrivals.find(id);
    return arrival != mArrivals.end() ? arrival->second : computeTransferLocations(id);
}

// Needs mMutex held. If the id is published in both directions, the outgoing record decides. The
// reporting server gives the near side's location; the far side is looked up by server id or
// source address and is null when not found.
TransfersMonitor::LocationPair TransfersMonitor::computeTransferLocations(const TransferId& id) const
{
    if (const auto* out = publishedOut(id)) {
        const auto recv = mServerIdLocations.find((*out)->destination.lastDestinationServerId);
        return {(*out)->reportingServer.locationId, recv != mServerIdLocations.end() ? recv->second : QUuid()};
    }
    if (const auto* in = publishedIn(id)) {
        const auto send = mAddressLocations.find((*in)->sourceAddr);
        return {send != mAddressLocations.end() ? send->second : QUuid(), (*in)->reportingServer.locationId};
    }
    return {};
}

// Remembering an id twice overwrites its locations in mArrivals but adds a second entry to the
// history.
void TransfersMonitor::rememberArrival(const TransferId& id, const QUuid& sendLocationId, const QUuid& recvLocationId)
{
    mArrivals[id] = {sendLocationId, recvLocationId};
    mHistory.push_back({id, sendLocationId, recvLocationId});
    // Only the history is trimmed here, oldest first; mArrivals is cleared by forgetGoneArrivals.
    while (mHistory.size() > kHistoryLimit)
        mHistory.pop_front();
}

// The transfer is not marked as seen, so it cannot be reported as vanished before a merge has
// published it once.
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

// Entries are appended in stored order, so the oldest stays first, and if there are more than
// kHistoryLimit the earliest are dropped.
void TransfersMonitor::loadHistory(QSettings& settings)
{
    const int size = settings.beginReadArray(QStringLiteral("history"));
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        const std::string id = settings.value(QStringLiteral("id")).toString().toStdString();
        // Tolerant of either form a settings file may hold: a QUuid value or its "{...}" text.
        const QUuid send = QUuid::fromString(settings.value(QStringLiteral("sendId")).toString());
        const QUuid recv = QUuid::fromString(settings.value(QStringLiteral("recvId")).toString());
        // An entry without an id is skipped; one whose location text cannot be parsed is kept with
        // a null location.
        if (!id.empty())
            rememberArrival(id, send, recv);
    }
    settings.endArray();
}

void TransfersMonitor::saveHistory(QSettings& settings)
{
    // The old array goes first. If five entries were stored and three are written now, the last
    // two would otherwise remain in the settings. An empty history leaves no array at all.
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

// Answers at once with the list the record holds, or asks the reporting server for it; the answer
// then comes through onManifestFilesAvailable.
void TransfersMonitor::fetchManifestFiles(const std::shared_ptr<monitor::Transfer>& record)
{
    if (!record)
        return;
    bool filesObtained;
    bool needFlags;
    monitor::ManifestFilesRef files;
    {
        // The manifest fields of a published record change under this lock, so they are read
        // together under it.
        std::lock_guard<std::mutex> locker(mMutex);
        filesObtained = record->manifest.filesObtained;
        // A list fetched before the transfer completed lacks the complete flags, so it is fetched
        // once more after completion.
        needFlags = record->status == monitor::Complete && !record->manifest.completeFlagsObtained;
        files = record->manifest.files;
        // Using a list again makes it the newest holder, so it is the last to be dropped.
        if (filesObtained && !needFlags)
            keepFileList(record->transferId);
    }
    if (!filesObtained || needFlags) {
        if (const Server* server = serverOf(record->reportingServer.monitorId)) {
            server->manifestFilesRequest->enqueue(record->manifest.manifestId, record->destinationPath,
                                                  record->transferId, needFlags);
            return;
        }
        // Without a server, a list already obtained is still handed out, even if its complete
        // flags are missing; with no list there is nothing to tell.
        if (!filesObtained)
            return;
    }
    emit manifestFilesAvailable(record->transferId, record->manifest.manifestId, files);
}

void TransfersMonitor::onManifestFilesAvailable(const std::string& transferId, const std::string& manifestId,
                                                monitor::ManifestFilesRef files, bool filesObtained,
                                                bool completeFlagsObtained)
{
    // For an id no longer published this is a fresh empty record: the writes below then reach
    // nobody, but the signal still carries the files.
    const std::shared_ptr<monitor::Transfer> record = transfer(transferId);
    {
        std::lock_guard<std::mutex> locker(mMutex);
        const bool replaced = record->manifest.files && record->manifest.files != files;
        record->manifest.filesObtained = filesObtained;
        record->manifest.files = files;
        record->manifest.completeFlagsObtained = completeFlagsObtained;
        const bool published = publishedOut(transferId) != nullptr;
        // The lists may hold an earlier record that still holds the list this one replaced.
        if (replaced && published)
            mChanged[transferId] = record;
        // A fetch that obtained no list does not make the transfer a holder, so it cannot push out
        // the lists of others.
        if (filesObtained && published)
            keepFileList(transferId);
    }
    // After unlocking: a receiver may call the getters.
    emit manifestFilesAvailable(transferId, manifestId, files);
}

void TransfersMonitor::releaseFileLists(const TransferId& keep)
{
    {
        std::lock_guard<std::mutex> locker(mMutex);
        for (const TransferId& holder : mFileListHolders) {
            const auto* published = publishedOut(holder);
            // A holder no longer published has no current record to clear; it just leaves the
            // holders below.
            if (holder == keep || !published)
                continue;
            forgetFileList(holder, *published);
        }
        // Looked up before the clear, so that keep stays a holder only if it was one.
        const bool kept = std::find(mFileListHolders.begin(), mFileListHolders.end(), keep) != mFileListHolders.end();
        mFileListHolders.clear();
        if (kept)
            mFileListHolders.push_back(keep);
    }
    // The lists take the records without the lists now, not at the next poll.
    emitChanges();
}

// Needs mMutex held. With both flags false, the next fetchManifestFiles asks the server again.
// Only this record's reference is dropped; others who hold the list keep it.
void TransfersMonitor::forgetFileList(const TransferId& id, const std::shared_ptr<monitor::Transfer>& record)
{
    record->manifest.files.reset();
    record->manifest.filesObtained = false;
    record->manifest.completeFlagsObtained = false;
    // The lists hold the record of the poll that last changed what they show, which may still
    // hold the file list: they take the current one.
    mChanged[id] = record;
}

// Needs mMutex held. Holders are ordered oldest to newest, and the walk goes back from the newest,
// adding up entries. With a limit of 100 and lists of 60, 30 and 20 from newest to oldest, the
// sums 60 and 90 stay and 110 drops the third. The sum is not reduced afterwards, so everything
// older goes too.
void TransfersMonitor::keepFileList(const TransferId& id)
{
    std::erase(mFileListHolders, id);
    mFileListHolders.push_back(id);
    size_t entries = 0;
    for (auto holder = mFileListHolders.rbegin(); holder != mFileListHolders.rend();) {
        const auto* published = publishedOut(*holder);
        if (!published) {
            // std::next(holder).base() points at the holder itself; the iterator made from what
            // erase returns then stands at the next older one. If the newest was erased, that one
            // becomes rbegin and counts as the newest.
            holder = std::make_reverse_iterator(mFileListHolders.erase(std::next(holder).base()));
            continue;
        }
        monitor::ManifestInfo& manifest = (*published)->manifest;
        entries += manifest.files ? manifest.files->size() : 0;
        // The newest list stays even when it alone exceeds the limit, since it was just asked for.
        if (holder == mFileListHolders.rbegin() || entries <= kKeptFileEntries) {
            ++holder;
            continue;
        }
        forgetFileList(*holder, *published);
        holder = std::make_reverse_iterator(mFileListHolders.erase(std::next(holder).base()));
    }
}
