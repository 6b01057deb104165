#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// Results of asynchronous commands, by request id. Each request belongs to the connection that
// started it: only that connection may ask for its status or result, and its requests go when it
// closes. A connection keeps the results it already fetched for a while, so a late status query
// still works, but never more than a few dozen of them.
class AsyncRequests {
public:
    enum class Status { Unknown, Pending, Complete, Failed };

    uint64_t create(uint64_t owner);
    // Stores the finished command's response envelope; ignored when the owner has gone.
    void complete(uint64_t id, bool success, std::string response);

    Status status(uint64_t id, uint64_t owner) const;
    // Blocks until the command has finished; nothing when the id is unknown to this owner or the
    // server is stopping.
    std::optional<std::string> waitForResult(uint64_t id, uint64_t owner);

    void dropOwner(uint64_t owner);
    // Wakes every waiter; later waits return at once.
    void shutdown();

    size_t size() const;

private:
    struct Entry {
        uint64_t owner = 0;
        bool done = false;
        bool success = false;
        std::string response;
    };
    void rememberDelivered(uint64_t id, uint64_t owner);

    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    std::map<uint64_t, Entry> mEntries;
    std::map<uint64_t, std::deque<uint64_t>> mDelivered; // owner -> fetched ids, oldest first
    uint64_t mNextId = 1;
    bool mShuttingDown = false;
};
