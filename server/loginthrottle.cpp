/*
 * Counts failed logins per key and turns them into a growing wait. failed() sets the time of the
 * next attempt, waitFor() reads it and succeeded() drops the record. Nothing here blocks an
 * attempt, so the caller must ask waitFor() before checking a login.
 */
#include "server/loginthrottle.h"

#include <algorithm>
#include <iterator>

namespace {
constexpr size_t kMaxRecords = 10000;
// Accounts and links that exist: bounded by what the server holds, capped all the same.
constexpr size_t kMaxKnownRecords = 100000;
constexpr auto kForgetAfter = std::chrono::minutes(15);
} // namespace

std::chrono::milliseconds LoginThrottle::waitFor(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const Record* found = find(key);
    const Clock::time_point now = Clock::now();
    if (!found || found->nextAttempt <= now)
        return std::chrono::milliseconds(0);
    // Rounded up, so that a wait never reads as none.
    return std::chrono::ceil<std::chrono::milliseconds>(found->nextAttempt - now);
}

// The caller must hold the mutex for as long as it uses the returned pointer, since another thread
// could erase the record.
const LoginThrottle::Record* LoginThrottle::find(const std::string& key) const
{
    for (const Table* table : {&mKnown, &mOthers}) {
        const auto found = table->find(key);
        if (found != table->end())
            return &found->second;
    }
    return nullptr;
}

void LoginThrottle::failed(const std::string& key, const Rule& rule, Kind kind)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const Clock::time_point now = Clock::now();
    Table& table = kind == Kind::Known ? mKnown : mOthers;
    const size_t limit = kind == Kind::Known ? kMaxKnownRecords : kMaxRecords;
    // A key already in the table needs no new place, so its further failures push nobody out.
    if (!table.count(key) && table.size() >= limit)
        makeRoom(table, limit, now);
    Record& record = table[key];
    // Reset before counting, so a failure after the quiet time counts as the first one again.
    if (record.failures > 0 && now - record.lastFailure > kForgetAfter)
        record.failures = 0;
    ++record.failures;
    record.lastFailure = now;
    if (record.failures <= rule.freeFailures)
        return;
    // With kPerConnection, failures 1 to 3 are free, the 4th waits 1 s, then 2, 4 and 8 s, where
    // longestWait holds it. The cap of 16 keeps the shift within the width of the integer.
    const unsigned doublings = std::min(record.failures - rule.freeFailures - 1, 16u);
    const auto wait = std::min(rule.firstWait * (1u << doublings), rule.longestWait);
    record.nextAttempt = now + wait;
}

void LoginThrottle::succeeded(const std::string& key)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The kind is not known here, so the key is cleared from both tables.
    mKnown.erase(key);
    mOthers.erase(key);
}

void LoginThrottle::makeRoom(Table& table, size_t limit, Clock::time_point now)
{
    for (auto it = table.begin(); it != table.end();)
        it = now - it->second.lastFailure > kForgetAfter ? table.erase(it) : std::next(it);
    if (table.size() < limit)
        return;
    const auto quietest = std::min_element(table.begin(), table.end(), [](const auto& a, const auto& b) {
        return a.second.lastFailure < b.second.lastFailure;
    });
    // Still full of recent keys: the one whose last failure is oldest goes, and with it its count
    // and any wait left.
    table.erase(quietest);
}
