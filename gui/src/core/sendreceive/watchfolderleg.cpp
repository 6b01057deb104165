/*
 * Turns one transfer of a watch folder into a request ready to queue, and keeps the entry's count
 * of pending legs and its suspend lists in step with what becomes of that transfer. prepare()
 * builds the request together with a leg that shares its mappings and entry; suspension,
 * resumption, stop or a failed start is then reported on that leg. Once a leg exists, its counting
 * down goes through release(), so one that is suspended and later stopped lowers the count once.
 */
#include "core/sendreceive/watchfolderleg.h"

#include "core/locations/locationmodel.h"
#include "core/sendreceive/starttransferfilesonebyonerequest.h"

#include "arch/Logger.h"

namespace {

// The start dialog's "Preserve file time".
constexpr uint32_t kPreserveFileTime = 4;
constexpr int kSuspendedStatus = 6;

// Lowers the count by one unless it is already 0; false then.
bool countOut(WatchFolderEntry& entry)
{
    int32_t legs = entry.pendingLegs.load();
    // A failed exchange reloads legs with the current count, so the test against 0 is repeated on
    // fresh data. A plain decrement after a separate test could take the count below 0.
    while (legs > 0) {
        if (entry.pendingLegs.compare_exchange_weak(legs, legs - 1))
            return true;
    }
    return false;
}

// The key of a file in the suspend lists. Adding and removing must both use it, or a resumed file
// would stay listed.
QString sourceKey(const zx::velmorant::FileSrcData& file)
{
    return QString::fromStdString(file.src.string());
}

} // namespace

std::optional<WatchFolderLeg::Start> WatchFolderLeg::prepare(const Location::ID& sender, const Location::ID& receiver,
                                                             const QString& srcFolder, const QString& dstFolder,
                                                             const zx::velmorant::FileDestMappingRef& mappings,
                                                             const WatchFolderEntryPtr& entry,
                                                             const QString& pendingSnapshotJson,
                                                             bool snapshotForWatchFolder)
{
    LocationModel* model = LocationModel::sSingleton;
    const Location* source = model ? model->findById(sender) : nullptr;
    const Location* destination = model ? model->findById(receiver) : nullptr;
    if (!source || !destination) {
        LOG_WARNING("requestWatchFolderTransfer: %s location no longer exists; abandoning this watch-folder leg",
                    source ? "receive" : "send");
        // No leg is returned that could release itself later, so its share of the count is given
        // back here.
        if (entry)
            countOut(*entry);
        return std::nullopt;
    }
    const int symlinks = int(source->mUseCustomSymlinkOptions ? source->mSymlinkOptions : 1);
    std::map<std::string, QString> metadata;
    metadata["name"] = QStringLiteral("Watch folder \"%1\"").arg(srcFolder);
    // The five-argument arg() replaces all markers in one pass, so a folder name that itself
    // contains "%2" is not filled in again.
    metadata["description"] = entry && !entry->description.isEmpty()
                                  ? entry->description
                                  : QStringLiteral("%5 \"%1\" on \"%2\" to \"%3\" on \"%4\"")
                                        .arg(srcFolder, source->name(), dstFolder, destination->name(),
                                             QStringLiteral("Watch folder sync from"));

    Start start;
    start.request = entry && entry->transferFilesIndividually ? makeStartTransferFilesOneByOneRequest(*source)
                                                              : makeStartTransferRequest(*source);
    start.request->setWatchFolderTransfer(sender, receiver, mappings, pathFromText(dstFolder), symlinks,
                                          int(source->mTransferFlags | kPreserveFileTime), metadata,
                                          entry ? entry->urgency : QStringLiteral("medium"));
    start.transferFlags = source->mTransferFlags;
    start.fileCount = mappings ? mappings->size() : 0;
    start.leg.mappings = mappings;
    start.leg.entry = entry;
    start.leg.pendingSnapshotJson = pendingSnapshotJson;
    start.leg.snapshotForWatchFolder = snapshotForWatchFolder;
    start.leg.sendLocationId = sender;
    return start;
}

bool WatchFolderLeg::isLeg() const
{
    return entry && mappings && !mappings->empty();
}

// Needs an entry, so callers test isLeg() first. Directions 0 and 1 settle the list outright; for
// other values the sending Location decides.
WatchFolderEntry::FileTimes& WatchFolderLeg::suspendList() const
{
    if (entry->direction == 0)
        return entry->watchSuspendFiles;
    if (entry->direction == 1)
        return entry->localSuspendFiles;
    return sendLocationId == entry->watchLocationId ? entry->watchSuspendFiles : entry->localSuspendFiles;
}

void WatchFolderLeg::suspended()
{
    if (!isLeg())
        return;
    WatchFolderEntry::FileTimes& list = suspendList();
    for (const auto& [destination, file] : *mappings)
        list.insert(sourceKey(file), file.mtimeus);
    release();
}

void WatchFolderLeg::resumed()
{
    if (!isLeg())
        return;
    WatchFolderEntry::FileTimes& list = suspendList();
    for (const auto& [destination, file] : *mappings)
        list.remove(sourceKey(file));
    // Counted in again only when it was counted out, so every way out still counts once.
    if (legCountedOut) {
        ++entry->pendingLegs;
        legCountedOut = false;
    }
}

// After suspended() the leg is already counted out: with 3 legs pending, suspension leaves 2 and a
// later stop still leaves 2.
void WatchFolderLeg::stopped(int status)
{
    if (!isLeg())
        return;
    WatchFolderEntry::FileTimes& list = suspendList();
    for (const auto& [destination, file] : *mappings)
        list.remove(sourceKey(file));
    if (status != kSuspendedStatus)
        release();
}

void WatchFolderLeg::release()
{
    // The flag is set only when the count really went down, so resumed() cannot add back a share
    // that was never taken.
    if (entry && !legCountedOut && countOut(*entry))
        legCountedOut = true;
}

void WatchFolderLeg::startFailed()
{
    // Tests the entry alone rather than isLeg(), so a leg without files also frees its entry.
    if (entry)
        entry->busy = false;
    release();
}
