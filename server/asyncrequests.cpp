#include "server/asyncrequests.h"

namespace {
constexpr size_t kDeliveredKeptPerOwner = 64;
}

uint64_t AsyncRequests::create(uint64_t owner)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const uint64_t id = mNextId++;
    mEntries[id].owner = owner;
    return id;
}

void AsyncRequests::complete(uint64_t id, bool success, std::string response)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const auto found = mEntries.find(id);
        if (found == mEntries.end())
            return;
        found->second.done = true;
        found->second.success = success;
        found->second.response = std::move(response);
    }
    mChanged.notify_all();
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
            std::string response = found->second.response;
            rememberDelivered(id, owner);
            return response;
        }
        mChanged.wait(lock);
    }
}

void AsyncRequests::rememberDelivered(uint64_t id, uint64_t owner)
{
    std::deque<uint64_t>& delivered = mDelivered[owner];
    for (uint64_t known : delivered) {
        if (known == id)
            return;
    }
    delivered.push_back(id);
    if (delivered.size() > kDeliveredKeptPerOwner) {
        mEntries.erase(delivered.front());
        delivered.pop_front();
    }
}

void AsyncRequests::dropOwner(uint64_t owner)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto it = mEntries.begin(); it != mEntries.end();) {
            if (it->second.owner == owner)
                it = mEntries.erase(it);
            else
                ++it;
        }
        mDelivered.erase(owner);
    }
    mChanged.notify_all();
}

void AsyncRequests::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mShuttingDown = true;
    }
    mChanged.notify_all();
}

size_t AsyncRequests::size() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mEntries.size();
}
