#include "server/transfer/receivesession.h"

#include "server/transfer/asyncfilewriter.h"
#include "server/transfer/datachannel.h"
#include "server/transfer/keyproof.h"
#include "server/transfer/partialfiles.h"
#include "server/transfer/ratelimiter.h"
#include "server/transfer/recvtransfer.h"
#include "server/transfer/sendtransfer.h"

#include "server/cutforlog.h"
#include "server/serverstate.h"
#include "server/useraccess.h"
#include "server/utf8text.h"

#include "apiclient/RemotePath.h"
#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"
#include "arch/Logger.h"
#include "arch/Secret.h"
#include "arch/Time.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The receiver confirms what it wrote every so many bytes, and at least this often while data
// flows, so that progress moves smoothly at low rates too.
constexpr uint64_t kAckInterval = 4u << 20;
constexpr auto kAckPeriod = std::chrono::milliseconds(250);
constexpr auto kHeldReminder = std::chrono::seconds(2);
// Files whose outcome the receiver reports in one message, at most; a batch also goes out when the
// sender asks, when a file fails, and at least every kAckPeriod.
constexpr uint64_t kFilesPerConfirmation = 256;
// Files up to this size are written by the receiving thread itself: handing them to the writer
// thread would cost more than the write.
constexpr uint64_t kDirectWriteSize = 1u << 20;
// A sender's own texts that the record keeps or that are passed on (its reasons for giving up).
constexpr size_t kMaxSenderUserBytes = 256;
constexpr size_t kMaxSenderMessageBytes = 1024;

// Why a login's transfer id, destination or userData cannot be kept; empty when they can.
std::string loginProblem(const RecvTransferInfo& info)
{
    if (info.transferId.empty())
        return "No transfer id.";
    const bool plainId = info.transferId.size() <= kMaxTransferIdBytes
        && std::all_of(info.transferId.begin(), info.transferId.end(),
                       [](char c) { return static_cast<unsigned char>(c) > 0x20 && c != 0x7F; });
    if (!plainId || !isUtf8(info.transferId))
        return "The transfer id is not a short printable text.";
    if (info.destPath.size() > kMaxReceivedPathBytes || !isUtf8(info.destPath))
        return "The destination path is too long or not UTF-8.";
    return userDataProblem(info.userData);
}

// Why a file's path cannot be received; empty when it can.
std::string pathProblem(const std::string& wirePath)
{
    if (!isUtf8(wirePath))
        return "The file's name is not UTF-8; it was not written.";
    if (wirePath.size() > kMaxReceivedPathBytes)
        return "The file's path is longer than " + std::to_string(kMaxReceivedPathBytes) + " bytes; it was not written.";
    return std::string();
}

std::string messageText(const char* type, const std::vector<std::pair<const char*, std::string>>& strings = {})
{
    JsonWriter writer;
    writer.StartObject();
    writer.Key("type");
    writer.String(type);
    for (const auto& [key, value] : strings) {
        writer.Key(key);
        writer.String(value);
    }
    writer.EndObject();
    return writer.getString();
}

std::string joinWire(const std::string& folder, const std::string& path)
{
    if (folder.empty())
        return path;
    std::string relative = path;
    while (!relative.empty() && relative.front() == '/')
        relative.erase(0, 1);
    return folder.back() == '/' ? folder + relative : folder + "/" + relative;
}

// Makes every folder of wirePath (the path itself too when includeLast), each one checked by
// the sandbox before it is made.
bool makeFolders(const SandboxResolver& sandbox, const std::string& wirePath, bool includeLast, std::string* error)
{
    std::vector<std::string> names;
    for (const std::string& element : zx::velmorant::RemotePath(wirePath).elements()) {
        if (element != "/" && element != "." && !element.empty())
            names.push_back(element);
    }
    if (!includeLast && !names.empty())
        names.pop_back();
    std::string prefix;
    for (size_t i = 0; i < names.size(); ++i) {
        prefix += "/" + names[i];
        const SandboxResult folder = sandbox.resolveForCreating(prefix);
        if (!folder.ok) {
            if (i == 0)
                continue; // the root itself (or, for an unsandboxed user, a top folder)
            *error = folder.message;
            return false;
        }
        const int parent = folder.path.folderFd();
        const char* name = folder.path.name.c_str();
        if (::mkdirat(parent, name, 0755) != 0 && errno != EEXIST) {
            *error = fileErrorMessage(errno, prefix);
            return false;
        }
        struct stat info {};
        if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) {
            // A link here would lead out of the checked path; only real folders are entered.
            *error = "Not a folder: \"" + prefix + "\"";
            return false;
        }
    }
    return true;
}

// The folder part of a wire path (its elements joined) and its last name; false for a path whose
// last element is no plain name, which the sandbox then judges on its own.
bool splitWire(const std::string& wirePath, std::string* folder, std::string* name)
{
    std::vector<std::string> names;
    for (const std::string& element : zx::velmorant::RemotePath(wirePath).elements()) {
        if (element != "/" && element != "." && !element.empty())
            names.push_back(element);
    }
    if (names.size() < 2 || names.back() == ".." || names.back().find_first_of(std::string("/\\\0", 3))
        != std::string::npos)
        return false;
    *name = names.back();
    names.pop_back();
    folder->clear();
    for (const std::string& element : names)
        *folder += "/" + element;
    return true;
}

std::string parentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// errno of the first failed write of length bytes, 0 when all were written.
int writeWhole(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t wrote = ::write(fd, data, length);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return wrote < 0 ? errno : ENOSPC;
        data += wrote;
        length -= static_cast<size_t>(wrote);
    }
    return 0;
}

class ReceiveSession {
public:
    ReceiveSession(DataChannel& channel, const ReceiveContext& context)
        : mChannel(channel), mContext(context), mPartials(context.server->options().durableStateDir + "/partial"),
          // More often where the kernel granted small buffers: the sender's window follows its own.
          mAckInterval(std::clamp<uint64_t>(channel.receiveBufferBytes() / 4, 1, kAckInterval))
    {
    }
    ~ReceiveSession()
    {
        discardTemporary();
        // Whichever way the connection ended, its record no longer receives (a no-op once ended).
        if (mTransfer)
            end("error", "Lost the connection to the sender.");
        forgetIfConnectionTest();
    }

    void run(const qv::JsonNode* hello);

private:
    bool sendProof(const char* type, const qv::JsonNode& message);
    bool proveIdentity(const qv::JsonNode* given);
    bool logIn();
    bool receiveFile(const qv::JsonNode& header);
    // Reads one file's chunks up to its end marker, writing them to fd (dropping them when fd is
    // -1); sourceFailed when the sender could not read the file.
    // Bytes past the announced size are dropped and fail the file.
    bool consumeChunks(int fd, bool direct, uint64_t size, const std::string& wirePath, std::string* fileError,
                       bool* sourceFailed);
    int openTarget(const std::string& wirePath, const qv::JsonNode& header, bool* skip, std::string* error);
    // The target of wirePath, its folder made and checked once for all the files that go there.
    bool resolveTarget(const std::string& wirePath, SandboxPath* target, std::string* error);
    // One more file has ended; skip or error is its outcome as the sender has not heard it yet.
    bool fileDone(bool skip, const std::string& error);
    // Reports the files ended since the last report ("filesDone").
    bool confirmFiles();
    bool sendAckIfDue(bool force);
    bool waitWhileSuspended();
    void end(const std::string& status, const std::string& message);
    // Puts a complete file in the target's place; false with the reason otherwise.
    bool commitTemporary(const std::string& wirePath, std::string* error);
    void discardTemporary();
    // A connection test's transfer carries generated data that is not written; once it has
    // ended, its record goes too, so the test leaves nothing behind on this server.
    void forgetIfConnectionTest();

    DataChannel& mChannel;
    const ReceiveContext& mContext;
    std::shared_ptr<RecvTransfer> mTransfer;
    std::unique_ptr<SandboxResolver> mSandbox;
    AsyncFileWriter mWriter;
    PartialFiles mPartials;
    // The file being received: its target (folder held open) and the temporary it arrives in.
    SandboxPath mTarget;
    std::string mTemporary;
    // The folder of the last target (by its wire path) and that target, whose held folder serves
    // the next file into the same folder.
    std::string mFolderKey;
    SandboxPath mFolderTarget;
    std::vector<char> mDirectBuffer;
    // Files ended since the last "filesDone" and the outcomes among them the sender must hear.
    struct Outcome {
        uint64_t at = 0;
        bool skip = false;
        std::string error;
    };
    uint64_t mUnconfirmed = 0;
    std::vector<Outcome> mOutcomes;
    std::chrono::steady_clock::time_point mLastConfirm {};
    // A file could not be written and the transfer does not skip errors: nothing more is written,
    // and what still arrives is dropped until the sender gives up.
    std::string mFailure;
    uint64_t mLastAck = 0;
    const uint64_t mAckInterval;
    std::chrono::steady_clock::time_point mLastAckTime {};
    std::vector<std::shared_ptr<LoginSlots::Slot>> mSlots;
};

// The identity proof for the sender's nonce in message, as a message of the given type.
bool ReceiveSession::sendProof(const char* type, const qv::JsonNode& message)
{
    std::string senderNonce;
    std::string binding;
    message.get("challenge", senderNonce);
    const std::string nonce = makeNonce();
    const ServerIdentity& identity = mContext.server->identity();
    const std::string signature = mChannel.channelBinding(&binding)
        ? signIdentityProof(identity.keyPem(), senderNonce, nonce, binding)
        : std::string();
    if (signature.empty())
        return false;
    return mChannel.sendMessage(messageText(type, {{"serverId", mContext.serverId},
                                                   {"publicKey", identity.publicKey()},
                                                   {"nonce", nonce},
                                                   {"signature", signature}}));
}

bool ReceiveSession::proveIdentity(const qv::JsonNode* given)
{
    JsonReader reader;
    std::string error;
    if (!given && !mChannel.receiveMessage(reader, &error))
        return false;
    const qv::JsonNode& hello = given ? *given : *reader.root();
    std::string type;
    if (!hello.get("type", type) || type != "hello")
        return false;
    return sendProof("identity", hello);
}

bool ReceiveSession::logIn()
{
    JsonReader login;
    std::string error;
    std::string type;
    // A ping proves the identity again for a new nonce; a transfer logs in.
    for (;;) {
        if (!mChannel.receiveMessage(login, &error) || !login.root()->get("type", type))
            return false;
        if (type != "ping")
            break;
        if (!sendProof("pong", *login.root()))
            return false;
    }
    if (type != "login")
        return false;
    const qv::JsonNode& node = *login.root();
    RecvTransferInfo info;
    std::string userName;
    std::string password;
    std::string token;
    node.get("transferId", info.transferId);
    node.get("userName", userName);
    node.get("password", password);
    node.get("token", token);
    node.get("senderUser", info.senderUser);
    node.get("destinationPath", info.destPath);
    node.get("flags", info.flags);
    node.get("totalBytes", info.size);
    node.get("userData", info.userData);
    info.senderUser = utf8Cut(info.senderUser, kMaxSenderUserBytes);
    info.sourceAddr = mChannel.peer().hostText();
    info.sourcePort = mChannel.peer().port();

    ServerState& server = *mContext.server;
    Session::State state;
    if (!token.empty()) {
        // Passphrase guessing is slowed down per link, in the same record as on the API port.
        const std::string linkKey = "link:" + token.substr(0, 256);
        LoginThrottle& throttle = server.loginThrottle();
        if (throttle.waitFor(linkKey).count() > 0) {
            qv::secureWipeString(password);
            mChannel.sendMessage(messageText(
                "refused", {{"message", "The destination refused the login: too many failed logins; try again shortly."}}));
            return false;
        }
        const std::optional<TokenRecord> record = server.tokens().find(token);
        const bool opens = record && TokenStore::passwordMatches(*record, password);
        if (record && !opens)
            throttle.failed(linkKey, LoginThrottle::kPerName, LoginThrottle::Kind::Known);
        if (opens)
            throttle.succeeded(linkKey);
        if (opens && !record->expired(static_cast<uint64_t>(wallClockMicroseconds()))
            && (record->permissions & kUploadPermission)) {
            state.user = server.users().find(record->owner);
            state.token = token;
            info.tokenUser = true;
            info.linkToken = token;
        }
    } else {
        std::chrono::milliseconds wait {0};
        state.user = server.authenticate(userName, password, std::string(), &wait);
    }
    qv::secureWipeString(password);
    if (!state.user) {
        if (server.peerWarnings().allow(info.sourceAddr))
            LOG_WARNING("Refused a transfer from %s: the login for \"%s\" failed.", info.sourceAddr.c_str(),
                        token.empty() ? cutForLog(userName).c_str() : "(token)");
        mChannel.sendMessage(messageText(
            "refused", {{"message", "The destination refused the login: wrong user name, password or token."}}));
        return false;
    }
    const UserAccess access = UserAccess::forSession(server, state);
    const std::string problem = access.ok() ? loginProblem(info) : access.message();
    if (!problem.empty()) {
        mChannel.sendMessage(messageText("refused", {{"message", problem}}));
        return false;
    }
    if (mContext.claimDataSlots && !mContext.claimDataSlots(state, &mSlots)) {
        mChannel.sendMessage(messageText(
            "refused", {{"message", "Too many data connections are logged in as this user or link; try again later."}}));
        return false;
    }
    mSandbox = std::make_unique<SandboxResolver>(access.sandbox());
    info.user = state.user->name;
    info.userId = state.user->userId;
    mTransfer = mContext.registerTransfer(info);
    if (!mTransfer) {
        mChannel.sendMessage(messageText("refused", {{"message", "That transfer is already being received."}}));
        return false;
    }
    mTransfer->update([](RecvTransferState& s) { s.startTime = static_cast<uint64_t>(wallClockMicroseconds()); });
    mChannel.markLoggedIn();
    // A sender may stay suspended for as long as it likes; keep-alive notices a vanished one.
    mChannel.setReceiveTimeout(0);
    return mChannel.sendMessage(messageText("welcome"));
}

bool ReceiveSession::sendAckIfDue(bool force)
{
    const uint64_t written = mTransfer->bytesWritten;
    const auto now = std::chrono::steady_clock::now();
    if (!force && written - mLastAck < mAckInterval && now - mLastAckTime < kAckPeriod)
        return true;
    mLastAck = written;
    mLastAckTime = now;
    JsonWriter writer;
    writer.StartObject();
    writer.Key("type");
    writer.String("ack");
    writer.Key("bytes");
    writer.Uint64(written);
    writer.EndObject();
    return mChannel.sendMessage(writer.getString());
}

bool ReceiveSession::waitWhileSuspended()
{
    // The sender hears from us now and then, so that it neither times out nor gives up.
    while (!mTransfer->control.waitForResume(kHeldReminder)) {
        if (!mChannel.sendMessage(messageText("held")))
            return false;
    }
    return !mTransfer->control.cancelled();
}

bool ReceiveSession::resolveTarget(const std::string& wirePath, SandboxPath* target, std::string* error)
{
    std::string folder;
    std::string name;
    const bool plain = splitWire(wirePath, &folder, &name);
    if (plain && !mFolderKey.empty() && folder == mFolderKey) {
        // The folder exists and is held open already.
        *target = mFolderTarget;
        target->name = name;
        target->localPath = parentOf(mFolderTarget.localPath) + "/" + name;
        target->wirePath = parentOf(mFolderTarget.wirePath) + "/" + name;
        const std::string below = parentOf(mFolderTarget.belowRoot);
        target->belowRoot = below.empty() ? name : below + "/" + name;
        return true;
    }
    if (!makeFolders(*mSandbox, wirePath, false, error))
        return false;
    const SandboxResult resolved = mSandbox->resolveForCreating(wirePath);
    if (!resolved.ok) {
        *error = resolved.message;
        return false;
    }
    *target = resolved.path;
    mFolderKey = plain ? folder : std::string();
    mFolderTarget = resolved.path;
    return true;
}

int ReceiveSession::openTarget(const std::string& wirePath, const qv::JsonNode& header, bool* skip, std::string* error)
{
    SandboxPath target;
    if (!resolveTarget(wirePath, &target, error))
        return -1;
    struct stat existing {};
    const bool exists = ::fstatat(target.folderFd(), target.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISLNK(existing.st_mode)) {
        *error = "Will not write through the symbolic link \"" + wirePath + "\"";
        return -1;
    }
    uint64_t mtime = 0;
    header.get("mtimeus", mtime);
    if (exists && (mTransfer->info.flags & kTransferOnlyNewer)) {
        const uint64_t existingMtime = static_cast<uint64_t>(existing.st_mtim.tv_sec) * 1000000u
            + static_cast<uint64_t>(existing.st_mtim.tv_nsec) / 1000u;
        if (existingMtime >= mtime) {
            *skip = true;
            return -1;
        }
    }
    bool executable = false;
    header.get("executable", executable);
    // The file arrives under a hidden name next to its target and replaces it only when whole,
    // so an interrupted transfer neither destroys the old file nor leaves a partial one in its place.
    mTarget = std::move(target);
    mTemporary = mPartials.newName(parentOf(mTarget.localPath), error);
    if (mTemporary.empty()) {
        if (error->empty())
            *error = "Cannot make a temporary name for \"" + wirePath + "\"";
        return -1;
    }
    const int fd = ::openat(mTarget.folderFd(), mTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            executable ? 0755 : 0644);
    if (fd < 0) {
        *error = fileErrorMessage(errno, wirePath);
        mTemporary.clear();
    }
    return fd;
}

bool ReceiveSession::commitTemporary(const std::string& wirePath, std::string* error)
{
    const bool moved = ::renameat(mTarget.folderFd(), mTemporary.c_str(), mTarget.folderFd(), mTarget.name.c_str()) == 0;
    if (!moved)
        *error = fileErrorMessage(errno, wirePath);
    else
        mTemporary.clear();
    return moved;
}

void ReceiveSession::discardTemporary()
{
    if (mTemporary.empty())
        return;
    ::unlinkat(mTarget.folderFd(), mTemporary.c_str(), 0);
    mTemporary.clear();
}

void ReceiveSession::forgetIfConnectionTest()
{
    if (!mTransfer || !mTransfer->info.userData.count("connectionTest") || !mContext.forgetTransfer)
        return;
    const std::string status = mTransfer->state().status;
    if (status == "complete" || status == "error")
        mContext.forgetTransfer(mTransfer->info.transferId);
}

bool ReceiveSession::consumeChunks(int fd, bool direct, uint64_t size, const std::string& wirePath,
                                   std::string* fileError, bool* sourceFailed)
{
    int writeError = 0;
    uint64_t received = 0;
    bool tooLong = false;
    for (;;) {
        if (mTransfer->control.suspended() && !waitWhileSuspended())
            return false;
        if (mTransfer->control.cancelled())
            return false;
        uint32_t length = 0;
        if (!mChannel.receiveChunkHeader(&length)) {
            end("error", "Lost the connection to the sender.");
            return false;
        }
        if (length == DataChannel::kEndOfFile)
            break;
        if (length == DataChannel::kSourceFailed || length == DataChannel::kAbort) {
            JsonReader reason;
            std::string error;
            std::string message;
            if (mChannel.receiveMessage(reason, &error))
                reason.root()->get("message", message);
            message = utf8Cut(message, kMaxSenderMessageBytes);
            if (length == DataChannel::kAbort) {
                end("error", message.empty() ? "The sender gave up the transfer." : message);
                return false;
            }
            *fileError = message.empty() ? "The sender could not read the file." : message;
            *sourceFailed = true;
            break;
        }
        if (length > DataChannel::kMaxChunk) {
            end("error", "The sender broke the data protocol.");
            return false;
        }
        received += length;
        if (received > size && !tooLong) {
            tooLong = true;
            *fileError = "The sender sent more than the file's announced " + std::to_string(size) + " bytes.";
        }
        const bool keep = fd >= 0 && !tooLong;
        if (direct) {
            if (mDirectBuffer.size() < length)
                mDirectBuffer.resize(length);
            if (!mChannel.receiveBytes(mDirectBuffer.data(), length)) {
                end("error", "Lost the connection to the sender.");
                return false;
            }
            // After a failed write the rest of the file is dropped; the first error is reported.
            if (keep && !writeError)
                writeError = writeWhole(fd, mDirectBuffer.data(), length);
        } else {
            std::vector<char> buffer = mWriter.takeBuffer(length);
            if (!mChannel.receiveBytes(buffer.data(), length)) {
                mWriter.giveBack(std::move(buffer));
                end("error", "Lost the connection to the sender.");
                return false;
            }
            if (keep)
                mWriter.write(fd, std::move(buffer), length);
            else
                mWriter.giveBack(std::move(buffer));
        }
        mTransfer->bytesWritten += length;
        if (mContext.limiter) {
            const auto wait = mContext.limiter->take(length);
            if (wait > std::chrono::steady_clock::duration::zero())
                mTransfer->control.sleepFor(wait);
        }
        if (!sendAckIfDue(false)) {
            end("error", "Lost the connection to the sender.");
            return false;
        }
    }
    if (writeError && fileError->empty())
        *fileError = fileErrorMessage(writeError, wirePath);
    return true;
}

bool ReceiveSession::confirmFiles()
{
    mLastConfirm = std::chrono::steady_clock::now();
    if (mUnconfirmed == 0)
        return true;
    JsonWriter writer;
    writer.StartObject();
    writer.Key("type");
    writer.String("filesDone");
    writer.Key("count");
    writer.Uint64(mUnconfirmed);
    writer.Key("bytes");
    writer.Uint64(mTransfer->bytesWritten);
    writer.Key("results");
    writer.StartArray();
    for (const Outcome& outcome : mOutcomes) {
        writer.StartObject();
        writer.Key("at");
        writer.Uint64(outcome.at);
        if (outcome.skip) {
            writer.Key("skip");
            writer.Bool(true);
        }
        if (!outcome.error.empty()) {
            writer.Key("error");
            writer.String(outcome.error);
        }
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    mUnconfirmed = 0;
    mOutcomes.clear();
    mLastAck = mTransfer->bytesWritten;
    if (mChannel.sendMessage(writer.getString()))
        return true;
    end("error", "Lost the connection to the sender.");
    return false;
}

bool ReceiveSession::fileDone(bool skip, const std::string& error)
{
    if (skip || !error.empty())
        mOutcomes.push_back({mUnconfirmed, skip, error});
    ++mUnconfirmed;
    const bool fatal = !error.empty() && !(mTransfer->info.flags & kTransferSkipErrors);
    if (fatal && mFailure.empty())
        mFailure = error;
    if (fatal || mUnconfirmed >= kFilesPerConfirmation || std::chrono::steady_clock::now() - mLastConfirm >= kAckPeriod)
        return confirmFiles();
    return true;
}

bool ReceiveSession::receiveFile(const qv::JsonNode& header)
{
    std::string path;
    uint64_t size = 0;
    bool emptyDir = false;
    bool ask = false;
    header.get("path", path);
    header.get("size", size);
    header.get("emptyDir", emptyDir);
    header.get("ask", ask);
    const std::string wirePath = joinWire(mTransfer->info.destPath, path);
    const bool write = (mTransfer->info.flags & kTransferWriteDestination) != 0 && mFailure.empty();

    std::string error = mFailure.empty() ? pathProblem(wirePath) : "Not written: an earlier file of the transfer failed.";
    bool skip = false;
    int fd = -1;
    if (error.empty() && write && emptyDir)
        makeFolders(*mSandbox, wirePath, true, &error);
    else if (error.empty() && write)
        fd = openTarget(wirePath, header, &skip, &error);
    if (mFailure.empty()) {
        mTransfer->updateFiles([&](RecvFileLog& files) {
            files.add(utf8Cut(wirePath, kMaxReceivedPathBytes), size, error.empty() ? 0 : kFileWriteError);
        });
    }
    if (ask) {
        // The sender waits for the go-ahead and sends no data when it is refused.
        JsonWriter ready;
        ready.StartObject();
        ready.Key("type");
        ready.String("ready");
        ready.Key("skip");
        ready.Bool(skip);
        if (!error.empty()) {
            ready.Key("error");
            ready.String(error);
        }
        ready.EndObject();
        if (!mChannel.sendMessage(ready.getString())) {
            if (fd >= 0)
                ::close(fd);
            discardTemporary();
            end("error", "Lost the connection to the sender.");
            return false;
        }
        if (skip || !error.empty())
            return fileDone(false, std::string());
    }
    if (emptyDir)
        return fileDone(false, error);

    const uint64_t fileStart = mTransfer->bytesWritten;
    std::string fileError;
    bool sourceFailed = false;
    const bool direct = size <= kDirectWriteSize;
    const bool ok = consumeChunks(fd, direct, size, wirePath, &fileError, &sourceFailed);
    // Every queued piece is on disk (or has failed) before the descriptor goes, whichever way
    // the file ended.
    if (!direct) {
        if (const int writeError = mWriter.finish(); writeError && fileError.empty())
            fileError = fileErrorMessage(writeError, wirePath);
    }
    // A file that could not be written whole counts with what reached the disk (a full disk),
    // so that the sender and this record tell what arrived.
    struct stat onDisk {};
    if (!fileError.empty() && fd >= 0 && ::fstat(fd, &onDisk) == 0)
        mTransfer->bytesWritten = fileStart + static_cast<uint64_t>(onDisk.st_size);
    if (fd >= 0) {
        uint64_t mtime = 0;
        if (ok && fileError.empty() && (mTransfer->info.flags & kTransferKeepTimes) && header.get("mtimeus", mtime)) {
            const timespec times[2] = {{0, UTIME_OMIT},
                                       {static_cast<time_t>(mtime / 1000000), static_cast<long>(mtime % 1000000) * 1000}};
            ::futimens(fd, times);
        }
        if (::close(fd) != 0 && fileError.empty())
            fileError = fileErrorMessage(errno, wirePath);
        if (ok && fileError.empty())
            commitTemporary(wirePath, &fileError);
        discardTemporary();
    }
    if (!ok)
        return false;
    if (!fileError.empty() && mFailure.empty())
        mTransfer->updateFiles([](RecvFileLog& files) { files.failLast(kFileWriteError); });
    if (ask)
        return fileDone(false, sourceFailed ? std::string() : fileError);
    // The sender learns here what it did not ask about before sending.
    if (!error.empty())
        return fileDone(false, error);
    return fileDone(skip, sourceFailed ? std::string() : fileError);
}

void ReceiveSession::end(const std::string& status, const std::string& message)
{
    const uint64_t now = static_cast<uint64_t>(wallClockMicroseconds());
    mTransfer->update([&](RecvTransferState& s) {
        if (s.status == "complete" || s.status == "error")
            return;
        s.status = status;
        s.lastErrorMsg = message;
        s.endTime = now;
    });
}

void ReceiveSession::run(const qv::JsonNode* hello)
{
    if (!proveIdentity(hello) || !logIn())
        return;
    for (;;) {
        if (mTransfer->control.suspended() && !waitWhileSuspended())
            break;
        if (mTransfer->control.cancelled())
            break;
        JsonReader message;
        std::string error;
        std::string type;
        if (!mChannel.receiveMessage(message, &error)) {
            end("error", "Lost the connection to the sender.");
            return;
        }
        message.root()->get("type", type);
        if (type == "file") {
            if (!receiveFile(*message.root()))
                break;
        } else if (type == "confirm") {
            if (!confirmFiles())
                break;
        } else if (type == "end") {
            if (!confirmFiles())
                break;
            if (!mFailure.empty()) {
                end("error", mFailure);
                mChannel.sendMessage(messageText("abort", {{"message", mFailure}}));
                mChannel.closeAfterPeer(DataChannel::kLingerMs);
                return;
            }
            end("complete", std::string());
            mChannel.sendMessage(messageText("done"));
            return;
        } else {
            std::string reason;
            message.root()->get("message", reason);
            reason = utf8Cut(reason, kMaxSenderMessageBytes);
            end("error", type == "abort" && !reason.empty() ? reason : "The sender ended the transfer.");
            return;
        }
    }
    if (mTransfer->control.cancelled()) {
        end("error", mTransfer->control.cancelReason());
        mChannel.sendMessage(messageText("abort", {{"message", mTransfer->control.cancelReason()}}));
        mChannel.closeAfterPeer(DataChannel::kLingerMs);
    }
}

} // namespace

void runReceiveSession(DataChannel& channel, const ReceiveContext& context, const qv::JsonNode* hello)
{
    ReceiveSession(channel, context).run(hello);
}
