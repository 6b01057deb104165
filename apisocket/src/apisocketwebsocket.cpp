// The WebSocket mode of ApiSocket (server role): the upgrade answer and RFC 6455 frames.
#include "apisocket/ApiSocket.h"

#include "apisocket/WebSocket.h"
#include "arch/Logger.h"

#include <cstring>

namespace {

// Also the size of the stack buffer in answerUpgrade; the loop there stops one byte short, so a
// request holds at most 4095 bytes.
constexpr size_t kUpgradeLimit = 4096;

// Values as they stand in the low four bits of a frame's first byte. Control frames start at
// Close, which the test opcode >= Close in receiveWebSocket relies on.
enum Opcode : unsigned {
    Continuation = 0,
    Text = 1,
    Binary = 2,
    Close = 8,
    Ping = 9,
    Pong = 10,
};

// Combines the final-frame bit 0x80 with the opcode, so Text gives 0x80 + 1 = 0x81. A message sent
// this way is therefore always a single frame.
unsigned char firstByteOf(int type)
{
    switch (type) {
    case ApiSocket::MessageType::Text: return 0x81;
    case ApiSocket::MessageType::Binary: return 0x82;
    case ApiSocket::MessageType::Pong: return 0x8A;
    case ApiSocket::MessageType::Close: return 0x88;
    default: return 0x80;
    }
}

} // namespace

int ApiSocket::answerUpgrade()
{
    // The request may arrive in pieces; it ends with an empty line and fits in 4096 bytes.
    std::string request;
    char buffer[kUpgradeLimit];
    while (request.find("\r\n\r\n") == std::string::npos) {
        if (request.size() >= kUpgradeLimit - 1)
            return Result::IoFailure;
        // Asking only for the room that is left keeps the total bounded: with 4000 bytes
        // collected, at most 95 more are requested.
        long got = receiveSome(buffer, kUpgradeLimit - 1 - request.size());
        if (got <= 0)
            return Result::IoFailure;
        request.append(buffer, got);
        if (request[0] != 'T')
            return Result::IoFailure;
    }
    // Frames that the client sent right behind its request are read as frames.
    const size_t end = request.find("\r\n\r\n") + 4;
    // Must come before the resize below, which cuts these bytes off; putBack copies them into
    // mInput.
    mInput.putBack(request.data() + end, request.size() - end);
    request.resize(end);
    std::string answer;
    if (!acceptWebSocketUpgrade(request, &answer, &mWebSocketVersion, &mOrigin, &mUserAgent))
        return Result::IoFailure;
    if (!sendAll(answer.data(), answer.size()))
        return Result::IoFailure;
    // Set only after the whole answer is sent, so a failed upgrade leaves the mode unchanged.
    mMode = Mode::WebSocket;
    return Result::SwitchedToWebSocket;
}

bool ApiSocket::sendWebSocketFrame(unsigned char first, const std::string& payload)
{
    std::string frame = webSocketFrameHeader(first, payload.size());
    frame += payload;
    return sendAll(frame.data(), frame.size());
}

// Reports ClosedByControlFrame once the close frame is sent, without waiting for the peer's own
// close frame; a failed send becomes IoFailure.
int ApiSocket::closeWebSocket(uint16_t code, const char* reason)
{
    return sendWebSocketFrame(0x88, webSocketClosePayload(code, reason)) ? Result::ClosedByControlFrame
                                                                         : Result::IoFailure;
}

int ApiSocket::sendWebSocket(const std::string& message, int type)
{
    if (message.empty() || message.size() > kWebSocketMessageLimit)
        return Result::IoFailure;
    return sendWebSocketFrame(firstByteOf(type), message) ? Result::Done : Result::IoFailure;
}

// Appends one frame's payload to target, which lets receiveWebSocket join fragments in a single
// string. The length must be checked by the caller first, because the string grows to it before
// any payload arrives. After a failure target holds incomplete data and has to be dropped.
bool ApiSocket::readFramePayload(std::string* target, uint64_t length, bool masked)
{
    unsigned char key[4] = {0, 0, 0, 0};
    if (masked && !receiveExact(key, 4))
        return false;
    size_t start = target->size();
    target->resize(start + length);
    char* payload = target->data() + start;
    if (!receiveExact(payload, length))
        return false;
    if (masked) {
        // The key index restarts with each frame, not with each message: byte 5 of a frame uses
        // key[1], whatever fragments came before.
        for (uint64_t i = 0; i < length; ++i)
            payload[i] = static_cast<char>(payload[i] ^ key[i % 4]);
    }
    return true;
}

// Handles a control frame that arrives between the fragments of a message. A result of -1 means
// the message goes on; zero or more ends the receive call with that Result.
int ApiSocket::handleInterleavedControl(unsigned opcode, bool fin, uint64_t length, bool masked)
{
    if (opcode == Close)
        return closeWebSocket(1001, "Websocket closed by server");
    // Control frames are never fragmented and carry at most 125 bytes.
    if ((opcode != Ping && opcode != Pong) || !fin || length > 125)
        return closeWebSocket(1002, "Protocol error found by server");
    // Kept apart from the collected message, which must not gain control data. A Pong's payload is
    // read too and then dropped, so that the next read starts at a frame header.
    std::string payload;
    if (!readFramePayload(&payload, length, masked))
        return Result::IoFailure;
    if (opcode == Ping && !sendWebSocketFrame(0x8A, payload))
        return Result::IoFailure;
    return -1;
}

// Reads frames until one message is complete, or a ping, a close or an error ends the call. The
// message is written only when the result is Done.
int ApiSocket::receiveWebSocket(std::string* message)
{
    std::string collected;
    bool first = true;
    unsigned messageOpcode = Continuation;
    for (;;) {
        unsigned char header[2];
        if (!receiveExact(header, 2))
            return Result::IoFailure;
        bool fin = (header[0] & 0x80) != 0;
        unsigned opcode = header[0] & 0x0F;
        bool masked = (header[1] & 0x80) != 0;
        uint64_t length = header[1] & 0x7F;
        if (length == 126 || length == 127) {
            unsigned char extended[8];
            size_t size = length == 126 ? 2 : 8;
            if (!receiveExact(extended, size))
                return Result::IoFailure;
            // The extended length replaces the 7-bit marker and is big-endian: marker 126 followed
            // by bytes 0x01 0x00 gives (1 << 8) | 0 = 256.
            length = 0;
            for (size_t i = 0; i < size; ++i)
                length = (length << 8) | extended[i];
        }

        // The first frame decides the message type; after it only continuations and control frames
        // are accepted until the final fragment.
        if (first) {
            if (opcode == Close)
                return closeWebSocket(1001, "Websocket closed by server");
            if (opcode != Text && opcode != Binary && opcode != Ping)
                return closeWebSocket(1003, "Frame type not supported by server");
            messageOpcode = opcode;
        } else if (opcode >= Close) {
            int result = handleInterleavedControl(opcode, fin, length, masked);
            if (result >= 0)
                return result;
            // Leaves first and collected untouched, so the next fragment continues where the
            // message stopped.
            continue;
        } else if (opcode != Continuation) {
            return closeWebSocket(1002, "Protocol error found by server");
        }

        // Earlier passes keep collected within the limit, so the subtraction can't wrap, while
        // adding a 64-bit length from the peer could. It must precede the payload read, which
        // allocates that length.
        if (length > kWebSocketMessageLimit - collected.size()) {
            if (closeWebSocket(1009, "Packet size is too big to be processed by server") != Result::ClosedByControlFrame)
                return Result::IoFailure;
            LOG_ERROR("Websocket received packet size over limit.");
            return Result::ClosedByControlFrame;
        }
        if (!readFramePayload(&collected, length, masked))
            return Result::IoFailure;
        if (!fin) {
            first = false;
            continue;
        }
        // A ping outside a message ends the call with its own result, whereas one between
        // fragments is answered inside the loop.
        if (messageOpcode == Ping)
            return sendWebSocketFrame(0x8A, collected) ? Result::PingAnswered : Result::IoFailure;
        if (collected.empty())
            return Result::Empty;
        if (message)
            *message = std::move(collected);
        return Result::Done;
    }
}
