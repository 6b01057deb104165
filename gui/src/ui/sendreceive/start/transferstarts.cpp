/*
 * Queues prepared start requests and follows each one until the monitor knows the transfer, its
 * time limit passes or it ends. enqueue adds an entry's items to mPendingCount, and the first of
 * failure, arrival or timeout takes them off again. A successful start puts the entry into
 * mStarted under its transfer id, starts its timer and hands the id to the monitor. Kept items are
 * added only to the number on the button, which can be clicked only while some are kept and no
 * start is being initialized.
 */
#include "ui/sendreceive/start/transferstarts.h"

#include "core/locations/locationmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "core/sendreceive/startoutcome.h"
#include "core/sendreceive/transferqueuereports.h"
#include "core/sendreceive/transferstartqueue.h"
#include "ui/common/throbbericonbutton.h"
#include "widgets/src/throbber.h"

#include <algorithm>

namespace {

// A started transfer has 30 seconds to show up in the monitor before its items stop counting as
// pending.
constexpr int kStartTimeoutMs = 30000;

std::shared_ptr<monitor::Transfer> monitoredTransfer(const std::string& id)
{
    return TransfersMonitor::sSingleton ? TransfersMonitor::sSingleton->transfer(id) : nullptr;
}

} // namespace

TransferStarts::TransferStarts(ThrobberIconButton* queueButton, QObject* parent)
    : QObject(parent)
    , mQueueButton(queueButton)
    , mQueue(new TransferStartQueue(this))
    , mQueueReports(new TransferQueueReports(monitoredTransfer, this))
{
    connect(mQueue, &TransferStartQueue::requestStarted, this, &TransferStarts::onRequestStarted);
    connect(mQueue, &TransferStartQueue::requestCompleted, this, &TransferStarts::onRequestCompleted);
    connect(mQueueReports, &TransferQueueReports::statusMessage, this, &TransferStarts::statusMessage);
}

TransferStarts::~TransferStarts()
{
    // Left to QObject, the queue would be deleted only after the members of this object were gone.
    // mCurrent is reset as well because it can share an entry with the map.
    delete mQueue;
    mStarted.clear();
    mCurrent.reset();
}

void TransferStarts::startCurrent(const TransferRequestParamsPtr& entry, bool warnDuplicates)
{
    mCurrent = entry;
    enqueue(entry, warnDuplicates);
}

void TransferStarts::enqueue(const TransferRequestParamsPtr& entry, bool warnDuplicates)
{
    if (warnDuplicates)
        connect(entry->request.get(), &StartTransferRequest::windowsFileDuplicate, this,
                &TransferStarts::statusWarning);
    // Counted before the entry is queued, so that a start failing at once takes off what was
    // added: 0 + 3 - 3 = 0. In the reverse order the clamp in decreasePendingCount would give 0
    // first and the 3 would then stay.
    mPendingCount += entry->itemCount();
    mQueueButton->setCount(mPendingCount);
    mQueueButton->throbber()->play();
    mQueue->enqueue(entry);
}

void TransferStarts::decreasePendingCount(int n)
{
    // dropKept recounts only what is on the queue, so a started entry outside it may no longer be
    // included when its arrival is reported; the clamp keeps the count from going below zero.
    mPendingCount = std::max(0, mPendingCount - n);
    mQueueButton->setCount(mPendingCount);
    if (mPendingCount == 0 && mQueueButton->throbber()->isPlaying())
        mQueueButton->throbber()->stop();
}

void TransferStarts::showKept(int items, bool any)
{
    mKeptAny = any;
    // mPendingCount itself stays without the kept items, so arrivals and failures are never set
    // off against them.
    showCount(mPendingCount + items, any);
}

void TransferStarts::dropKept()
{
    mKeptAny = false;
    mPendingCount = 0;
    for (const TransferRequestParamsPtr& entry : mQueue->entries())
        mPendingCount += entry->itemCount();
    showCount(mPendingCount, false);
}

void TransferStarts::showCount(int count, bool enabled)
{
    mQueueButton->setCount(count);
    mQueueButton->setEnabled(enabled);
}

// The queue's reports

void TransferStarts::onRequestStarted(const TransferRequestParamsPtr& entry)
{
    mQueueButton->setToolTip(tr("Initializing transfer: %1\n%2")
                                 .arg(entry->request->transferName(), entry->request->transferDescription()));
    // Off while a start is being initialized, even with items kept; onRequestCompleted restores it
    // from mKeptAny.
    mQueueButton->setEnabled(false);
}

void TransferStarts::onRequestCompleted(const TransferRequestParamsPtr& entry, int code)
{
    mQueueButton->setToolTip(tr("View pending files for transfer"));
    // Items kept for a later start can be reopened again once this start is through.
    mQueueButton->setEnabled(mKeptAny);
    std::string transferId;
    // The request's own result decides between success and failure; code only goes into the
    // failure report.
    if (entry->request->result(transferId))
        onStartSucceeded(entry, transferId);
    else
        onStartFailed(entry, code);
}

void TransferStarts::onStartSucceeded(const TransferRequestParamsPtr& entry, const std::string& transferId)
{
    // Must come before handOverToMonitor, which may call onTransferArrival at once, and that looks
    // the entry up here.
    mStarted[transferId] = entry;
    entry->startTimer.setSingleShot(true);
    entry->startTimer.setInterval(kStartTimeoutMs);
    // Captures the id and not the entry: a shared pointer held by the entry's own timer would keep
    // the entry alive.
    connect(&entry->startTimer, &QTimer::timeout, this, [this, transferId] { onStartTimeout(transferId); });
    entry->startTimer.start();

    const QString name = entry->displayName();
    for (const StartReport& report : startedReports(*entry->request, name, transferId)) {
        if (report.level == StartReport::Message)
            emit statusMessage(report.message);
        else
            emit statusWarning(report.message);
    }
    if (entry->request->isFromLink()) {
        LocationModel* model = LocationModel::sSingleton;
        Location* link = model ? model->findById(entry->request->sourceId()) : nullptr;
        // The timer already runs at this point, so the items still leave the pending count
        // although the monitor is not told of the transfer.
        if (!link || !link->mTransient) {
            emit statusError(StatusMessage(tr("'%1': Unable to monitor download link transfer.").arg(name)));
            return;
        }
        // The monitor logs in to the link's server with the session this start obtained.
        const LoginCredentials& login = link->mLogin;
        // The new credentials are complete before they are assigned, so login, which refers to the
        // same object, still reads the old values here.
        link->mLogin = LoginCredentials(login.tokenAuth(), login.user(), entry->request->tokenSession(), login.password());
    }
    handOverToMonitor(entry, transferId);
}

void TransferStarts::handOverToMonitor(const TransferRequestParamsPtr& entry, const std::string& transferId)
{
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    if (!monitor)
        return;
    if (monitor->monitorLocation(entry->sendLocationId))
        monitor->rememberArrival(transferId, entry->sendLocationId, entry->recvLocationId);
    monitor->monitorLocation(entry->recvLocationId);
    monitor->mWatchedTransfers.insert({entry->sendLocationId, transferId});
    // A transfer the monitor already holds counts as arrived right away instead of waiting for a
    // report. A record whose own id is still empty does not count.
    const std::shared_ptr<monitor::Transfer> known = monitor->transfer(transferId);
    if (known && !known->transferId.empty())
        onTransferArrival(transferId);
}

void TransferStarts::onStartFailed(const TransferRequestParamsPtr& entry, int code)
{
    // A failed start never entered mStarted, so only its leg and its share of the count need
    // undoing.
    entry->leg.startFailed();
    decreasePendingCount(entry->itemCount());
    emit startFailed(entry);
    emit statusError(failedReport(*entry->request, code, entry->displayName()).message);
}

// Arrivals and ends

void TransferStarts::onStartTimeout(const TransferId& id)
{
    const auto found = mStarted.find(id);
    if (found == mStarted.end())
        return;
    const TransferRequestParamsPtr entry = found->second;
    decreasePendingCount(entry->itemCount());
    entry->leg.release();
    if (!entry->keepAfterArrival)
        mStarted.erase(id);
}

void TransferStarts::onTransferArrival(const TransferId& id)
{
    const auto found = mStarted.find(id);
    if (found == mStarted.end())
        return;
    const TransferRequestParamsPtr entry = found->second;
    // A running timer means that neither an arrival nor the timeout has taken these items off yet.
    // For a kept entry of 4 items the first arrival takes off 4 and a repeated one takes off
    // nothing.
    if (entry->startTimer.isActive()) {
        entry->startTimer.stop();
        decreasePendingCount(entry->itemCount());
        mQueueReports->begin(id, entry->displayName());
    }
    if (!entry->keepAfterArrival)
        mStarted.erase(id);
}

void TransferStarts::updateQueueReports()
{
    mQueueReports->update();
}

void TransferStarts::onTransferFinished(const TransferId& id, monitor::Status status,
                                        const Location::ID& sendLocationId, const Location::ID&)
{
    const auto found = mStarted.find(id);
    // Entries let go on arrival are no longer found; only those with keepAfterArrival normally get
    // as far as the signal.
    if (found == mStarted.end())
        return;
    const TransferRequestParamsPtr entry = found->second;
    emit transferEnded(id, entry, status, sendLocationId);
    // Erased by id, not through found, because a listener may already have called forget for it.
    // The local entry keeps the object alive until then.
    mStarted.erase(id);
}
