/*
 * Serializes events to JSON and appends them to a mutex-guarded deque whose timestamps strictly
 * increase and which sheds its oldest entry once it is over its limit.
 */
#include "server/transfer/eventlog.h"

#include "arch/JsonWriter.h"
#include "arch/Time.h"

namespace {

// An exact overload for each alternative of the variant keeps a bool from being written as a
// number.
struct ValueWriter {
    JsonWriter& writer;
    void operator()(uint64_t value) const { writer.Uint64(value); }
    void operator()(double value) const { writer.Double(value); }
    void operator()(const std::string& value) const { writer.String(value); }
    void operator()(bool value) const { writer.Bool(value); }
};

} // namespace

void TransferEvent::write(JsonWriter& writer) const
{
    writer.StartObject();
    writer.Key("_event");
    writer.String(name);
    writer.Key("_timestamp");
    writer.Uint64(timestamp);
    writer.Key("transferId");
    writer.String(transferId);
    for (const auto& [key, value] : details) {
        writer.Key(key);
        std::visit(ValueWriter {writer}, value);
    }
    writer.EndObject();
}

void EventLog::append(TransferEvent event)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (event.timestamp == 0)
        event.timestamp = static_cast<uint64_t>(wallClockMicroseconds());
    // A stamp that is not later than the last one, from a clock set back or from the caller, moves
    // just past it: after 500, an event stamped 480 is stored as 501.
    if (event.timestamp <= mLastTimestamp)
        event.timestamp = mLastTimestamp + 1;
    mLastTimestamp = event.timestamp;
    mEvents.push_back(std::move(event));
    if (mEvents.size() > kMaxEvents)
        mEvents.pop_front();
}
