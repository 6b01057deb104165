#include "server/transfer/recvtransfer.h"

#include "apiclient/ApiRequest.h"
#include "arch/JsonWriter.h"

namespace {

void writeTime(JsonWriter& writer, const char* key, uint64_t time)
{
    writer.Key(key);
    if (time == UINT64_MAX)
        writer.Null();
    else
        writer.Uint64(time);
}

template <typename T, typename Write>
void writeArray(JsonWriter& writer, const char* key, const std::vector<T>& values, Write write)
{
    writer.Key(key);
    writer.StartArray();
    for (const T& value : values)
        write(value);
    writer.EndArray();
}

} // namespace

RecvTransferState RecvTransfer::state() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mState;
}

void RecvTransfer::write(JsonWriter& writer, bool withInfo) const
{
    const RecvTransferState s = state();
    const uint64_t written = bytesWritten;
    writer.StartObject();
    writer.Key("status");
    writer.String(s.status);
    writer.Key("progress");
    writer.Double(s.status == "complete" ? 1.0 : info.size ? double(written) / double(info.size) : 0.0);
    writer.Key("rate");
    writer.Double(s.status == "receiving" ? s.rateKbps : 0.0);
    writer.Key("lastErrorMsg");
    writer.String(s.lastErrorMsg);
    if (withInfo) {
        writer.Key("info");
        writer.StartObject();
        writer.Key("transferId");
        writer.String(info.transferId);
        writer.Key("sourceAddr");
        writer.String(info.sourceAddr);
        writer.Key("sourcePort");
        writer.Uint(info.sourcePort);
        writer.Key("sessionId");
        writer.Uint(info.sessionId);
        writer.Key("tokenUser");
        writer.Bool(info.tokenUser);
        writer.Key("user");
        writer.String(info.user);
        writer.Key("userId");
        writer.String(info.userId);
        // The receiving login's token is a secret of its owner; it is never reported.
        writer.Key("token");
        writer.String("");
        writer.Key("senderUser");
        writer.String(info.senderUser);
        writer.Key("senderToken");
        writer.String("");
        writeTime(writer, "startTime", s.startTime);
        writeTime(writer, "endTime", s.endTime);
        writer.Key("destPath");
        writer.String(info.destPath);
        writer.Key("subtransferCount");
        writer.Uint(1);
        writer.Key("size");
        writer.Uint64(info.size);
        writer.Key("bytesWritten");
        writer.Uint64(written);
        writeArray(writer, "filePaths", s.filePaths, [&](const std::string& v) { writer.String(v); });
        writeArray(writer, "fileSizes", s.fileSizes, [&](uint64_t v) { writer.Uint64(v); });
        writeArray(writer, "fileErrors", s.fileErrors, [&](uint32_t v) { writer.Uint(v); });
        writer.Key("fileOverallIndexes");
        writer.StartArray();
        for (size_t i = 0; i < s.filePaths.size(); ++i)
            writer.Uint64(i);
        writer.EndArray();
        zx::velmorant::writeStringMap(writer, "userData", info.userData);
        writer.EndObject();
    }
    writer.EndObject();
}
