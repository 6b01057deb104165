#pragma once

#include <cstdint>

struct WatchFolderEntry;

// When an entry's sync timer fires and when it may queue a sync.
namespace watchfoldertiming {

// A registration retry fires this long after a transport failure, at most this many times.
constexpr int kRegistrationRetryMs = 60000;
constexpr int kMaxRegistrationRetries = 10;

// interval seconds in milliseconds, capped at the largest timer period.
int32_t intervalMs(uint32_t interval);
// The sync timer's period: intervalMs, but never below 5000 ms.
int32_t syncTimerPeriodMs(uint32_t interval);
// After failed syncs: 2^min(failureCount, 4) x max(intervalMs, 5000) ms.
int64_t syncBackoffMs(int32_t failureCount, uint32_t interval);
// The timer may queue a sync: enabled, not busy, no leg in flight, and after failures the
// back-off has passed since the last attempt.
bool maySyncNow(const WatchFolderEntry& entry, int64_t nowMs);
// A registration failed for a transport failure: puts the entry on hold and counts the retry.
// True while a retry timer is due; after the last retry `enabled` is restored and false returned.
bool holdForRetry(WatchFolderEntry& entry);

} // namespace watchfoldertiming
