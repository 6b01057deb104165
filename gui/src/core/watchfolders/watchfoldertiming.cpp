/*
 * Derives timer periods and back-off waits from an entry's interval and failure count, and decides
 * from its fields whether a sync may be queued. The functions build on one another: the back-off
 * multiplies the timer period, which is the capped interval with a floor. All state lives in the
 * entry; only holdForRetry changes it.
 */
#include "core/watchfolders/watchfoldertiming.h"

#include "core/values/watchfolderentry.h"

#include <algorithm>
#include <limits>

namespace watchfoldertiming {

namespace {

constexpr int32_t kMinimumPeriodMs = 5000;
constexpr int32_t kBackoffDoublings = 4;

} // namespace

int32_t intervalMs(uint32_t interval)
{
    // Widened before multiplying: 5,000,000 s gives 5,000,000,000 ms, which would wrap in 32 bits;
    // here it is capped at 2,147,483,647.
    const int64_t ms = static_cast<int64_t>(interval) * 1000;
    return static_cast<int32_t>(std::min<int64_t>(ms, std::numeric_limits<int32_t>::max()));
}

int32_t syncTimerPeriodMs(uint32_t interval)
{
    return std::max(intervalMs(interval), kMinimumPeriodMs);
}

int64_t syncBackoffMs(int32_t failureCount, uint32_t interval)
{
    const int32_t doublings = std::clamp(failureCount, 0, kBackoffDoublings);
    // For example, 7 failures at a 2 s interval wait 2^4 x 5000 = 80000 ms.
    return (int64_t(1) << doublings) * syncTimerPeriodMs(interval);
}

bool maySyncNow(const WatchFolderEntry& entry, int64_t nowMs)
{
    if (!entry.enabled || entry.busy || entry.pendingLegs != 0)
        return false;
    if (entry.failureCount <= 0)
        return true;
    return nowMs - entry.lastSyncAttemptMs >= syncBackoffMs(entry.failureCount, entry.interval);
}

bool holdForRetry(WatchFolderEntry& entry)
{
    entry.enabledBeforeHold = entry.enabled;
    entry.enabled = false;
    ++entry.retryCount;
    if (entry.retryCount <= kMaxRegistrationRetries)
        return true;
    entry.enabled = entry.enabledBeforeHold;
    return false;
}

} // namespace watchfoldertiming
