#pragma once

#include "core/locations/location.h"
#include "core/monitor/transfer.h"
#include "core/sendreceive/transferrequestparams.h"
#include "core/values/watchfolderentry.h"

#include "apiclient/RemotePath.h"

#include <QObject>
#include <QString>

class TransferStarts;
class WatchFolderLeg;

// The transfers a watch folder's sync pass asks for: each is queued like any other start, and
// the monitor's reports on it reach its leg. A completed leg records what it sent and the
// folder's new snapshot.
class WatchFolderLegs : public QObject {
    Q_OBJECT
public:
    using TransferId = zx::velmorant::TransferId;

    WatchFolderLegs(TransferStarts* starts, QObject* parent);

    void requestWatchFolderTransfer(const Location::ID& sender, const Location::ID& receiver, const QString& srcFolder,
                                    const QString& dstFolder, const zx::velmorant::FileDestMappingRef& mappings,
                                    const WatchFolderEntryPtr& watchEntry, const QString& pendingSnapshotJson,
                                    bool snapshotForWatchFolder);
    void onLegSuspended(const TransferId& id);
    void onLegResumed(const TransferId& id);
    void onLegStopped(const TransferId& id, monitor::Status status);
    void onTransferEnded(const TransferRequestParamsPtr& entry, monitor::Status status,
                         const Location::ID& sendLocationId);

signals:
    void watchfolderTransferFinished(WatchFolderEntryPtr watchFolderEntry, monitor::Status status);

private:
    WatchFolderLeg* startedLeg(const TransferId& id);

    TransferStarts* mStarts;
};
