#include "server/loginthrottle.h"

#include <algorithm>
#include <iterator>

namespace {
constexpr size_t kMaxRecords = 10000;
constexpr auto kForgetAfter = std::chrono::minutes(15);
} // namespace

std::chrono::milliseconds LoginThrottle::waitFor(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mRecords.find(key);
    const Clock::time_point now = Clock::now();
    if (found == mRecords.end() || found->second.nextAttempt <= now)
        return std::chrono::milliseconds(0);
    // Rounded up, so that a wait never reads as none.
    return std::chrono::ceil<std::chrono::milliseconds>(found->second.nextAttempt - now);
}

void LoginThrottle::failed(const std::string& key, const Rule& rule)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const Clock::time_point now = Clock::now();
    if (!mRecords.count(key) && mRecords.size() >= kMaxRecords)
        makeRoom(now);
    Record& record = mRecords[key];
    if (record.failures > 0 && now - record.lastFailure > kForgetAfter)
        record.failures = 0;
    ++record.failures;
    record.lastFailure = now;
    if (record.failures <= rule.freeFailures)
        return;
    const unsigned doublings = std::min(record.failures - rule.freeFailures - 1, 16u);
    const auto wait = std::min(rule.firstWait * (1u << doublings), rule.longestWait);
    record.nextAttempt = now + wait;
}

void LoginThrottle::succeeded(const std::string& key)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRecords.erase(key);
}

void LoginThrottle::makeRoom(Clock::time_point now)
{
    for (auto it = mRecords.begin(); it != mRecords.end();)
        it = now - it->second.lastFailure > kForgetAfter ? mRecords.erase(it) : std::next(it);
    if (mRecords.size() < kMaxRecords)
        return;
    const auto quietest = std::min_element(mRecords.begin(), mRecords.end(), [](const auto& a, const auto& b) {
        return a.second.lastFailure < b.second.lastFailure;
    });
    mRecords.erase(quietest);
}
