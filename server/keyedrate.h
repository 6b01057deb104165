#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

// Lets each key (an account, a link, a peer address) act a few times at once and then once per
// interval: a bucket of `burst` tokens per key that refills one token every interval. The table
// forgets keys whose bucket is full again, so it holds only keys that acted lately, and at most
// kMaxKeys of them; a new key beyond that pushes out the one closest to full.
class KeyedRate {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kMaxKeys = 4096;

    KeyedRate(size_t burst, std::chrono::milliseconds interval);

    // Takes a token of key; false (nothing taken) when its bucket is empty.
    bool take(const std::string& key);
    // How long until key has a token again (zero when it has one now).
    std::chrono::milliseconds waitFor(const std::string& key) const;

private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point updated;
    };
    double tokensAt(const Bucket& bucket, Clock::time_point now) const;
    void makeRoom(Clock::time_point now);

    const double mBurst;
    const std::chrono::milliseconds mInterval;
    mutable std::mutex mMutex;
    std::map<std::string, Bucket> mBuckets;
};
