/*
 * Rations actions per key with token buckets that are refilled by arithmetic when read, so no
 * timer is needed. take() stores the refilled balance and spends from it, while waitFor() works on
 * the same figures and changes nothing. Both hold the mutex around the private helpers, which do
 * not lock for themselves.
 */
#include "server/keyedrate.h"

#include <algorithm>
#include <cmath>
#include <iterator>

KeyedRate::KeyedRate(size_t burst, std::chrono::milliseconds interval)
    : mBurst(static_cast<double>(std::max<size_t>(burst, 1))), mInterval(std::max(interval, std::chrono::milliseconds(1)))
{
}

double KeyedRate::tokensAt(const Bucket& bucket, Clock::time_point now) const
{
    // Fractions of a token count: with an interval of 2 s, 500 ms add 0.25. Whole tokens only
    // would lose the refill between frequent calls.
    const double refilled = std::chrono::duration<double>(now - bucket.updated)
        / std::chrono::duration<double>(mInterval);
    return std::min(mBurst, bucket.tokens + refilled);
}

bool KeyedRate::take(const std::string& key)
{
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(mMutex);
    auto found = mBuckets.find(key);
    if (found == mBuckets.end()) {
        if (mBuckets.size() >= kMaxKeys)
            makeRoom(now);
        // A new key starts with a full bucket, which is why forgetting a full one changes nothing
        // for its key.
        found = mBuckets.emplace(key, Bucket {mBurst, now}).first;
    }
    Bucket& bucket = found->second;
    bucket.tokens = tokensAt(bucket, now);
    bucket.updated = now;
    if (bucket.tokens < 1)
        return false;
    bucket.tokens -= 1;
    return true;
}

std::chrono::milliseconds KeyedRate::waitFor(const std::string& key) const
{
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mBuckets.find(key);
    if (found == mBuckets.end())
        return std::chrono::milliseconds(0);
    const double missing = 1 - tokensAt(found->second, now);
    if (missing <= 0)
        return std::chrono::milliseconds(0);
    // Rounded up so that the wait does not end just short of a whole token: 0.25 missing at 2000
    // ms gives 500 ms.
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(missing * static_cast<double>(mInterval.count()))));
}

void KeyedRate::makeRoom(Clock::time_point now)
{
    for (auto it = mBuckets.begin(); it != mBuckets.end();)
        it = tokensAt(it->second, now) >= mBurst ? mBuckets.erase(it) : std::next(it);
    if (mBuckets.size() < kMaxKeys)
        return;
    const auto fullest = std::max_element(mBuckets.begin(), mBuckets.end(), [&](const auto& a, const auto& b) {
        return tokensAt(a.second, now) < tokensAt(b.second, now);
    });
    // Reached only when every bucket is still part empty. The key that loses its record starts
    // again at a full burst, so the fullest one gains least.
    mBuckets.erase(fullest);
}
