/*
 * Tests the WebSocket side of ApiSocket, from the upgrade request to the closing frame. The helper
 * functions are checked first against exact bytes. The mode tests then put a server-role socket on
 * one end of a socket pair, upgrade it with a real HTTP request, and play the client by hand on
 * the other end. Client frames are masked and server frames are not, so the two directions are
 * built by different helpers.
 */
#include "transporttestsupport.h"

#include "apisocket/WebSocket.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Ends after a complete header line but without the blank line, so the request stays unfinished
// until kRequestTail arrives.
const std::string kRequestHead = "GET /api HTTP/1.1\r\nHost: server\r\nUpgrade: WebSocket\r\nConnection: Upgrade\r\n";
const std::string kRequestTail = "Origin: http://example\r\nSec-WebSocket-Version: 13\r\n"
                                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nUser-Agent: tester\r\n\r\n";

// A client frame: FIN or not, opcode, masked with a fixed key.
std::string clientFrame(unsigned opcode, const std::string& payload, bool fin = true)
{
    const unsigned char key[4] = {0x12, 0x34, 0x56, 0x78};
    std::string frame = webSocketFrameHeader(static_cast<unsigned char>((fin ? 0x80 : 0) | opcode), payload.size());
    // The high bit of the second byte announces a mask; the four key bytes then stand between the
    // header and the payload.
    frame[1] = static_cast<char>(frame[1] | 0x80);
    frame.append(reinterpret_cast<const char*>(key), 4);
    // The key repeats every four bytes: payload byte 5 is XORed with key[1], which is 0x34.
    for (size_t i = 0; i < payload.size(); ++i)
        frame += static_cast<char>(payload[i] ^ key[i % 4]);
    return frame;
}

std::string closeFrame(uint16_t code, const std::string& reason)
{
    std::string payload = webSocketClosePayload(code, reason);
    // 0x88 is the final-fragment bit 0x80 plus opcode 8, close. It is left unmasked because it is
    // compared with what the server sends.
    return webSocketFrameHeader(0x88, payload.size()) + payload;
}

// A server-role socket that has answered an upgrade whose request arrived in two segments.
struct UpgradedSocket {
    UpgradedSocket()
    {
        establishPlain(socket, std::move(pair.ours), true);
        pair.write(kRequestHead);
        // The pause makes it likely that the socket sees the head alone first and has to wait for
        // the rest instead of rejecting it.
        std::thread late([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pair.write(kRequestTail);
        });
        // The upgrade is reported as a result of its own and delivers no message, so a null target
        // is enough here.
        EXPECT_EQ(socket.receiveMessage(nullptr), ApiSocket::Result::SwitchedToWebSocket);
        late.join();
        EXPECT_EQ(pair.readAvailable(),
                  "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-Websocket-Version: 13\r\nSec-Websocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
        EXPECT_EQ(socket.mode(), ApiSocket::Mode::WebSocket);
        EXPECT_EQ(socket.userAgent(), "tester");
    }

    SocketPairPeer pair;
    ApiSocket socket;
};

} // namespace

TEST(WebSocket, AcceptKeyAndUpgradeHeaders)
{
    EXPECT_EQ(webSocketAcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");

    std::string version, origin, agent;
    EXPECT_TRUE(acceptWebSocketUpgrade(kRequestHead + kRequestTail, nullptr, &version, &origin, &agent));
    EXPECT_EQ(version, "13");
    EXPECT_EQ(origin, "http://example");
    EXPECT_EQ(agent, "tester");

    std::string keepAlive = kRequestHead + kRequestTail;
    // 19 is the length of "Connection: Upgrade". The changed header lists two values, and the test
    // expects that form to be refused.
    keepAlive.replace(keepAlive.find("Connection: Upgrade"), 19, "Connection: keep-alive, Upgrade");
    EXPECT_FALSE(acceptWebSocketUpgrade(keepAlive, nullptr, nullptr, nullptr, nullptr));
}

TEST(WebSocket, FrameHeadersAndClosePayload)
{
    // Lengths up to 125 fit in the second byte. 126 is the first to need the marker 0x7e and two
    // length bytes, 65536 the first to need 0x7f and eight. The explicit string sizes keep the
    // embedded NUL bytes.
    EXPECT_EQ(webSocketFrameHeader(0x81, 125).size(), 2u);
    EXPECT_EQ(webSocketFrameHeader(0x81, 126), std::string("\x81\x7e\x00\x7e", 4));
    EXPECT_EQ(webSocketFrameHeader(0x81, 65536), std::string("\x81\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10));
    // 1001 is 0x03e9, high byte first. The literal is split because the b of "bye" would otherwise
    // be read as another hex digit of the escape.
    EXPECT_EQ(webSocketClosePayload(1001, "bye"), std::string("\x03\xe9" "bye", 5));
    // A control frame may carry 125 bytes at most; the code takes two, so 123 of the 200 reason
    // bytes remain.
    EXPECT_EQ(webSocketClosePayload(1000, std::string(200, 'r')).size(), 125u);
}

TEST(WebSocketMode, SendsUnmaskedFramesWithinTheLimit)
{
    UpgradedSocket upgraded;
    ApiSocket& socket = upgraded.socket;
    SocketPairPeer& pair = upgraded.pair;
    EXPECT_EQ(socket.sendMessage(std::string(126, 'a'), true, ApiSocket::MessageType::Text), ApiSocket::Result::Done);
    EXPECT_EQ(pair.readAvailable(), webSocketFrameHeader(0x81, 126) + std::string(126, 'a'));
    EXPECT_EQ(socket.sendMessage("bin", true, ApiSocket::MessageType::Binary), ApiSocket::Result::Done);
    EXPECT_EQ(pair.readAvailable(), std::string("\x82\x03" "bin", 5));
    // An empty message and one of 131073 bytes are both refused with IoFailure.
    EXPECT_EQ(socket.sendMessage("", true, 0), ApiSocket::Result::IoFailure);
    EXPECT_EQ(socket.sendMessage(std::string(0x20001, 'a'), true, 0), ApiSocket::Result::IoFailure);
}

TEST(WebSocketMode, ReceiveCases)
{
    // Each case lists the bytes the client sends, the result of one receiveMessage call, the
    // message it delivers and the raw frames the server answers with. A ping between fragments is
    // answered on the way and the call still ends with the whole message, while a ping alone ends
    // the call with PingAnswered. In the size case neither fragment is over 131072 bytes, but
    // together they make 0x10000 + 0x10001 = 131073. The huge announcement is a header with no
    // mask key or payload behind it, so the server has to refuse it by its length.
    struct Case {
        const char* name;
        std::string bytes;
        int result;
        std::string message;
        std::string answer;
    } cases[] = {
        {"text", clientFrame(1, "{\"a\":1}"), ApiSocket::Result::Done, "{\"a\":1}", ""},
        {"fragmented", clientFrame(1, "hel", false) + clientFrame(0, "lo"), ApiSocket::Result::Done, "hello", ""},
        {"empty fragment", clientFrame(2, "x", false) + clientFrame(0, ""), ApiSocket::Result::Done, "x", ""},
        {"interleaved ping", clientFrame(1, "ab", false) + clientFrame(9, "p") + clientFrame(0, "cd"),
         ApiSocket::Result::Done, "abcd", "\x8a\x01p"},
        {"ping", clientFrame(9, "abc"), ApiSocket::Result::PingAnswered, "", "\x8a\x03" "abc"},
        {"empty ping", clientFrame(9, ""), ApiSocket::Result::PingAnswered, "", std::string("\x8a\x00", 2)},
        {"close", clientFrame(8, ""), ApiSocket::Result::ClosedByControlFrame, "",
         closeFrame(1001, "Websocket closed by server")},
        {"continuation first", clientFrame(0, "x"), ApiSocket::Result::ClosedByControlFrame, "",
         closeFrame(1003, "Frame type not supported by server")},
        {"text inside a fragment", clientFrame(1, "a", false) + clientFrame(1, "b"),
         ApiSocket::Result::ClosedByControlFrame, "", closeFrame(1002, "Protocol error found by server")},
        {"too big", clientFrame(2, std::string(0x10000, 'a'), false) + clientFrame(0, std::string(0x10001, 'b')),
         ApiSocket::Result::ClosedByControlFrame, "",
         closeFrame(1009, "Packet size is too big to be processed by server")},
        {"huge announcement", std::string("\x82\xff\x7f\xff\xff\xff\xff\xff\xff\xff", 10),
         ApiSocket::Result::ClosedByControlFrame, "",
         closeFrame(1009, "Packet size is too big to be processed by server")},
    };
    for (const Case& c : cases) {
        // A new connection for each case, because several of them end with the server closing the
        // WebSocket.
        UpgradedSocket upgraded;
        // Written from a second thread, since the largest case may not fit in the socket buffers
        // and would block until the receiver reads.
        std::thread writer([&] { upgraded.pair.write(c.bytes); });
        std::string message;
        EXPECT_EQ(upgraded.socket.receiveMessage(&message), c.result) << c.name;
        std::string answer = upgraded.pair.readAvailable(50);
        upgraded.socket.close();
        writer.join();
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_EQ(answer, c.answer) << c.name;
    }
}

TEST(WebSocketMode, ClientRoleNeverUpgrades)
{
    SocketPairPeer pair;
    ApiSocket socket;
    establishPlain(socket, std::move(pair.ours));
    pair.write(kRequestHead + kRequestTail);
    // In the client role the same request is just bytes without the expected magic: the mode stays
    // Native and nothing is sent back.
    EXPECT_EQ(socket.receiveMessage(nullptr), ApiSocket::Result::ProtocolError);
    EXPECT_EQ(socket.mode(), ApiSocket::Mode::Native);
    EXPECT_EQ(pair.readAvailable(50), "");
}

TEST(WebSocketMode, FramesSentRightBehindTheUpgradeRequestAreKept)
{
    SocketPairPeer pair;
    ApiSocket socket;
    establishPlain(socket, std::move(pair.ours), true);
    // Frames that got lost must fail the test, not leave it waiting.
    socket.socket().setReceiveTimeout(10000);
    // A single write lets the socket read the frames together with the request. Whatever it takes
    // in beyond the blank line has to be kept for the later receiveMessage calls.
    pair.write(kRequestHead + kRequestTail + clientFrame(1, "first") + clientFrame(1, "second"));
    EXPECT_EQ(socket.receiveMessage(nullptr), ApiSocket::Result::SwitchedToWebSocket);
    EXPECT_EQ(socket.userAgent(), "tester");
    // The second frame shows that reading the first one does not discard what follows it.
    for (const char* expected : {"first", "second"}) {
        std::string message;
        EXPECT_EQ(socket.receiveMessage(&message), ApiSocket::Result::Done);
        EXPECT_EQ(message, expected);
    }
}
