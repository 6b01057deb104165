/*
 * Remembers for each address how long the next attempt has to wait. attempted sets the pause and
 * the time it ends, and waitFor reports what is left of it. Both lock mMutex, and makeRoom expects
 * its caller to hold it.
 */
#include "server/transfer/registrationbackoff.h"

#include <algorithm>
#include <iterator>

std::chrono::milliseconds RegistrationBackoff::waitFor(const std::string& address) const
{
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mEntries.find(address);
    if (found == mEntries.end() || found->second.next <= now)
        return std::chrono::milliseconds(0);
    // Rounded up, so that a remainder of 0.4 ms gives 1 ms and not zero, which would mean now.
    return std::chrono::ceil<std::chrono::milliseconds>(found->second.next - now);
}

void RegistrationBackoff::attempted(const std::string& address, bool registered)
{
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mEntries.count(address) && mEntries.size() >= kMaxAddresses)
        makeRoom(now);
    Entry& entry = mEntries[address];
    // A zero pause marks a new entry. Failures in a row give 1, 2, 4, 8, 16 and then 30 seconds.
    entry.pause = registered || entry.pause.count() == 0 ? std::chrono::seconds(kFirstPause)
                                                         : std::min(entry.pause * 2, std::chrono::seconds(kLongestPause));
    entry.next = now + entry.pause;
}

void RegistrationBackoff::makeRoom(Clock::time_point now)
{
    // An address quiet for longer than the longest pause has nothing left to hold back.
    for (auto it = mEntries.begin(); it != mEntries.end();)
        it = now - it->second.next > kLongestPause ? mEntries.erase(it) : std::next(it);
    if (mEntries.size() < kMaxAddresses)
        return;
    // With nothing stale to drop, the entry whose wait ends first goes, as it loses the least.
    const auto earliest = std::min_element(mEntries.begin(), mEntries.end(),
                                           [](const auto& a, const auto& b) { return a.second.next < b.second.next; });
    mEntries.erase(earliest);
}
