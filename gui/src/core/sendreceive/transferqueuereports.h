#pragma once

#include "core/monitor/transfer.h"
#include "core/values/statusmessage.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

// Tells the user once when a started transfer waits in a queue for bandwidth on the sending or
// the receiving server. A transfer whose position was not yet reported is followed on every
// monitor update until it is reported, runs, ends, is suspended or has waited 60 seconds.
class TransferQueueReports : public QObject {
    Q_OBJECT
public:
    // The monitor's record of a transfer (an empty id when it does not know it).
    using Lookup = std::function<std::shared_ptr<monitor::Transfer>(const std::string& id)>;
    // Milliseconds on a steady clock.
    using Clock = std::function<int64_t()>;

    static constexpr int64_t kWaitLimitMs = 60000;

    explicit TransferQueueReports(Lookup lookup, QObject* parent = nullptr);

    void setClock(Clock clock) { mClock = std::move(clock); }

    // Reports at once when it can, else remembers the transfer for the following updates.
    void begin(const std::string& id, const QString& name);
    // Whether a report was shown.
    bool reportPosition(const std::string& id, const QString& name);
    // One pass over the remembered transfers, in id order.
    void update();

    bool isWaitingFor(const std::string& id) const { return mReports.count(id) > 0; }
    size_t size() const { return mReports.size(); }

    // The queue text of a transfer, when its status is one to report.
    static std::optional<QString> queueText(const monitor::Transfer& transfer);

signals:
    void statusMessage(const StatusMessage& msg);

private:
    struct QueueReport {
        QString name;
        int64_t startedMs = 0;
    };

    Lookup mLookup;
    Clock mClock;
    std::map<std::string, QueueReport> mReports;
};
