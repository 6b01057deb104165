/*
 * Turns a link's expiry into a whole-second limit counted from its creation, and gives the latest
 * expiry that limit can reach.
 */
#include "core/links/linktimelimit.h"

#include <limits>

namespace {

constexpr uint64_t kMicroseconds = 1000000;
constexpr uint64_t kMaxSeconds = std::numeric_limits<uint32_t>::max();

} // namespace

uint32_t linkTimeLimitSeconds(uint64_t expiryUs, uint64_t creationUs)
{
    // Tested before subtracting, as the unsigned difference would wrap to a huge limit.
    if (expiryUs <= creationUs)
        return 1;
    // Rounds down: a 2.9 second gap gives 2, and a gap under one second gives 0, which is raised
    // to 1 below.
    const uint64_t seconds = (expiryUs - creationUs) / kMicroseconds;
    if (seconds == 0)
        return 1;
    return uint32_t(seconds > kMaxSeconds ? kMaxSeconds : seconds);
}

uint64_t latestLinkExpiryUs(uint64_t creationUs)
{
    return creationUs + kMaxSeconds * kMicroseconds;
}
