#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

// A token bucket in bytes per second. Senders take what they are about to send and learn how
// long to wait first; a rate of 0 or less means no limit. Shared by the transfers it limits.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    void setRate(double bytesPerSecond);
    double rate() const;

    // Accounts bytes and returns how long the caller should wait before sending them.
    Clock::duration take(uint64_t bytes);

private:
    mutable std::mutex mMutex;
    double mRate = 0;
    Clock::time_point mNextFree {};
};
