#pragma once

#include "core/locations/location.h"
#include "core/monitor/transfer.h"
#include "core/sendreceive/transferrequestparams.h"
#include "core/values/statusmessage.h"

#include <QObject>

#include <map>
#include <string>

class ThrobberIconButton;
class TransferQueueReports;
class TransferStartQueue;

// The page's start queue and what follows a start: the pending button's count, the started
// transfers until the monitor reports them, their time limit, and the end of each. Test
// transfers and watch-folder legs hear of their entry's failed start and end through signals.
class TransferStarts : public QObject {
    Q_OBJECT
public:
    using TransferId = zx::velmorant::TransferId;

    TransferStarts(ThrobberIconButton* queueButton, QObject* parent);
    // The queue and the started entries go first: their requests are stopped by their deleters
    // while the panels they point at still exist.
    ~TransferStarts() override;

    TransferStartQueue* queue() const { return mQueue; }
    TransferQueueReports* queueReports() const { return mQueueReports; }
    const std::map<std::string, TransferRequestParamsPtr>& started() const { return mStarted; }
    // The latest start asked for.
    const TransferRequestParamsPtr& current() const { return mCurrent; }
    int pendingCount() const { return mPendingCount; }

    // Makes the entry the latest start and queues it.
    void startCurrent(const TransferRequestParamsPtr& entry, bool warnDuplicates);
    // Puts a prepared entry with its request on the queue; every kind of start comes here.
    // warnDuplicates relays the request's warning about names that differ only in case.
    void enqueue(const TransferRequestParamsPtr& entry, bool warnDuplicates);
    void decreasePendingCount(int n);
    // Items kept in the panels for a later start: the button counts them with the queued ones
    // and is live while any are kept.
    void showKept(int items, bool any);
    // The kept items are gone: the button counts the queue again.
    void dropKept();
    // A started entry no longer followed.
    void forget(const TransferId& id) { mStarted.erase(id); }

    // The monitor's reports on started transfers.
    void onTransferArrival(const TransferId& id);
    void onStartTimeout(const TransferId& id);
    void onTransferFinished(const TransferId& id, monitor::Status status, const Location::ID& sendLocationId,
                            const Location::ID& recvLocationId);
    void updateQueueReports();

signals:
    void startFailed(const TransferRequestParamsPtr& entry);
    // A started transfer ended; the entry is forgotten once the signal returns.
    void transferEnded(const TransferId& id, const TransferRequestParamsPtr& entry, monitor::Status status,
                       const Location::ID& sendLocationId);
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);

private:
    void showCount(int count, bool enabled);
    void onRequestStarted(const TransferRequestParamsPtr& entry);
    void onRequestCompleted(const TransferRequestParamsPtr& entry, int code);
    void onStartSucceeded(const TransferRequestParamsPtr& entry, const std::string& transferId);
    void onStartFailed(const TransferRequestParamsPtr& entry, int code);
    void handOverToMonitor(const TransferRequestParamsPtr& entry, const std::string& transferId);

    ThrobberIconButton* mQueueButton;
    TransferStartQueue* mQueue;
    TransferQueueReports* mQueueReports;
    std::map<std::string, TransferRequestParamsPtr> mStarted;
    TransferRequestParamsPtr mCurrent;
    int mPendingCount = 0;
    bool mKeptAny = false;
};
