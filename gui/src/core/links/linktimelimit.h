#pragma once

#include <cstdint>

// The time limit an update sends for a new expiry, in seconds counted from the link's creation:
// at least 1 (an expiry at or before the creation ends the link at once) and at most what the
// 32-bit field holds. Both times in microseconds since the epoch.
uint32_t linkTimeLimitSeconds(uint64_t expiryUs, uint64_t creationUs);

// The latest expiry a time limit can express for a link created at creationUs (microseconds).
uint64_t latestLinkExpiryUs(uint64_t creationUs);
