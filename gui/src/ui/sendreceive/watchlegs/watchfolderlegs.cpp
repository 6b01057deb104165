#include "ui/sendreceive/watchlegs/watchfolderlegs.h"

#include "arch/Logger.h"
#include "core/sendreceive/transferstartqueue.h"
#include "core/sendreceive/watchfolderleg.h"
#include "ui/sendreceive/start/transferstarts.h"

WatchFolderLegs::WatchFolderLegs(TransferStarts* starts, QObject* parent)
    : QObject(parent)
    , mStarts(starts)
{
}

void WatchFolderLegs::requestWatchFolderTransfer(const Location::ID& sender, const Location::ID& receiver,
                                                 const QString& srcFolder, const QString& dstFolder,
                                                 const zx::velmorant::FileDestMappingRef& mappings,
                                                 const WatchFolderEntryPtr& watchEntry,
                                                 const QString& pendingSnapshotJson, bool snapshotForWatchFolder)
{
    std::optional<WatchFolderLeg::Start> start = WatchFolderLeg::prepare(
        sender, receiver, srcFolder, dstFolder, mappings, watchEntry, pendingSnapshotJson, snapshotForWatchFolder);
    if (!start)
        return;
    auto entry = std::make_shared<TransferRequestParams>(nullptr, nullptr, nullptr, nullptr, sender, receiver,
                                                         QList<FilesData>{}, boost::filesystem::path(), true,
                                                         int(start->transferFlags));
    entry->leg = std::move(start->leg);
    entry->request = std::move(start->request);
    entry->requestName = entry->request->transferName();
    if (mStarts->queue()->isEmpty())
        LOG_INFO("Transfer started from watchfolder");
    mStarts->enqueue(entry, true);
}

WatchFolderLeg* WatchFolderLegs::startedLeg(const TransferId& id)
{
    const auto& started = mStarts->started();
    const auto found = started.find(id);
    if (found == started.end() || !found->second->leg.isLeg())
        return nullptr;
    return &found->second->leg;
}

void WatchFolderLegs::onLegSuspended(const TransferId& id)
{
    if (WatchFolderLeg* leg = startedLeg(id))
        leg->suspended();
}

void WatchFolderLegs::onLegResumed(const TransferId& id)
{
    if (WatchFolderLeg* leg = startedLeg(id))
        leg->resumed();
}

void WatchFolderLegs::onLegStopped(const TransferId& id, monitor::Status status)
{
    if (WatchFolderLeg* leg = startedLeg(id))
        leg->stopped(int(status));
}

void WatchFolderLegs::onTransferEnded(const TransferRequestParamsPtr& ended, monitor::Status status,
                                      const Location::ID& sendLocationId)
{
    WatchFolderLeg& leg = ended->leg;
    if (!leg.isLeg())
        return;
    WatchFolderEntry& watch = *leg.entry;
    leg.release();
    if (status == monitor::Complete) {
        if (watch.ignoreSentFiles) {
            const bool watchSide = watch.direction == 0 || (watch.direction != 1 && sendLocationId == watch.watchLocationId);
            WatchFolderEntry::FileTimes& history = watchSide ? watch.watchSentHistory : watch.localSentHistory;
            // Keyed by the source path, which is what the planner looks up.
            for (const auto& [destination, source] : *leg.mappings)
                history[QString::fromStdString(source.src.genericString())] = source.mtimeus;
        }
        if (!leg.pendingSnapshotJson.isEmpty())
            (leg.snapshotForWatchFolder ? watch.watchFolderSnapshot : watch.localFolderSnapshot) =
                leg.pendingSnapshotJson;
    }
    emit watchfolderTransferFinished(leg.entry, status);
}
