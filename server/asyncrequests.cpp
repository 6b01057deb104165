/*
 * Keeps the results of asynchronous commands from create() through complete() to waitForResult(),
 * under one mutex. mEntries holds the requests, while mLogins and mDelivered index the same ids by
 * login and by owner, so an entry leaves through erase(), which updates all three. Waiters share
 * one condition variable and look their own request up again after each wake.
 */
#include "server/asyncrequests.h"

#include <algorithm>
#include <vector>

namespace {
constexpr size_t kDeliveredKeptPerOwner = 64;
// What one login may hold: requests whose results were not fetched yet (running or finished),
// bytes of kept results, and how long a finished result waits for its fetch.
constexpr size_t kUnfetchedPerLogin = 256;
constexpr size_t kBytesPerLogin = size_t(64) << 20;
constexpr auto kUnfetchedLifetime = std::chrono::minutes(10);

void removeId(std::deque<uint64_t>& ids, uint64_t id)
{
    const auto found = std::find(ids.begin(), ids.end(), id);
    if (found != ids.end())
        ids.erase(found);
}
} // namespace

// Trimming with room for one more may free a slot: at 256 unfetched, 256 + 1 is over the limit, so
// the oldest finished one goes and the new request makes 256 again. Ids start at 1, which leaves 0
// free to mean refusal.
uint64_t AsyncRequests::create(uint64_t owner, const std::string& login)
{
    std::lock_guard<std::mutex> lock(mMutex);
    trim(login, 0, 1);
    LoginUse& use = mLogins[login];
    // Every one still running: the login waits for some to finish before it starts more.
    if (use.unfetched >= kUnfetchedPerLogin)
        return 0;
    const uint64_t id = mNextId++;
    Entry& entry = mEntries[id];
    entry.owner = owner;
    entry.login = login;
    use.ids.push_back(id);
    ++use.unfetched;
    return id;
}

void AsyncRequests::complete(uint64_t id, bool success, std::string response)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const auto found = mEntries.find(id);
        if (found == mEntries.end())
            return;
        Entry& entry = found->second;
        entry.done = true;
        entry.success = success;
        entry.finished = Clock::now();
        entry.response = std::move(response);
        mLogins[entry.login].bytes += entry.response.size();
        // Passing id as the one to keep lets a response above 64 MiB survive its own completion; a
        // later trim may drop it.
        trim(entry.login, id, 0);
    }
    mChanged.notify_all();
}

// Needs mMutex held. It walks a copy of the ids because erase() changes use.ids, and it works out
// the limits anew for each id, so dropping stops once the login is back within them. Fetched
// results no longer count as unfetched, so only the byte limit removes them here. Expiry is
// independent of both limits.
void AsyncRequests::trim(const std::string& login, uint64_t keep, size_t room)
{
    const auto found = mLogins.find(login);
    if (found == mLogins.end())
        return;
    LoginUse& use = found->second;
    const Clock::time_point now = Clock::now();
    std::deque<uint64_t> candidates = use.ids;
    for (uint64_t id : candidates) {
        const bool overCount = use.unfetched + room > kUnfetchedPerLogin;
        const bool overBytes = use.bytes > kBytesPerLogin;
        const Entry& entry = mEntries[id];
        if (!entry.done || id == keep)
            continue;
        const bool expired = !entry.delivered && now - entry.finished > kUnfetchedLifetime;
        if (expired || overBytes || (overCount && !entry.delivered))
            erase(id);
    }
    if (use.ids.empty())
        mLogins.erase(found);
}

// Leaves an emptied LoginUse in mLogins, since trim() still holds a reference to it; the callers
// remove it. A request still running has an empty response and takes off 0 bytes.
void AsyncRequests::erase(uint64_t id)
{
    const auto found = mEntries.find(id);
    if (found == mEntries.end())
        return;
    const Entry& entry = found->second;
    const auto login = mLogins.find(entry.login);
    if (login != mLogins.end()) {
        removeId(login->second.ids, id);
        login->second.bytes -= entry.response.size();
        if (!entry.delivered)
            --login->second.unfetched;
    }
    if (entry.delivered) {
        const auto delivered = mDelivered.find(entry.owner);
        if (delivered != mDelivered.end())
            removeId(delivered->second, id);
    }
    mEntries.erase(found);
}

AsyncRequests::Status AsyncRequests::status(uint64_t id, uint64_t owner) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mEntries.find(id);
    if (found == mEntries.end() || found->second.owner != owner)
        return Status::Unknown;
    if (!found->second.done)
        return Status::Pending;
    return found->second.success ? Status::Complete : Status::Failed;
}

std::optional<std::string> AsyncRequests::waitForResult(uint64_t id, uint64_t owner)
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        const auto found = mEntries.find(id);
        if (mShuttingDown || found == mEntries.end() || found->second.owner != owner)
            return std::nullopt;
        if (found->second.done) {
            // Copied rather than moved, so the same owner can fetch the result again while the
            // entry is kept.
            std::string response = found->second.response;
            rememberDelivered(id, owner);
            return response;
        }
        mChanged.wait(lock);
    }
}

void AsyncRequests::rememberDelivered(uint64_t id, uint64_t owner)
{
    Entry& entry = mEntries[id];
    if (entry.delivered)
        return;
    entry.delivered = true;
    const auto login = mLogins.find(entry.login);
    if (login != mLogins.end())
        --login->second.unfetched;
    std::deque<uint64_t>& delivered = mDelivered[owner];
    delivered.push_back(id);
    // The 65th fetched result pushes out the first; the new id is at the back and stays.
    if (delivered.size() > kDeliveredKeptPerOwner)
        erase(delivered.front());
}

void AsyncRequests::dropOwner(uint64_t owner)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Ids are collected first because erase() would invalidate the iterator of a loop over
        // mEntries.
        std::vector<uint64_t> owned;
        for (const auto& [id, entry] : mEntries) {
            if (entry.owner == owner)
                owned.push_back(id);
        }
        for (uint64_t id : owned) {
            const std::string login = mEntries[id].login;
            erase(id);
            const auto use = mLogins.find(login);
            if (use != mLogins.end() && use->second.ids.empty())
                mLogins.erase(use);
        }
        mDelivered.erase(owner);
    }
    mChanged.notify_all();
}

void AsyncRequests::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Set under the mutex, so a waiter cannot miss it between its check and its wait.
        mShuttingDown = true;
    }
    mChanged.notify_all();
}

size_t AsyncRequests::size() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mEntries.size();
}
