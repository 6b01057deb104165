#include "core/monitor/eventlogrequest.h"

#include "arch/Logger.h"
#include "arch/Time.h"
#include "core/monitor/transfersmonitor.h"

#include <chrono>
#include <utility>

using zx::velmorant::API;
using zx::velmorant::APIResponse;

namespace {

constexpr uint64_t kUnset = UINT64_MAX;
constexpr uint64_t kEndMargin = 2000000;

bool isRelevant(const std::string& name)
{
    return name == "transferCreated" || name == "transferUpdated" || name == "transferSuspended"
        || name == "transferResumed";
}

} // namespace

EventLogRequest::EventLogRequest(const std::string& host, uint16_t port, const LoginCredentials& credentials,
                                 const std::string& identity, zx::velmorant::CertificateCheck check,
                                 std::weak_ptr<TransfersMonitor> monitor)
    : AsyncAPIRequest("event log", host, port, credentials, identity, check)
    , mMonitor(std::move(monitor))
{
    mRepeat = true;
    mPaced = false;
    mRetries = -1;
    connect(&mUpdatesWake, &WakeupChannel::woken, this, &EventLogRequest::eventLogsWaiting);
}

void EventLogRequest::watchTransfer(const std::string& transferId)
{
    std::unique_lock<std::mutex> locker(mQueueMutex);
    mPending = transferId;
    mQueueCondition.notify_all();
}

void EventLogRequest::stop()
{
    AsyncAPIRequest::stop();
    std::unique_lock<std::mutex> locker(mQueueMutex);
    mQueueCondition.notify_all();
}

std::vector<EventLogRequest::Update> EventLogRequest::takeUpdates()
{
    std::lock_guard<std::mutex> guard(mUpdatesLock);
    return std::exchange(mUpdates, {});
}

void EventLogRequest::report(const std::string& transferId, monitor::EventLogRef eventLog)
{
    {
        std::lock_guard<std::mutex> guard(mUpdatesLock);
        mUpdates.push_back({transferId, std::move(eventLog)});
    }
    mUpdatesWake.wake();
}

void EventLogRequest::request(API& api)
{
    const bool watching = !mWindows.empty();
    {
        std::unique_lock<std::mutex> locker(mQueueMutex);
        while (mPending.empty()) {
            if (isInterruptionRequested())
                return;
            if (watching) {
                if (mQueueCondition.wait_for(locker, std::chrono::milliseconds(950)) == std::cv_status::timeout)
                    break;
            } else {
                mQueueCondition.wait(locker);
            }
            if (isInterruptionRequested())
                return;
        }
        if (!mPending.empty() && !mWindows.count(mPending))
            addWindow(mPending);
        mPending.clear();
    }
    for (auto it = mWindows.begin(); it != mWindows.end();) {
        if (isInterruptionRequested())
            return;
        it = poll(api, it->second) ? std::next(it) : mWindows.erase(it);
    }
}

void EventLogRequest::addWindow(const std::string& transferId)
{
    const std::shared_ptr<TransfersMonitor> monitor = mMonitor.lock();
    if (!monitor)
        return;
    const std::shared_ptr<monitor::Transfer> t = monitor->transfer(transferId);
    EventLogWindow window;
    window.transferId = transferId;
    if (t->requestTime != kUnset && t->requestTime != 0)
        window.after = t->requestTime - 1;
    else if (t->startTime != kUnset && t->startTime != 0)
        window.after = t->startTime - 1;
    // Unset times never wrap: without a snapshot the window reaches up to now.
    if (t->endTime != kUnset)
        window.before = t->endTime + kEndMargin;
    else if (t->snapshotTime != kUnset)
        window.before = t->snapshotTime + 1;
    else
        window.before = uint64_t(wallClockMicroseconds());
    mWindows.emplace(transferId, std::move(window));
}

bool EventLogRequest::poll(API& api, EventLogWindow& window)
{
    APIResponse response;
    if (!api.getEventLog(&window.before, &window.after, &response)) {
        if (!window.failureLogged) {
            LOG_WARNING("Event log fetch for %s failed: %s; keeping the window for a retry.", window.transferId.c_str(),
                        response.message.c_str());
            window.failureLogged = true;
        }
        return true;
    }
    const qv::JsonNode* entries = response.returnValue.childByKey("eventLog");
    const bool any = entries && entries->kind() == qv::JsonNode::Sequence && entries->size() > 0;
    bool ended = false;
    if (any) {
        for (const qv::JsonNode* entry : entries->sequence()) {
            std::string name;
            std::string transferId;
            if (entry->kind() != qv::JsonNode::Mapping || !entry->get("_event", name) || !isRelevant(name)
                || !entry->get("transferId", transferId) || transferId != window.transferId)
                continue;
            monitor::EventLog::Event row;
            entry->get("_timestamp", row.timestamp);
            row.name = QString::fromStdString(name);
            monitor::appendEventDetails(*entry, QStringLiteral("<b>%1</b>="), row.details);
            window.eventLog->events.push_back(std::move(row));
            window.decodeEvent(*entry);
            ended = ended || entry->childByKey("endTime");
        }
    }
    window.after = window.before;

    const std::shared_ptr<TransfersMonitor> monitor = mMonitor.lock();
    const std::shared_ptr<monitor::Transfer> t = monitor ? monitor->transfer(window.transferId)
                                                         : std::make_shared<monitor::Transfer>();
    // A transfer the monitor no longer publishes is done too: nothing would ever end its window.
    const bool gone = t->transferId.empty();
    const bool pastEnd = t->endTime != kUnset && window.after >= t->endTime + kEndMargin && !any;
    if (ended || gone || pastEnd) {
        report(window.transferId, window.eventLog);
        return false;
    }
    if (t->snapshotTime != kUnset && window.startTimeSec > 0)
        window.eventLog->snapshotElapsed = double(t->snapshotTime) / 1e6 - window.startTimeSec;
    report(window.transferId, std::make_shared<monitor::EventLog>(*window.eventLog));
    if (t->snapshotTime != kUnset && t->snapshotTime > window.before)
        window.before = t->snapshotTime;
    return true;
}
