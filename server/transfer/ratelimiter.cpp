#include "server/transfer/ratelimiter.h"

namespace {

// Idle time does not build up credit beyond this, so a limit holds right after a pause too.
constexpr auto kMaxBurst = std::chrono::milliseconds(50);

} // namespace

void RateLimiter::setRate(double bytesPerSecond)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRate = bytesPerSecond;
}

double RateLimiter::rate() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRate;
}

RateLimiter::Clock::duration RateLimiter::take(uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mRate <= 0)
        return Clock::duration::zero();
    const Clock::time_point now = Clock::now();
    if (mNextFree < now - kMaxBurst)
        mNextFree = now - kMaxBurst;
    const Clock::time_point start = mNextFree;
    mNextFree += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bytes / mRate));
    return start > now ? start - now : Clock::duration::zero();
}
