#include "core/sendreceive/transferstartqueue.h"

#include <QDeadlineTimer>

namespace {
constexpr int kRequestEndWaitMs = 2000;
} // namespace

TransferStartQueue::TransferStartQueue(QObject* parent)
    : QObject(parent)
{
}

TransferStartQueue::~TransferStartQueue()
{
    // The head's thread ends through connections to this queue: it is stopped and its end taken
    // before they go. One that does not end in time is left to its deleter, which never waits.
    const QDeadlineTimer deadline(kRequestEndWaitMs);
    for (const TransferRequestParamsPtr& entry : mEntries) {
        if (entry->request && entry->request->isRunning()) {
            entry->request->stop();
            entry->request->waitForEnd(deadline);
        }
    }
}

void TransferStartQueue::enqueue(const TransferRequestParamsPtr& entry)
{
    // Comes on this queue's own thread, once the request's thread has ended.
    connect(entry->request.get(), &AsyncAPIRequest::completed, this, &TransferStartQueue::onCompleted);
    mEntries.append(entry);
    if (mEntries.size() == 1)
        startHead();
}

void TransferStartQueue::startHead()
{
    if (mEntries.isEmpty())
        return;
    StartTransferRequest* request = mEntries.first()->request.get();
    if (!request->startOnce())
        return;
    // Told from this thread's event loop, after the caller's own steps, as the thread's start
    // would be; the request's thread itself posts nothing here.
    QMetaObject::invokeMethod(this, [this, request] { onStarted(request); }, Qt::QueuedConnection);
}

void TransferStartQueue::onStarted(const StartTransferRequest* request)
{
    if (!mEntries.isEmpty() && mEntries.first()->request.get() == request)
        emit requestStarted(mEntries.first());
}

void TransferStartQueue::onCompleted(int code)
{
    // Only the head runs; anything else is a request that left the queue already.
    if (mEntries.isEmpty() || mEntries.first()->request.get() != sender())
        return;
    const TransferRequestParamsPtr entry = mEntries.takeFirst();
    emit requestCompleted(entry, code);
    startHead();
}
