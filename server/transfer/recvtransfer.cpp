/*
 * Holds the state of one incoming transfer and reports it as JSON, and checks the user data a
 * sender attaches to it. The info part is const and read without a lock, bytesWritten is atomic,
 * and mMutex guards the status and the file log, which has no lock of its own. Writers go through
 * update and updateFiles, while state, keptBytes and write take the same mutex to read.
 */
#include "server/transfer/recvtransfer.h"

#include "server/utf8text.h"

#include "apiclient/ApiRequest.h"
#include "arch/JsonWriter.h"

namespace {

void writeTime(JsonWriter& writer, const char* key, uint64_t time)
{
    writer.Key(key);
    // UINT64_MAX is the default of both times and means not set yet, which is reported as null.
    if (time == UINT64_MAX)
        writer.Null();
    else
        writer.Uint64(time);
}

} // namespace

std::string userDataProblem(const std::map<std::string, std::string>& userData)
{
    // Checking the count first bounds the loop below to kMaxUserDataEntries rounds.
    if (userData.size() > kMaxUserDataEntries)
        return "\"userData\" has more than " + std::to_string(kMaxUserDataEntries) + " members.";
    size_t bytes = 0;
    for (const auto& [key, value] : userData) {
        bytes += key.size() + value.size();
        if (!isUtf8(key) || !isUtf8(value))
            return "\"userData\" holds text that is not UTF-8.";
    }
    // The limit itself still fits: 65536 bytes pass, 65537 do not.
    if (bytes > kMaxUserDataBytes)
        return "\"userData\" is larger than " + std::to_string(kMaxUserDataBytes / 1024) + " KB.";
    return std::string();
}

RecvTransferState RecvTransfer::state() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mState;
}

size_t RecvTransfer::keptBytes() const
{
    size_t bytes = sizeof(RecvTransfer) + info.transferId.size() + info.sourceAddr.size() + info.linkToken.size()
        + info.user.size() + info.userId.size() + info.senderUser.size() + info.destPath.size();
    for (const auto& [key, value] : info.userData)
        bytes += key.size() + value.size() + 64;
    // Only mState and mFiles need the lock; the sums above read the const info.
    std::lock_guard<std::mutex> lock(mMutex);
    return bytes + mState.lastErrorMsg.size() + mFiles.keptBytes();
}

void RecvTransfer::write(JsonWriter& writer, bool withInfo) const
{
    // Written under the lock rather than copied: the file lists are the bulk of a record.
    std::lock_guard<std::mutex> lock(mMutex);
    const RecvTransferState& s = mState;
    // Transfers may add to the counter meanwhile, as the mutex does not cover it. One read makes
    // "progress" and "bytesWritten" agree within an answer.
    const uint64_t written = bytesWritten;
    writer.StartObject();
    writer.Key("status");
    writer.String(s.status);
    writer.Key("progress");
    // 50 of 200 bytes give 0.25. A transfer of size 0 reports 0 until its status is "complete",
    // which also avoids dividing by zero.
    writer.Double(s.status == "complete" ? 1.0 : info.size ? double(written) / double(info.size) : 0.0);
    writer.Key("rate");
    // The last measured rate may remain in the state after the end, so it counts only while
    // receiving.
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
        // Relies on the lock taken at the top of this method.
        mFiles.write(writer);
        zx::velmorant::writeStringMap(writer, "userData", info.userData);
        writer.EndObject();
    }
    writer.EndObject();
}
