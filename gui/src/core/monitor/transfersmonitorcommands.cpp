// TransfersMonitor: the transfer commands the user gives.
#include "core/monitor/transfersmonitor.h"

namespace {

// Decides how a delete proceeds: a transfer in one of these statuses is suspended first and
// deleted later, any other is deleted directly.
bool isActive(uint32_t status)
{
    return status == monitor::Sending || status == monitor::Waiting || status == monitor::Held
        || status == monitor::Pending || status == monitor::Receiving;
}

} // namespace

// The signal goes out as soon as the command is handed to the queue, so listeners hear of the
// request, not of the server having carried it out.
void TransfersMonitor::suspendTransfer(const TransferId& id)
{
    const auto record = transfer(id);
    TransferCommandRequest* queue = commandQueue(record->reportingServer.monitorId);
    // Relies on the numeric order of the status values: Error and everything below it take no
    // command, and then no signal is sent either.
    if (record->status <= monitor::Error || !queue)
        return;
    queue->suspendTransfer(id);
    emit transferSuspended(record->transferId, transferLocations(id).first);
}

void TransfersMonitor::resumeTransfer(const TransferId& id)
{
    const auto record = transfer(id);
    TransferCommandRequest* queue = commandQueue(record->reportingServer.monitorId);
    if (record->status <= monitor::Error || !queue)
        return;
    queue->resumeTransfer(id);
    emit transferResumed(record->transferId, transferLocations(id).first);
}

// Cancelling is sent to the server as a fail command. The signal carries the status the record had
// before that, not the outcome.
void TransfersMonitor::cancelTransfer(const TransferId& id)
{
    const auto record = transfer(id);
    TransferCommandRequest* queue = commandQueue(record->reportingServer.monitorId);
    if (record->status <= monitor::Error || !queue)
        return;
    queue->failTransfer(id);
    emit transferCanceled(id, record->status, transferLocations(id).first);
}

// Unlike suspend, resume and cancel, a changed setting is queued without any signal.
void TransfersMonitor::setTransferSendRateMax(const TransferId& id, double sendRateMax)
{
    const auto record = transfer(id);
    TransferCommandRequest* queue = commandQueue(record->reportingServer.monitorId);
    if (record->status > monitor::Error && queue)
        queue->setSendRateMax(id, sendRateMax);
}

void TransfersMonitor::setTransferUrgency(const TransferId& id, const std::string& urgency)
{
    const auto record = transfer(id);
    TransferCommandRequest* queue = commandQueue(record->reportingServer.monitorId);
    if (record->status > monitor::Error && queue)
        queue->setUrgency(id, urgency);
}

void TransfersMonitor::suspendRecvTransfer(const TransferId& id)
{
    const auto record = recvTransfer(id);
    TransferCommandRequest* queue = commandQueue(record->reportingServer.monitorId);
    if (record->status > monitor::Error && queue)
        queue->suspendRecvTransfer(id);
}

void TransfersMonitor::resumeRecvTransfer(const TransferId& id)
{
    const auto record = recvTransfer(id);
    TransferCommandRequest* queue = commandQueue(record->reportingServer.monitorId);
    if (record->status > monitor::Error && queue)
        queue->resumeRecvTransfer(id);
}

// An active transfer is hidden at once and suspended first; the delete follows once a poll
// shows it inactive. Its Locations are taken before its arrival record goes. The record is
// withdrawn under the monitor's lock alone; the merge thread takes it out of the published map
// in its next turn, so that this never waits for a merge.
void TransfersMonitor::deleteTransfer(const TransferId& id)
{
    TransferCommandRequest* queue = nullptr;
    uint32_t status = monitor::Unknown;
    LocationPair locations;
    {
        // The lock ends before the command is queued and the signal emitted: mMutex is not
        // recursive, so a directly connected slot that calls a getter would otherwise deadlock.
        std::lock_guard<std::mutex> locker(mMutex);
        const std::shared_ptr<monitor::Transfer>* record = publishedOut(id);
        if (!record || !(queue = commandQueue((*record)->reportingServer.monitorId)))
            return;
        status = (*record)->status;
        const auto arrival = mArrivals.find(id);
        // transferLocations() takes mMutex itself, so the unlocked computation is used here.
        locations = arrival != mArrivals.end() ? arrival->second : computeTransferLocations(id);
        if (isActive(status)) {
            // Shares ownership of the record, so it outlives its removal from the published map
            // while the delete waits.
            mPendingDeletes[id] = *record;
            mWithdrawn.insert(id);
            mArrivals.erase(id);
            mAnnounced.erase(id);
            mTransfersChanged = true;
            // A null record tells the lists that the row is gone.
            mChanged[id] = nullptr;
            // Otherwise a withdrawn transfer could still be looked at as a new arrival.
            mArrivalCandidates.erase(id);
        }
    }
    // Tests the status copied under the lock, so this branch matches what was done above even if a
    // merge has published a newer one since.
    if (isActive(status)) {
        Poll withdraw;
        withdraw.kind = Poll::Withdraw;
        // The work item names no id; the merge thread goes by mWithdrawn, which must therefore be
        // filled before this is queued.
        queueWork(std::move(withdraw));
        queue->suspendTransfer(id);
    } else {
        queue->deleteTransfer(id);
    }
    emit transferDeleted(id, monitor::Status(status), locations.first);
}

// Follows deleteTransfer() with the receiving maps. mArrivalCandidates holds outgoing records
// only, so it is left alone.
void TransfersMonitor::deleteRecvTransfer(const TransferId& id)
{
    TransferCommandRequest* queue = nullptr;
    uint32_t status = monitor::Unknown;
    LocationPair locations;
    {
        std::lock_guard<std::mutex> locker(mMutex);
        const std::shared_ptr<monitor::RecvTransfer>* record = publishedIn(id);
        if (!record || !(queue = commandQueue((*record)->reportingServer.monitorId)))
            return;
        status = (*record)->status;
        const auto arrival = mArrivals.find(id);
        locations = arrival != mArrivals.end() ? arrival->second : computeTransferLocations(id);
        if (isActive(status)) {
            mPendingRecvDeletes[id] = *record;
            mWithdrawnRecv.insert(id);
            mArrivals.erase(id);
            mRecvTransfersChanged = true;
            mChangedRecv[id] = nullptr;
        }
    }
    if (isActive(status)) {
        Poll withdraw;
        withdraw.kind = Poll::Withdraw;
        queueWork(std::move(withdraw));
        queue->suspendRecvTransfer(id);
    } else {
        queue->deleteRecvTransfer(id);
    }
    // Both directions share this signal, and here too it carries the sending Location and the
    // status from before the delete.
    emit transferDeleted(id, monitor::Status(status), locations.first);
}
