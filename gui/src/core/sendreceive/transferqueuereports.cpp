/*
 * Looks up started transfers and emits one status message for each that is found waiting for
 * bandwidth. A start is tried at once; if there is nothing to report yet, its name and start time
 * go into a map keyed by transfer id. Each later update pass tries the remembered entries again
 * and drops those that were reported, ended, became unknown or waited too long. The owner has to
 * keep calling update, as no timer runs here.
 */
#include "core/sendreceive/transferqueuereports.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

std::shared_ptr<monitor::Transfer> orEmpty(std::shared_ptr<monitor::Transfer> transfer)
{
    // A null lookup result becomes a blank record, so callers need to test only for an empty
    // transferId.
    return transfer ? transfer : std::make_shared<monitor::Transfer>();
}

int64_t steadyNowMs()
{
    // Started on the first call and shared by all instances; only differences between two readings
    // mean anything.
    static QElapsedTimer sClock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return sClock.elapsed();
}

} // namespace

TransferQueueReports::TransferQueueReports(Lookup lookup, QObject* parent)
    : QObject(parent)
    , mLookup(std::move(lookup))
    , mClock(steadyNowMs)
{
}

std::optional<QString> TransferQueueReports::queueText(const monitor::Transfer& transfer)
{
    if (transfer.status == monitor::Waiting) {
        // Position 0 means no number is known, so the text below leaves it out.
        if (transfer.queuePosition != 0) {
            const QString position = QCoreApplication::translate("TransfersMonitor", "number %1 in the queue")
                                         .arg(QString::number(uint32_t(transfer.queuePosition)));
            return QCoreApplication::translate("SendReceiveWidget",
                                               "queued on the sending server, %1 -- there is no bandwidth free for "
                                               "it yet. It starts on its own.")
                .arg(position);
        }
        return QCoreApplication::translate("SendReceiveWidget", "queued on the sending server -- there is no "
                                                                "bandwidth free for it yet. It starts on its own.");
    }
    if (transfer.status == monitor::Held)
        return QCoreApplication::translate("SendReceiveWidget", "queued by the receiving server -- there is no "
                                                                "bandwidth free for it yet. It starts on its own.");
    return std::nullopt;
}

bool TransferQueueReports::reportPosition(const std::string& id, const QString& name)
{
    const std::shared_ptr<monitor::Transfer> transfer = orEmpty(mLookup(id));
    if (transfer->transferId.empty())
        return false;
    const std::optional<QString> text = queueText(*transfer);
    if (!text)
        return false;
    const QString transferId = QString::fromStdString(id);
    emit statusMessage(StatusMessage(QStringLiteral("'%1': %2").arg(name, *text),
                                     QCoreApplication::translate("SendReceiveWidget", "Click to monitor Transfer"),
                                     QStringLiteral("monitorTransfer:%1").arg(transferId)));
    return true;
}

void TransferQueueReports::begin(const std::string& id, const QString& name)
{
    // A second begin for the same id replaces the entry and restarts its wait. The start time is
    // compared with later mClock readings, so the clock should not be swapped while entries are
    // waiting.
    if (!reportPosition(id, name))
        mReports[id] = QueueReport{name, mClock()};
}

void TransferQueueReports::update()
{
    for (auto it = mReports.begin(); it != mReports.end();) {
        if (reportPosition(it->first, it->second.name)) {
            // erase returns the next entry, so the loop must not advance again after it.
            it = mReports.erase(it);
            continue;
        }
        const std::shared_ptr<monitor::Transfer> transfer = orEmpty(mLookup(it->first));
        const monitor::Status status = transfer->status;
        const bool ended = status == monitor::Complete || status == monitor::Error || status == monitor::Suspended
                           || status == monitor::Canceled;
        // The limit is exclusive: an entry stays at exactly 60000 ms and goes at 60001. Since
        // reporting was tried first, an entry past the limit still gets its message if it is
        // queued by now.
        if (mClock() - it->second.startedMs > kWaitLimitMs || transfer->transferId.empty() || ended)
            it = mReports.erase(it);
        else
            ++it;
    }
}
