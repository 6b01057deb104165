#pragma once

#include "core/common/asyncapirequest.h"
#include "core/common/wakeupchannel.h"
#include "core/monitor/eventlog.h"
#include "core/monitor/eventlogwindow.h"


#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TransfersMonitor;

// Polls the server's event log for the watched transfers about once a second and reports a copy
// of each transfer's log after every fetch, and its final log once the transfer has ended.
class EventLogRequest : public AsyncAPIRequest {
    Q_OBJECT
public:
    EventLogRequest(const std::string& host, uint16_t port, const LoginCredentials& credentials,
                    const std::string& identity, zx::velmorant::CertificateCheck check,
                    std::weak_ptr<TransfersMonitor> monitor);

    struct Update {
        std::string transferId;
        monitor::EventLogRef eventLog;
    };

    // Watches the transfer from the next cycle on; replaces a pending one. Any thread.
    void watchTransfer(const std::string& transferId);
    void stop() override;
    // The logs reported since the last call, oldest first. Any thread.
    std::vector<Update> takeUpdates();

signals:
    // New logs wait in takeUpdates(). The signal comes on the thread that made the request: the
    // logs cross threads under this object's lock and the word through a wakeup channel, which a
    // thread sanitizer sees, not inside Qt's queued call.
    void eventLogsWaiting();

protected:
    void request(zx::velmorant::API& api) override;

private:
    void addWindow(const std::string& transferId);
    // False once the window is done and its final log reported.
    bool poll(zx::velmorant::API& api, EventLogWindow& window);
    void report(const std::string& transferId, monitor::EventLogRef eventLog);

    std::mutex mQueueMutex;
    std::string mPending;
    std::map<std::string, EventLogWindow> mWindows;
    std::condition_variable mQueueCondition;
    const std::weak_ptr<TransfersMonitor> mMonitor;
    std::mutex mUpdatesLock;
    std::vector<Update> mUpdates;
    WakeupChannel mUpdatesWake;
};
