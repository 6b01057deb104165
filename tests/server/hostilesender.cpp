/*
 * Plays the sending end of the data protocol by hand over a single ApiSocket: control messages are
 * JSON sent through sendMessage, while file bytes go out raw in chunks, each behind a four-byte
 * length. logIn has to come first, because it opens the connection that the other methods write
 * to. Files can then follow one by one or in a batch, and finish sends the end message. The
 * receiver's reports on files are read only in finish, which adds up their counts to turn
 * positions within one report into positions over the whole transfer.
 */
#include "hostilesender.h"

#include "hostilepeer.h"

#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"
#include "arch/Socket.h"

namespace {

constexpr char kChallenge[] = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWY=";

// Most significant byte first: 1048576, which is 0x00100000, becomes the bytes 00 10 00 00.
std::string bigEndian(uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

std::string fileHeader(const std::string& path, uint64_t size)
{
    JsonWriter header;
    header.StartObject();
    header.Key("type");
    header.String("file");
    header.Key("path");
    header.String(path);
    header.Key("size");
    header.Uint64(size);
    header.EndObject();
    return header.getString();
}

} // namespace

HostileSender::Reply HostileSender::logIn(const std::string& address, uint16_t port, const Login& login)
{
    // The address only picks the branch here: the TLS helper is given the port alone.
    if (address != "127.0.0.1") {
        if (!connectTlsDataPort(mSocket, port))
            return {"no connection", {}};
    } else {
        const int fd = rawTcpConnect(address, port);
        if (fd < 0)
            return {"no connection", {}};
        Socket tcp(fd);
        tcp.setReceiveTimeout(60000);
        zx::NetAddress peer;
        tcp.peerAddress(&peer);
        mSocket.adopt(std::move(tcp), peer);
        mSocket.Establish("VM", "VZ", true, nullptr);
    }
    JsonWriter message;
    message.StartObject();
    // The password field carries the passphrase when there is a token, and the user's password
    // otherwise.
    const std::pair<const char*, const std::string*> texts[] = {
        {"transferId", &login.transferId}, {"token", &login.token},
        {"userName", &login.userName},     {"password", login.token.empty() ? &login.password : &login.passphrase},
        {"destinationPath", &login.destinationPath}};
    message.Key("type");
    message.String("login");
    for (const auto& [key, value] : texts) {
        message.Key(key);
        message.String(*value);
    }
    message.Key("flags");
    message.Uint(login.flags);
    message.Key("userData");
    message.StartObject();
    for (const auto& [key, value] : login.userData) {
        message.Key(key);
        message.String(value);
    }
    message.EndObject();
    message.EndObject();
    std::string identity;
    std::string reply;
    JsonReader reader;
    // The chain stops at the first step that fails. The answer to hello is read to get it off the
    // connection before the login's reply, but its content is not examined. A reply that does not
    // parse counts as "closed" too.
    const bool answered = sendMessage(std::string("{\"type\":\"hello\",\"challenge\":\"") + kChallenge + "\"}")
        && mSocket.receiveMessage(&identity) == ApiSocket::Result::Done && sendMessage(message.getString())
        && mSocket.receiveMessage(&reply) == ApiSocket::Result::Done && reader.parse(reply);
    if (!answered)
        return {"closed", {}};
    Reply answer;
    reader.root()->get("type", answer.type);
    reader.root()->get("message", answer.message);
    return answer;
}

bool HostileSender::sendMessage(const std::string& json)
{
    return mSocket.sendMessage(json, false, 0) == ApiSocket::Result::Done;
}

// size is only announced and never compared with data, so the two may differ on purpose. 2.5 MiB
// of data goes out as chunks of 1 MiB, 1 MiB and 512 KiB.
bool HostileSender::sendFile(const std::string& path, uint64_t size, const std::string& data)
{
    if (!sendMessage(fileHeader(path, size)))
        return false;
    constexpr size_t kChunk = 1u << 20;
    for (size_t at = 0; at < data.size(); at += kChunk) {
        const size_t length = std::min(kChunk, data.size() - at);
        const std::string head = bigEndian(static_cast<uint32_t>(length));
        if (!mSocket.sendAll(head.data(), head.size()) || !mSocket.sendAll(data.data() + at, length))
            return false;
    }
    // A length of zero ends the file. The loop above cannot produce one by accident, since it runs
    // only while bytes remain.
    const std::string end = bigEndian(0);
    return mSocket.sendAll(end.data(), end.size());
}

bool HostileSender::sendEmptyFiles(const std::vector<std::string>& paths)
{
    std::string batch;
    for (const std::string& path : paths) {
        // The batch bypasses sendMessage, so each header has to be framed here before it is
        // appended.
        batch += nativeFrame(fileHeader(path, 0));
        batch += bigEndian(0);
        // Comparing addresses finds the last element even when paths repeat, and so flushes a
        // remainder below 4 MiB. An empty list writes nothing and succeeds.
        if (batch.size() >= (4u << 20) || &path == &paths.back()) {
            if (!mSocket.sendAll(batch.data(), batch.size()))
                return false;
            batch.clear();
        }
    }
    return true;
}

HostileSender::Reply HostileSender::finish()
{
    if (!sendMessage("{\"type\":\"end\"}"))
        return {"closed", {}};
    for (;;) {
        std::string text;
        JsonReader reader;
        if (mSocket.receiveMessage(&text) != ApiSocket::Result::Done || !reader.parse(text))
            return {"closed", {}};
        Reply reply;
        reader.root()->get("type", reply.type);
        reader.root()->get("message", reply.message);
        if (reply.type == "done" || reply.type == "abort")
            return reply;
        if (reply.type != "filesDone")
            continue;
        const qv::JsonNode* results = reader.root()->childByKey("results");
        for (size_t i = 0; results && i < results->size(); ++i) {
            Outcome outcome;
            results->childAt(i).get("at", outcome.at);
            results->childAt(i).get("error", outcome.error);
            // Positions count from the start of their report: with 500 files confirmed before, at
            // = 3 becomes 503.
            outcome.at += mConfirmed;
            if (!outcome.error.empty())
                mFailures.push_back(outcome);
        }
        // Added only after the loop, because the positions above need the total from before this
        // report.
        uint64_t count = 0;
        reader.root()->get("count", count);
        mConfirmed += count;
    }
}
