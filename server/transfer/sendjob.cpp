#include "server/transfer/sendjob.h"

#include "server/transfer/datachannel.h"
#include "server/transfer/keyproof.h"
#include "server/transfer/reversereceivers.h"
#include "server/transfer/sendtransfer.h"

#include "apiclient/ApiRequest.h"
#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"
#include "arch/Logger.h"
#include "arch/Secret.h"
#include "arch/Time.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kChunk = 1u << 20;
constexpr uint32_t kMinCappedChunk = 64u << 10;
// Bytes the sender may have sent beyond what the receiver confirmed, at most. No more than the
// sender's own socket buffer holds (see SendJob::fitWindowToBuffer), so that a receiver that
// stops reading leaves the sender waiting for its messages, not stuck in a write.
constexpr uint64_t kWindow = 12u << 20;
constexpr uint32_t kMinChunk = 4u << 10;
constexpr int kDefaultTimeoutMs = 60000;
// Whatever kept the receiver from answering its first message, the transfer tells only this: a
// transfer must not tell a closed port from an open one. The log keeps the detail.
const char kUnreachable[] = "The destination could not be reached, or it did not answer as a receiver.";
// Files sent whose outcome the receiver has not confirmed yet, at most; a confirmation is asked
// for whenever a quarter of that has been sent since the last request, so the window never drains.
constexpr size_t kFilesInFlight = 1024;
constexpr size_t kFilesPerConfirmation = kFilesInFlight / 4;
// A file this large waits for the receiver's go-ahead before its data: one round trip is nothing
// beside its bytes, and a file the receiver cannot write is then not sent for nothing.
constexpr uint64_t kAskFirstSize = 8u << 20;

using Clock = std::chrono::steady_clock;

uint64_t nowMicros()
{
    return static_cast<uint64_t>(wallClockMicroseconds());
}

uint64_t elapsedMicros(Clock::time_point since)
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - since).count());
}

// The bytes of generated test files: the same pseudo-random pattern at the same offsets.
const std::vector<char>& generatedPattern()
{
    static const std::vector<char> pattern = [] {
        std::vector<char> bytes(kChunk);
        uint64_t state = 0x9E3779B97F4A7C15ull;
        for (char& byte : bytes) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            byte = static_cast<char>(state);
        }
        return bytes;
    }();
    return pattern;
}

void fillGenerated(char* target, uint64_t offset, uint32_t length)
{
    const std::vector<char>& pattern = generatedPattern();
    while (length > 0) {
        const size_t at = offset % pattern.size();
        const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(length, pattern.size() - at));
        std::memcpy(target, pattern.data() + at, piece);
        target += piece;
        offset += piece;
        length -= piece;
    }
}

class SendJob {
public:
    SendJob(SendTransfer& transfer, const SendJobContext& context)
        : mTransfer(transfer), mContext(context), mBuffer(kChunk + 4)
    {
    }

    void run();

private:
    // A file sent whose outcome the receiver has not confirmed yet.
    struct InFlight {
        size_t index = 0;
        uint64_t size = 0; // as the manifest counts it
        uint64_t wire = 0; // chunk bytes sent
    };

    bool openChannel(int timeoutMs);
    bool connectAndLogIn();
    bool sendEntry(size_t index);
    bool sendHeader(const ManifestEntry& entry, uint64_t size, uint64_t mtime, bool ask);
    bool waitForReady(size_t index, bool* sendData);
    bool streamFile(int fd, uint64_t size, bool generated, std::string* sourceError);
    bool endFile(size_t index, const std::string& sourceError);
    bool fileSent(size_t index, uint64_t wire);
    bool waitForAcks(uint64_t allowedBacklog);
    bool readReply(JsonReader& reader, bool returnOnAck = false);
    bool confirmFiles(const qv::JsonNode& message);
    void noteAcked(uint64_t wireBytes);
    void sendAbort();
    bool fileFailed(size_t index, uint32_t flag, const std::string& message);
    void throttle(uint32_t length);
    uint32_t chunkSize() const;
    void fitWindowToBuffer();
    void fail(const std::string& message);
    // The connection failed or ended: before the receiver's first answer, the one text above.
    void lost(const std::string& detail);
    void finish();

    SendTransfer& mTransfer;
    const SendJobContext& mContext;
    std::shared_ptr<DataChannel> mChannel;
    bool mAnswered = false; // the receiver has answered the hello
    std::vector<char> mBuffer;
    std::vector<uint32_t> mFileFlags;
    std::string mError;
    uint64_t mWindow = kWindow;
    uint32_t mChunkLimit = kChunk;
    uint64_t mFileBase = 0; // manifest bytes of the files sent before the current one
    bool mInFile = false;   // file chunks are flowing: the receiver reads chunk headers
    std::deque<InFlight> mInFlight;
    size_t mUnconfirmedSinceAsk = 0;
    uint64_t mWireSent = 0;      // chunk bytes sent
    uint64_t mWireAcked = 0;     // chunk bytes the receiver has taken
    uint64_t mConfirmedSize = 0; // manifest bytes of the files the receiver confirmed
    uint64_t mConfirmedWire = 0; // chunk bytes of those files
};

void SendJob::fail(const std::string& message)
{
    if (mError.empty())
        mError = message;
}

void SendJob::lost(const std::string& detail)
{
    if (mTransfer.control.cancelled()) {
        fail(mTransfer.control.cancelReason());
    } else if (mAnswered) {
        fail("Lost the connection to the destination: " + detail);
    } else {
        if (mError.empty())
            LOG_INFO("Transfer %s: no answer from the destination: %s", mTransfer.transferId.c_str(), detail.c_str());
        fail(kUnreachable);
    }
}

bool SendJob::readReply(JsonReader& reader, bool returnOnAck)
{
    for (;;) {
        std::string error;
        if (!mChannel->receiveMessage(reader, &error)) {
            lost(error);
            return false;
        }
        std::string type;
        reader.root()->get("type", type);
        if (type == "refused" || type == "abort") {
            std::string message;
            reader.root()->get("message", message);
            fail(message.empty() ? "The destination refused the transfer." : message);
            return false;
        }
        uint64_t written = 0;
        if (type == "ack" && reader.root()->get("bytes", written)) {
            noteAcked(written);
            mTransfer.update([](TransferState& s) {
                if (s.status == "held")
                    s.status = "sending";
            });
            if (returnOnAck)
                return true;
            continue;
        }
        if (type == "filesDone") {
            if (!confirmFiles(*reader.root()))
                return false;
            if (returnOnAck)
                return true;
            continue;
        }
        if (type == "held") {
            // The receiver was suspended there; its reminders keep the connection alive.
            mTransfer.update([](TransferState& s) {
                if (s.status == "sending")
                    s.status = "held";
            });
            continue;
        }
        return true;
    }
}

void SendJob::noteAcked(uint64_t wireBytes)
{
    mWireAcked = std::max(mWireAcked, wireBytes);
    const uint64_t acked = mConfirmedSize + (mWireAcked > mConfirmedWire ? mWireAcked - mConfirmedWire : 0);
    if (acked > mTransfer.bytesAcked)
        mTransfer.bytesAcked = acked;
}

// The receiver's outcome of the oldest files in flight, in the order they were sent: "count"
// files, of which those listed in "results" ("at" their place in the batch) were skipped or failed.
bool SendJob::confirmFiles(const qv::JsonNode& message)
{
    uint64_t count = 0;
    message.get("count", count);
    if (count > mInFlight.size()) {
        fail("The destination confirmed files that were never sent.");
        return false;
    }
    std::vector<std::pair<uint64_t, const qv::JsonNode*>> results;
    if (const qv::JsonNode* list = message.childByKey("results"); list && list->kind() == qv::JsonNode::Sequence) {
        for (uint64_t i = 0; i < list->size(); ++i) {
            uint64_t at = 0;
            if (list->childAt(i).get("at", at) && at < count)
                results.emplace_back(at, &list->childAt(i));
        }
    }
    uint64_t written = 0;
    message.get("bytes", written);
    for (uint64_t i = 0; i < count; ++i) {
        const InFlight file = mInFlight.front();
        mInFlight.pop_front();
        mConfirmedSize += file.size;
        mConfirmedWire += file.wire;
        for (const auto& [at, result] : results) {
            if (at != i)
                continue;
            bool skipped = false;
            std::string error;
            result->get("skip", skipped);
            result->get("error", error);
            if (skipped)
                mFileFlags[file.index] |= kFileSkipped;
            if (!error.empty() && !fileFailed(file.index, kFileWriteError, error)) {
                // A write failure that ends the transfer: its record tells what is on the disk,
                // counted as the manifest counts (skipped files are there too, though the
                // receiver wrote none of their bytes): the files before this one and what
                // reached the disk of it.
                const uint64_t wireBefore = mConfirmedWire - file.wire;
                const uint64_t partial = written > wireBefore ? std::min(written - wireBefore, file.size) : 0;
                mTransfer.bytesAcked = mConfirmedSize - file.size + partial;
                return false;
            }
        }
    }
    noteAcked(written);
    return true;
}

bool SendJob::openChannel(int timeoutMs)
{
    const Destination& destination = mTransfer.destination;
    std::string error;
    if (destination.reverse) {
        // The receiver dials in; the connection that names our request is ours.
        mChannel = mContext.reverseReceivers->dial(destination.publicKey, mTransfer.owner, mContext.dataPort,
                                                   std::chrono::milliseconds(timeoutMs), mTransfer.control, &error);
        if (!mChannel) {
            fail(error);
            return false;
        }
        mChannel->setTimeouts(timeoutMs);
        mTransfer.attachChannel(mChannel.get());
        return true;
    }
    mChannel = std::make_shared<DataChannel>();
    if (mContext.socketBuffer > 0)
        mChannel->setRequestedBuffer(mContext.socketBuffer);
    mTransfer.attachChannel(mChannel.get());
    if (!mChannel->connect(*mContext.resolver, destination.address, destination.port, timeoutMs, &error,
                           destination.authenticate ? destination.publicKey : std::string())) {
        lost(error);
        return false;
    }
    return true;
}

bool SendJob::connectAndLogIn()
{
    const Destination& destination = mTransfer.destination;
    const int timeoutMs = mTransfer.settings.timeoutSeconds > 0
        ? static_cast<int>(std::min(mTransfer.settings.timeoutSeconds * 1000.0, 86400000.0))
        : kDefaultTimeoutMs;
    if (!openChannel(timeoutMs))
        return false;
    // The receiver proves its key, on this very connection, before any credential is sent.
    const std::string challenge = makeNonce();
    JsonWriter hello;
    hello.StartObject();
    hello.Key("type");
    hello.String("hello");
    hello.Key("challenge");
    hello.String(challenge);
    hello.EndObject();
    JsonReader reader;
    if (!mChannel->sendMessage(hello.getString())) {
        lost("sending the hello failed");
        return false;
    }
    if (!readReply(reader))
        return false;
    mAnswered = true;
    std::string publicKey;
    std::string nonce;
    std::string signature;
    std::string serverId;
    reader.root()->get("publicKey", publicKey);
    reader.root()->get("nonce", nonce);
    reader.root()->get("signature", signature);
    reader.root()->get("serverId", serverId);
    if (destination.authenticate) {
        const bool sameKey = publicKey.size() == destination.publicKey.size()
            && CRYPTO_memcmp(publicKey.data(), destination.publicKey.data(), publicKey.size()) == 0;
        std::string binding;
        if (!sameKey || !mChannel->channelBinding(&binding)
            || !verifyIdentityProof(destination.publicKey, challenge, nonce, binding, signature)) {
            const std::string who = destination.reverse
                ? std::string("The receiver that dialled in")
                : "The destination " + destination.address + ":" + std::to_string(destination.port);
            fail(who + " could not prove that it is the server whose public key the destination names.");
            return false;
        }
    }
    // A receiver that dialled in has proved the key the transfer is for: no stranger any more.
    if (destination.reverse)
        mChannel->markLoggedIn();

    const TransferSettings& settings = mTransfer.settings;
    JsonWriter login;
    login.StartObject();
    login.Key("type");
    login.String("login");
    login.Key("transferId");
    login.String(mTransfer.transferId);
    login.Key("userName");
    login.String(settings.userName);
    login.Key("password");
    login.String(settings.password);
    login.Key("token");
    login.String(settings.token);
    login.Key("senderUser");
    login.String(mTransfer.owner);
    login.Key("senderServerId");
    login.String(mContext.serverId);
    login.Key("destinationPath");
    login.String(settings.destinationPath);
    login.Key("flags");
    login.Uint(settings.flags);
    login.Key("totalBytes");
    login.Uint64(mTransfer.totalBytes());
    zx::velmorant::writeStringMap(login, "userData", settings.userData);
    login.EndObject();
    std::string loginText = login.getString();
    // The password is not needed again; it does not stay in memory for the transfer's life.
    qv::secureWipeString(mTransfer.settings.password);
    JsonReader welcome;
    const bool sent = mChannel->sendMessage(loginText);
    qv::secureWipeString(loginText);
    if (!sent || !readReply(welcome)) {
        fail("The destination ended the connection during login.");
        return false;
    }
    mTransfer.update([&](TransferState& s) { s.receiverServerId = serverId; });
    return true;
}

uint32_t SendJob::chunkSize() const
{
    const double rate = mTransfer.limiter.rate();
    if (rate <= 0)
        return mChunkLimit;
    return std::min(mChunkLimit, static_cast<uint32_t>(std::clamp<double>(rate / 20, kMinCappedChunk, kChunk)));
}

void SendJob::fitWindowToBuffer()
{
    // A window and its next chunk fit into what the kernel granted our send buffer.
    const uint64_t room = std::min<uint64_t>(kWindow + kChunk, mChannel->sendBufferBytes());
    mChunkLimit = static_cast<uint32_t>(std::clamp<uint64_t>(room / 4, kMinChunk, kChunk));
    mWindow = room > mChunkLimit ? room - mChunkLimit : 0;
}

void SendJob::throttle(uint32_t length)
{
    Clock::duration wait = mTransfer.limiter.take(length);
    if (mContext.serverLimiter)
        wait = std::max(wait, mContext.serverLimiter->take(length));
    if (wait <= Clock::duration::zero())
        return;
    const Clock::time_point start = Clock::now();
    mTransfer.control.sleepFor(wait);
    mTransfer.capWaitMicros += elapsedMicros(start);
}

bool SendJob::waitForAcks(uint64_t allowedBacklog)
{
    const Clock::time_point start = Clock::now();
    while (mWireSent - mWireAcked > allowedBacklog) {
        JsonReader reader;
        if (!readReply(reader, true))
            return false;
        if (mTransfer.control.cancelled()) {
            fail(mTransfer.control.cancelReason());
            return false;
        }
    }
    mTransfer.ackWaitMicros += elapsedMicros(start);
    return true;
}

void SendJob::sendAbort()
{
    if (mInFile)
        mChannel->sendMarker(DataChannel::kAbort);
    mInFile = false;
    JsonWriter reason;
    reason.StartObject();
    reason.Key("type");
    reason.String("abort");
    reason.Key("message");
    reason.String(mError);
    reason.EndObject();
    mChannel->sendMessage(reason.getString());
}

bool SendJob::fileFailed(size_t index, uint32_t flag, const std::string& message)
{
    mFileFlags[index] |= flag;
    if (mTransfer.settings.flags & kTransferSkipErrors) {
        LOG_WARNING("Transfer %s skips a file: %s", mTransfer.transferId.c_str(), message.c_str());
        return true;
    }
    fail(message);
    return false;
}

bool SendJob::streamFile(int fd, uint64_t size, bool generated, std::string* sourceError)
{
    char* data = mBuffer.data() + 4;
    uint64_t offset = 0;
    while (offset < size) {
        if (!mTransfer.control.checkpoint()) {
            fail(mTransfer.control.cancelReason());
            return false;
        }
        const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(chunkSize(), size - offset));
        const Clock::time_point readStart = Clock::now();
        if (generated) {
            fillGenerated(data, offset, length);
        } else {
            const ssize_t got = ::pread(fd, data, length, static_cast<off_t>(offset));
            if (got != static_cast<ssize_t>(length)) {
                *sourceError = got < 0 ? std::strerror(errno) : "the file became shorter while it was sent";
                return true;
            }
        }
        mTransfer.readMicros += elapsedMicros(readStart);
        mTransfer.bytesRead += length;
        throttle(length);
        if (mTransfer.control.cancelled()) {
            fail(mTransfer.control.cancelReason());
            return false;
        }
        if (!mChannel->sendChunkInPlace(data, length)) {
            fail("Lost the connection to the destination while sending.");
            return false;
        }
        offset += length;
        mWireSent += length;
        mTransfer.bytesSent = mFileBase + offset;
        if (!waitForAcks(mWindow))
            return false;
    }
    return true;
}

bool SendJob::sendHeader(const ManifestEntry& entry, uint64_t size, uint64_t mtime, bool ask)
{
    JsonWriter header;
    header.StartObject();
    header.Key("type");
    header.String("file");
    header.Key("path");
    header.String(entry.destPath);
    header.Key("size");
    header.Uint64(size);
    header.Key("mtimeus");
    header.Uint64(mtime);
    header.Key("emptyDir");
    header.Bool(entry.emptyDir);
    header.Key("executable");
    header.Bool(entry.executable);
    header.Key("ask");
    header.Bool(ask);
    header.EndObject();
    if (!mChannel->sendMessage(header.getString())) {
        fail("Lost the connection to the destination.");
        return false;
    }
    return true;
}

// The receiver's go-ahead for a file that asked for one; sendData false when it skips the file or
// cannot write it.
bool SendJob::waitForReady(size_t index, bool* sendData)
{
    JsonReader ready;
    if (!readReply(ready)) {
        fail("Lost the connection to the destination.");
        return false;
    }
    std::string type;
    std::string writeError;
    bool skip = false;
    ready.root()->get("type", type);
    ready.root()->get("error", writeError);
    ready.root()->get("skip", skip);
    if (type != "ready") {
        fail("The destination broke the data protocol.");
        return false;
    }
    *sendData = !skip && writeError.empty();
    if (skip)
        mFileFlags[index] |= kFileSkipped;
    return writeError.empty() || fileFailed(index, kFileWriteError, writeError);
}

// A file has gone out whole (or its end marker has): it waits in the window for its outcome.
bool SendJob::fileSent(size_t index, uint64_t wire)
{
    const uint64_t size = mTransfer.manifest->entries[index].size;
    mInFlight.push_back({index, size, wire});
    mFileBase += size;
    mTransfer.bytesSent = mFileBase;
    // Asked for in good time, so that confirmations arrive while the window still has room.
    if (++mUnconfirmedSinceAsk >= kFilesPerConfirmation) {
        mUnconfirmedSinceAsk = 0;
        if (!mChannel->sendMessage("{\"type\":\"confirm\"}")) {
            fail("Lost the connection to the destination while sending.");
            return false;
        }
    }
    while (mInFlight.size() >= kFilesInFlight) {
        JsonReader reader;
        if (!readReply(reader, true))
            return false;
    }
    return true;
}

bool SendJob::endFile(size_t index, const std::string& sourceError)
{
    if (sourceError.empty()) {
        mInFile = false;
        if (!mChannel->sendMarker(DataChannel::kEndOfFile)) {
            fail("Lost the connection to the destination while sending.");
            return false;
        }
        return true;
    }
    const std::string message = "Cannot read \"" + mTransfer.manifest->entries[index].srcPath + "\": " + sourceError;
    if (!fileFailed(index, kFileReadError, message))
        return false;
    mInFile = false;
    if (!mChannel->sendMarker(DataChannel::kSourceFailed)) {
        fail("Lost the connection to the destination while sending.");
        return false;
    }
    JsonWriter reason;
    reason.StartObject();
    reason.Key("message");
    reason.String(message);
    reason.EndObject();
    return mChannel->sendMessage(reason.getString());
}

// Sends one entry's header and, unless the receiver declines it, its data; small files go out
// without waiting for the receiver at all.
bool SendJob::sendEntry(size_t index)
{
    const ManifestEntry& entry = mTransfer.manifest->entries[index];
    const bool readSource = (mTransfer.settings.flags & kTransferReadSource) != 0;
    int fd = -1;
    uint64_t size = entry.size;
    uint64_t mtime = entry.mtimeus;
    if (!entry.emptyDir && readSource) {
        const SandboxResult source = mTransfer.sourceSandbox->resolveForReading(entry.srcPath, true);
        if (!source.ok)
            return fileFailed(index, kFileReadError, source.message);
        // Through the folder the sandbox holds: a link swapped in meanwhile is not followed.
        fd = ::openat(source.path.folderFd(), source.path.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            const int error = fd < 0 ? errno : EISDIR;
            if (fd >= 0)
                ::close(fd);
            return fileFailed(index, kFileReadError, fileErrorMessage(error, entry.srcPath));
        }
        if (static_cast<uint64_t>(info.st_size) != size)
            mFileFlags[index] |= kFileSourceSizeChanged;
        size = static_cast<uint64_t>(info.st_size);
        mtime = static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000u + info.st_mtim.tv_nsec / 1000u;
    }
    struct Closer {
        int fd;
        ~Closer()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closer {fd};

    const bool ask = !entry.emptyDir && (size >= kAskFirstSize || (mTransfer.settings.flags & kTransferOnlyNewer));
    if (!sendHeader(entry, size, mtime, ask))
        return false;
    bool sendData = !entry.emptyDir;
    if (ask && !waitForReady(index, &sendData))
        return false;
    if (!sendData)
        return fileSent(index, 0);

    const uint64_t wireBefore = mWireSent;
    std::string sourceError;
    mInFile = true;
    if (!streamFile(fd, size, !readSource, &sourceError) || !endFile(index, sourceError))
        return false;
    return fileSent(index, mWireSent - wireBefore);
}

void SendJob::finish()
{
    const uint64_t end = nowMicros();
    mTransfer.update([&](TransferState& s) {
        s.fileFlags = mFileFlags;
        if (isFinalStatus(s.status))
            return; // failed by a command already
        s.endTime = end;
        s.queuePosition = 0;
        if (mError.empty()) {
            s.status = "complete";
        } else {
            s.status = "error";
            s.errorMessage = mError;
        }
    });
    if (!mError.empty())
        LOG_INFO("Transfer %s failed: %s", mTransfer.transferId.c_str(), mError.c_str());
}

void SendJob::run()
{
    mFileFlags.assign(mTransfer.manifest->entries.size(), 0);
    const uint64_t start = nowMicros();
    mTransfer.update([&](TransferState& s) {
        s.startTime = start;
        if (s.status != "suspended")
            s.status = "sending";
    });
    
    if (connectAndLogIn()) {
        fitWindowToBuffer();
        bool ok = true;
        for (size_t i = 0; ok && i < mTransfer.manifest->entries.size(); ++i) {
            ok = mTransfer.control.checkpoint() && sendEntry(i);
            if (!ok && mError.empty())
                fail(mTransfer.control.cancelReason());
        }
        if (ok) {
            JsonWriter end;
            end.StartObject();
            end.Key("type");
            end.String("end");
            end.EndObject();
            JsonReader done;
            if (!mChannel->sendMessage(end.getString()) || !readReply(done))
                fail(mError.empty() ? "The destination did not confirm the end of the transfer." : mError);
            else if (!mInFlight.empty())
                fail("The destination did not confirm every file.");
            if (!mError.empty()) {
                sendAbort();
                mChannel->closeAfterPeer(DataChannel::kLingerMs);
            }
        } else {
            // Tell the receiver why, so both sides show the same reason.
            sendAbort();
            mChannel->closeAfterPeer(DataChannel::kLingerMs);
        }
    }
    mTransfer.attachChannel(nullptr);
    if (mChannel)
        mChannel->close();
    finish();
}

} // namespace

void runSendJob(SendTransfer& transfer, const SendJobContext& context)
{
    SendJob(transfer, context).run();
    if (context.finished)
        context.finished();
}
