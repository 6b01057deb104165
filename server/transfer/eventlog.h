#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

class JsonWriter;

// One event of the server's event log: its kind ("_event"), time ("_timestamp", microseconds)
// and detail keys, written as one JSON object.
struct TransferEvent {
    using Value = std::variant<uint64_t, double, std::string, bool>;

    std::string name;
    uint64_t timestamp = 0;
    std::string transferId;
    std::string owner; // who may see it
    // The link its transfer was started through; empty for an account's transfer.
    std::string linkToken;
    std::vector<std::pair<std::string, Value>> details;

    void add(std::string key, Value value) { details.emplace_back(std::move(key), std::move(value)); }
    void write(JsonWriter& writer) const;
};

// The events of all transfers, oldest first, bounded in number; old events drop out.
class EventLog {
public:
    static constexpr size_t kMaxEvents = 200000;

    // Stamps the event with the current time when it has none; later events never get an
    // earlier stamp, so a window (after, before] read once is never missed by a later read.
    void append(TransferEvent event);

    // The events with after < timestamp <= before that `visible` lets through.
    template <typename Filter>
    std::vector<TransferEvent> window(uint64_t after, uint64_t before, Filter visible) const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::vector<TransferEvent> found;
        for (const TransferEvent& event : mEvents) {
            if (event.timestamp > after && event.timestamp <= before && visible(event))
                found.push_back(event);
        }
        return found;
    }

private:
    mutable std::mutex mMutex;
    std::deque<TransferEvent> mEvents;
    uint64_t mLastTimestamp = 0;
};
