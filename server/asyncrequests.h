#pragma once

#include <chrono>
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
//
// Requests are also counted against the login that made them (every connection of a user or a
// link together): a login has a bounded number of requests whose results were not fetched yet
// and a bounded number of bytes of kept results; beyond them its oldest finished results are
// dropped, and results nobody fetched expire.
class AsyncRequests {
public:
    enum class Status { Unknown, Pending, Complete, Failed };

    // A new request, or 0 when the login has its limit of requests still running.
    uint64_t create(uint64_t owner, const std::string& login);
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
    using Clock = std::chrono::steady_clock;
    struct Entry {
        uint64_t owner = 0;
        std::string login;
        bool done = false;
        bool success = false;
        bool delivered = false;
        Clock::time_point finished;
        std::string response;
    };
    // What one login holds: its ids, oldest first, and the bytes of their responses.
    struct LoginUse {
        std::deque<uint64_t> ids;
        size_t unfetched = 0;
        size_t bytes = 0;
    };
    void rememberDelivered(uint64_t id, uint64_t owner);
    // Drops finished results of the login, oldest first, while it is over a limit with `room`
    // more requests, and those nobody fetched in time; the id `keep` stays.
    void trim(const std::string& login, uint64_t keep, size_t room);
    void erase(uint64_t id);

    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    std::map<uint64_t, Entry> mEntries;
    std::map<uint64_t, std::deque<uint64_t>> mDelivered; // owner -> fetched ids, oldest first
    std::map<std::string, LoginUse> mLogins;
    uint64_t mNextId = 1;
    bool mShuttingDown = false;
};
