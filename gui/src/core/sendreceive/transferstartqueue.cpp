#include "core/sendreceive/transferstartqueue.h"

TransferStartQueue::TransferStartQueue(QObject* parent)
    : QObject(parent)
{
}

// The entries release their requests, whose deleter stops a running one without waiting.
TransferStartQueue::~TransferStartQueue() = default;

void TransferStartQueue::enqueue(const TransferRequestParamsPtr& entry)
{
    StartTransferRequest* request = entry->request.get();
    // Both signals come from the request's thread and reach this queue on its own thread.
    connect(request, &QThread::started, this, &TransferStartQueue::onStarted);
    connect(request, &AsyncAPIRequest::completed, this, &TransferStartQueue::onCompleted);
    mEntries.append(entry);
    if (mEntries.size() == 1)
        startHead();
}

void TransferStartQueue::startHead()
{
    if (!mEntries.isEmpty())
        mEntries.first()->request->startOnce();
}

void TransferStartQueue::onStarted()
{
    if (!mEntries.isEmpty() && mEntries.first()->request.get() == sender())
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
