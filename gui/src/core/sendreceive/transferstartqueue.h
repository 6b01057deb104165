#pragma once

#include "core/sendreceive/transferrequestparams.h"

#include <QList>
#include <QObject>

// The serial start queue: entries wait in order and only the head's request runs. The owner
// hears when the head's request has started and when it completed; the next request starts only
// after the owner has handled that completion, so a failed start never blocks the queue.
class TransferStartQueue : public QObject {
    Q_OBJECT
public:
    explicit TransferStartQueue(QObject* parent = nullptr);
    ~TransferStartQueue() override;

    // Appends an entry that holds its request; starts it when nothing is ahead of it.
    void enqueue(const TransferRequestParamsPtr& entry);

    const QList<TransferRequestParamsPtr>& entries() const { return mEntries; }
    bool isEmpty() const { return mEntries.isEmpty(); }
    TransferRequestParamsPtr head() const { return mEntries.isEmpty() ? nullptr : mEntries.first(); }

signals:
    void requestStarted(TransferRequestParamsPtr entry);
    void requestCompleted(TransferRequestParamsPtr entry, int code);

private:
    void onStarted(const StartTransferRequest* request);
    void onCompleted(int code);
    void startHead();

    QList<TransferRequestParamsPtr> mEntries;
};
