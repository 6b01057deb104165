/*
 * Holds the parts of one outgoing transfer that several threads touch, and turns it into the JSON
 * that describes it. The running job changes mState through update(), while commands read it
 * through state() or isFinal(), so mMutex covers both sides. The connection has a lock of its own,
 * so interrupt() can break a blocked job without waiting for the state lock. write() combines the
 * fixed settings, one copy of the state and the live counters.
 */
#include "server/transfer/sendtransfer.h"

#include "server/transfer/datachannel.h"

#include "apiclient/ApiRequest.h"
#include "arch/JsonWriter.h"

namespace {

void writeTime(JsonWriter& writer, const char* key, uint64_t time)
{
    writer.Key(key);
    if (time == kUnsetTime)
        writer.Null();
    else
        writer.Uint64(time);
}

} // namespace

bool isFinalStatus(const std::string& status)
{
    return status == "complete" || status == "error";
}

TransferState SendTransfer::state() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mState;
}

void SendTransfer::attachChannel(DataChannel* channel)
{
    // The pointer is borrowed. The lock lets interrupt() finish with a channel before another one,
    // or null, takes its place, so a channel must be detached before it is destroyed.
    std::lock_guard<std::mutex> lock(mChannelMutex);
    mChannel = channel;
}

void SendTransfer::interrupt()
{
    std::lock_guard<std::mutex> lock(mChannelMutex);
    if (mChannel)
        mChannel->shutdown();
}

bool SendTransfer::isFinal() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return isFinalStatus(mState.status);
}

void SendTransfer::write(JsonWriter& writer, uint64_t snapshotTime, bool withFileFlags, bool extraFileFlag) const
{
    // One copy serves the whole object, so status, times and rates belong to the same moment. The
    // byte counters are atomics read on their own and may be slightly newer.
    const TransferState s = state();
    const bool active = s.status == "sending";
    writer.StartObject();
    writer.Key("transferId");
    writer.String(transferId);
    writer.Key("owner");
    writer.String(owner);
    writer.Key("transferOwner");
    writer.String(owner);
    writer.Key("ownerToken");
    writer.String(ownerToken);
    writer.Key("destinationId");
    writer.String(destination.destinationId);
    writer.Key("manifestId");
    writer.String(manifest ? manifest->manifestId : std::string());
    writer.Key("status");
    writer.String(s.status);
    writer.Key("errorMessage");
    writer.String(s.errorMessage);
    writer.Key("bytesAcked");
    writer.Uint64(bytesAcked);
    writer.Key("bytesSent");
    writer.Uint64(bytesSent);
    writer.Key("destinationPath");
    writer.String(settings.destinationPath);
    writeTime(writer, "requestTime", requestTime);
    writeTime(writer, "startTime", s.startTime);
    writeTime(writer, "endTime", s.endTime);
    writer.Key("snapshotTime");
    writer.Uint64(snapshotTime);
    writer.Key("totalBytes");
    writer.Uint64(totalBytes());
    writer.Key("totalFiles");
    writer.Uint64(manifest ? manifest->entries.size() : 0);
    writer.Key("urgency");
    writer.String(s.urgency);
    writer.Key("sendRateMax");
    writer.Double(s.sendRateMax);
    writer.Key("queuePosition");
    writer.Int(s.queuePosition);
    writer.Key("limitedBy");
    writer.String(s.limitedBy);
    writer.Key("limitedByReason");
    writer.String("");
    writer.Key("integrity");
    writer.String(s.status == "complete" ? "verified" : "");
    writer.Key("suspendedUnreachable");
    writer.Bool(false);
    writer.Key("transport");
    writer.String("tcp");
    writer.Key("requestedTransport");
    writer.String(destination.transport);
    writer.Key("connectionPath");
    writer.String(destination.reverse ? "reverse" : "direct");
    writer.Key("transferSendRate");
    // The last measured rates stay in the state after a suspension or the end, so they are shown
    // as zero unless the transfer is sending.
    writer.Double(active ? s.sendRateKbps : 0.0);
    writer.Key("transferThroughputRate");
    writer.Double(active ? s.throughputKbps : 0.0);
    writer.Key("transferFlags");
    writer.Uint(settings.flags);
    zx::velmorant::writeStringMap(writer, "userData", settings.userData);
    if (withFileFlags) {
        writer.Key("transferFileFlags");
        writer.StartArray();
        // The test knob's list marks every file skipped (0x08) and has one entry too many.
        const uint32_t added = extraFileFlag ? 0x08 : 0;
        // With flags {0, 0x10} and the knob on, the list becomes 0x08, 0x18 and a third entry
        // 0x08; with it off, the flags go out unchanged.
        for (uint32_t flags : s.fileFlags)
            writer.Uint(flags | added);
        if (extraFileFlag)
            writer.Uint(added);
        writer.EndArray();
    }
    writer.EndObject();
}
