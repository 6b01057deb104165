#pragma once

#include <cstdint>

struct WatchFolderEntry;
class QDateTime;

// The end of a sync-folder registration in microseconds since the epoch, as the servers take it:
// (createTime in ms + duration x 1000) x 1000, or 0 (none) without a duration. Worked out in 64
// bits, so durations beyond 49.7 days do not wrap.
uint64_t syncFolderExpiryTime(const WatchFolderEntry& entry);
uint64_t syncFolderExpiryTime(const QDateTime& createTime, uint32_t duration);
