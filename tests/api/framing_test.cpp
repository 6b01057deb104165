/*
 * Drives ApiSocket over a connected socket pair and checks the exact bytes it sends and how it
 * takes frames in. A plain frame is "VM", eight hex digits of length and the message; a compressed
 * one is "VZ", a length, eight more digits giving the inflated size, and a zlib stream. Most tests
 * talk to the socket through the raw far end, while the round trips use a second ApiSocket.
 * Wherever one side may have to wait for the other, the sender runs on its own thread and is
 * joined before results that depend on it are checked.
 */
#include "transporttestsupport.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Compresses in one call at zlib's default level. Tests compare this byte for byte with what the
// socket sends, so the socket's output has to match zlib's compress(). compressBound gives the
// worst-case size, and compress then puts the real one into length.
std::string zlibStream(const std::string& message)
{
    uLongf length = compressBound(message.size());
    std::string stream(length, '\0');
    compress(reinterpret_cast<Bytef*>(stream.data()), &length,
             reinterpret_cast<const Bytef*>(message.data()), message.size());
    stream.resize(length);
    return stream;
}

// The outer length counts the eight inner digits too: a stream of 50 bytes is announced as 58. The
// inflated size is passed in separately, so that tests can announce a wrong one.
std::string compressedFrame(const std::string& stream, uint32_t announced)
{
    char inner[9];
    std::snprintf(inner, sizeof inner, "%8.8x", announced);
    return frameHeader("VZ", static_cast<uint32_t>(stream.size() + 8)) + inner + stream;
}

// Waits until the reader has taken every queued byte out of its socket, so that what the peer
// writes next arrives in a read of its own.
void waitUntilTaken(const Socket& reader)
{
    // FIONREAD tells how many bytes still wait in the kernel's queue. 100000 rounds of at least
    // 100 microseconds bound the wait at ten seconds or a little more, after which the test fails
    // instead of hanging.
    for (int i = 0; i < 100000; ++i) {
        int queued = 0;
        if (::ioctl(reader.handle(), FIONREAD, &queued) != 0 || queued == 0)
            return;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ADD_FAILURE() << "the reader never took the bytes";
}

// Frames of each kind back to back, and the messages they carry.
struct FrameStream {
    std::string bytes;
    std::vector<std::string> messages;
};

FrameStream mixedFrames()
{
    const std::string packed = repeatedText(300);
    const std::string stream = zlibStream(packed);
    // In the first frame the "a" is the last length digit (0x0000000a = 10), and the message
    // starts at the "0" after it.
    return {"VM0000000a0123456789" + compressedFrame(stream, 300) + "VM00000001x", {"0123456789", packed, "x"}};
}

// Sends the frames split in two at every byte in turn, then once a byte at a time, each piece
// arriving in a read of its own; every message must come out whole and nothing stay buffered.
void expectWholeMessagesAtEverySplit(ApiSocket& reader, const std::function<void(const std::string&)>& write)
{
    const FrameStream frames = mixedFrames();
    std::vector<std::vector<std::string>> pieceLists;
    // The range includes both ends, so the first and last lists hold one empty piece and the whole
    // stream in the other. The writer skips the empty piece.
    for (size_t split = 0; split <= frames.bytes.size(); ++split)
        pieceLists.push_back({frames.bytes.substr(0, split), frames.bytes.substr(split)});
    std::vector<std::string> bytewise;
    for (char c : frames.bytes)
        bytewise.emplace_back(1, c);
    pieceLists.push_back(bytewise);

    for (size_t i = 0; i < pieceLists.size(); ++i) {
        // The writer needs its own thread: between pieces it waits for the reader to drain the
        // socket, and that happens only while receiveMessage runs here. It refers to i and
        // pieceLists, so it is joined before the round ends.
        std::thread writer([&] {
            for (const std::string& piece : pieceLists[i]) {
                if (!piece.empty())
                    write(piece);
                waitUntilTaken(reader.socket());
            }
        });
        for (const std::string& expected : frames.messages) {
            std::string message;
            EXPECT_EQ(reader.receiveMessage(&message), ApiSocket::Result::Done) << "pieces " << i;
            EXPECT_EQ(message, expected) << "pieces " << i;
        }
        writer.join();
        EXPECT_EQ(reader.bufferedInput(), 0u) << "pieces " << i;
    }
}

// SetUp moves pair.ours into the socket under test, so the tests act as the other side through
// pair.
class Framing : public ::testing::Test {
protected:
    void SetUp() override { establishPlain(socket, std::move(pair.ours)); }

    SocketPairPeer pair;
    ApiSocket socket;
};

} // namespace

TEST_F(Framing, SmallMessagesGoOutPlain)
{
    // 2047 is 0x7ff, one byte short of the size where compression starts, so the text stays plain
    // although the flag is set and it would shrink.
    std::string message = repeatedText(2047);
    ASSERT_EQ(socket.sendMessage(message, true, 0), ApiSocket::Result::Done);
    EXPECT_EQ(pair.readAvailable(), "VM000007ff" + message);
}

TEST_F(Framing, CompressibleMessageFrom2048BytesGoesOutCompressed)
{
    std::string message = repeatedText(2048);
    ASSERT_EQ(socket.sendMessage(message, true, 0), ApiSocket::Result::Done);
    std::string stream = zlibStream(message);
    // The expectation below holds only if the text really shrinks; otherwise the socket would send
    // it plain.
    ASSERT_LT(stream.size(), message.size());
    EXPECT_EQ(pair.readAvailable(), compressedFrame(stream, 2048));

    // Without the compress flag the same message stays plain.
    ASSERT_EQ(socket.sendMessage(message, false, 0), ApiSocket::Result::Done);
    EXPECT_EQ(pair.readAvailable(), "VM00000800" + message);
}

TEST_F(Framing, EachCompressedMessageStandsAlone)
{
    // The socket keeps its compressor between messages: none may depend on an earlier one.
    const std::string messages[] = {repeatedText(5000), randomBytes(4000), std::string(3000, 'a'), repeatedText(5000)};
    for (const std::string& message : messages) {
        ASSERT_EQ(socket.sendMessage(message, true, 0), ApiSocket::Result::Done);
        // The expected stream comes from a fresh compressor each time. The first and last messages
        // are the same text with others in between, so state left over in the socket's compressor
        // would make the last frame differ. Compression is used only when the stream is shorter
        // than the message; the eight inner digits are not counted in that choice.
        const std::string stream = zlibStream(message);
        const std::string expected = stream.size() < message.size() ? compressedFrame(stream, uint32_t(message.size()))
                                                                     : frameHeader("VM", uint32_t(message.size())) + message;
        EXPECT_EQ(pair.readAvailable(), expected) << message.size();
    }
}

TEST_F(Framing, IncompressibleMessageGoesOutPlain)
{
    // Random bytes do not shrink under zlib, so the socket falls back to a plain frame (4000 is
    // 0xfa0) even with the flag set.
    std::string message = randomBytes(4000);
    ASSERT_EQ(socket.sendMessage(message, true, 0), ApiSocket::Result::Done);
    EXPECT_EQ(pair.readAvailable(), "VM00000fa0" + message);
}

TEST_F(Framing, EmptyMessageIsNotSent)
{
    EXPECT_EQ(socket.sendMessage("", true, 0), ApiSocket::Result::Empty);
    EXPECT_EQ(pair.readAvailable(50), "");
}

TEST(FramingWrites, LargeFrameTakesOneFullFirstWriteThenTheRest)
{
    // SOCK_SEQPACKET keeps record boundaries, so each readRecord shows what one write carried. The
    // frame has 10 + 5000 = 5010 bytes: 4096 in the first write, made of the header and 4086
    // message bytes, and 914 in the second.
    SocketPairPeer pair(SOCK_SEQPACKET);
    ApiSocket socket;
    establishPlain(socket, std::move(pair.ours));
    std::string message = randomBytes(5000);
    ASSERT_EQ(socket.sendMessage(message, true, 0), ApiSocket::Result::Done);
    std::string first = pair.readRecord();
    std::string second = pair.readRecord();
    EXPECT_EQ(first.size(), 4096u);
    EXPECT_EQ(second.size(), 914u);
    EXPECT_EQ(first + second, "VM00001388" + message);
}

TEST_F(Framing, ReceiveResults)
{
    std::string ten = "0123456789";
    std::string stream = zlibStream(repeatedText(100));
    // The stream inflates to 100 bytes, so announcing 101 or 99 must fail in either direction. A
    // compressed payload of 5 bytes cannot even hold the eight inner digits. In "bad inner digit",
    // offset 10 is the first inner digit, after two magic characters and eight outer digits. A
    // refused frame must leave the message empty.
    struct Case {
        const char* name;
        std::string bytes;
        int result;
        std::string message;
    } cases[] = {
        {"upper-case digits", "VM0000000A" + ten, ApiSocket::Result::Done, ten},
        {"lower-case digits", "VM0000000a" + ten, ApiSocket::Result::Done, ten},
        {"compressed", compressedFrame(stream, 100), ApiSocket::Result::Done, repeatedText(100)},
        {"bad hex digit", "VM0000001G", ApiSocket::Result::ProtocolError, ""},
        {"length 0", "VM00000000", ApiSocket::Result::Empty, ""},
        {"short compressed payload", "VZ00000005abcde", ApiSocket::Result::ProtocolError, ""},
        {"inflates to less", compressedFrame(stream, 101), ApiSocket::Result::ProtocolError, ""},
        {"inflates to more", compressedFrame(stream, 99), ApiSocket::Result::ProtocolError, ""},
        {"not zlib", compressedFrame("garbage!", 8), ApiSocket::Result::ProtocolError, ""},
        {"bad inner digit", compressedFrame("x", 8).replace(10, 1, "z"), ApiSocket::Result::ProtocolError, ""},
        {"client sees GE as a bad magic", "GET / HTTP/1.1\r\n\r\n", ApiSocket::Result::ProtocolError, ""},
    };
    for (const Case& c : cases) {
        // These hide the fixture's members on purpose: a refused frame can leave unread bytes
        // behind, so each case needs a connection of its own.
        SocketPairPeer pair;
        ApiSocket socket;
        establishPlain(socket, std::move(pair.ours));
        pair.write(c.bytes);
        std::string message;
        EXPECT_EQ(socket.receiveMessage(&message), c.result) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
}

TEST_F(Framing, UnknownMagicIsRefusedWithoutReadingTheLength)
{
    pair.write("XY00000005hello");
    EXPECT_EQ(socket.receiveMessage(nullptr), ApiSocket::Result::ProtocolError);
    char digits[8];
    // The eight length digits are still there to read, so the refusal consumed only the two magic
    // characters.
    ASSERT_TRUE(socket.receiveExact(digits, 8));
    EXPECT_EQ(std::string(digits, 8), "00000005");
}

TEST_F(Framing, AnnouncementsAboveTheLimitAreRefusedBeforeReading)
{
    socket.setMessageLimit(1000);
    // Only the ten header bytes are sent. A reader that went on to the payload would wait for it,
    // while one that refuses at once stands at the start of the next frame, which the second half
    // relies on.
    pair.write(frameHeader("VM", 1001));
    EXPECT_EQ(socket.receiveMessage(nullptr), ApiSocket::Result::ProtocolError);

    // A small compressed frame that claims to inflate past the limit.
    pair.write(compressedFrame(zlibStream("tiny"), 0x7FFFFFFF));
    EXPECT_EQ(socket.receiveMessage(nullptr), ApiSocket::Result::ProtocolError);

    EXPECT_EQ(ApiSocket::kDefaultMessageLimit, size_t(256) << 20);
}

TEST_F(Framing, PeerClosingMidFrameIsAnInputOutputFailure)
{
    // The header promises 0x10 = 16 bytes, but five arrive before the close. That counts as a lost
    // connection, not as a malformed frame.
    pair.write("VM00000010short");
    pair.peer.close();
    EXPECT_EQ(socket.receiveMessage(nullptr), ApiSocket::Result::IoFailure);
}

TEST(FramingRoundTrip, LargeMessagesBothWays)
{
    SocketPairPeer pair;
    ApiSocket sender;
    ApiSocket receiver;
    establishPlain(sender, std::move(pair.ours));
    establishPlain(receiver, std::move(pair.peer), true);
    // One string takes them all, as in a receive loop: each message replaces the one before whole,
    // shorter or longer.
    std::string received;
    const std::string tail = randomBytes(70000);
    for (const std::string& message : {repeatedText(3 << 20), randomBytes(300000), std::string("x"),
                                       randomBytes(500000), std::string(tail.rbegin(), tail.rend())}) {
        // A message of 3 MiB can exceed what the socket buffers hold, so sending may block until
        // the receiver reads; on one thread the test could stall.
        std::thread writer([&] { EXPECT_EQ(sender.sendMessage(message, true, 0), ApiSocket::Result::Done); });
        EXPECT_EQ(receiver.receiveMessage(&received), ApiSocket::Result::Done);
        writer.join();
        // Compared as a bool so that a failure does not print megabytes of data.
        EXPECT_EQ(received == message, true);
    }
}

TEST_F(Framing, WritingToAClosedPeerFailsWithoutASignal)
{
    pair.peer.close();
    // SIGPIPE would end the test binary here.
    EXPECT_EQ(socket.sendMessage(randomBytes(100000), false, 0), ApiSocket::Result::IoFailure);
}

TEST(BufferedReads, FramesSplitAtEveryByteArriveWhole)
{
    SocketPairPeer pair;
    ApiSocket socket;
    establishPlain(socket, std::move(pair.ours));
    // A fault must fail the test, not leave it waiting.
    socket.socket().setReceiveTimeout(10000);
    expectWholeMessagesAtEverySplit(socket, [&](const std::string& piece) { pair.write(piece); });
}

// The peer starts TLS right behind its last plain frame: the reader takes the start of the
// handshake into its buffer with that frame and must hand it to TLS.
TEST(BufferedReads, BytesReadAheadOfASwitchToTlsGoToTheHandshake)
{
    SocketPairPeer pair;
    ApiSocket socket;
    ApiSocket peer;
    establishPlain(socket, std::move(pair.ours));
    establishPlain(peer, std::move(pair.peer));
    socket.socket().setReceiveTimeout(10000);
    peer.socket().setReceiveTimeout(10000);
    const std::string plain = "before TLS";
    // The client's Establish cannot finish until the server side below answers, so it has to run
    // beside it.
    std::thread client([&] {
        EXPECT_EQ(peer.sendMessage(plain, false, 0), ApiSocket::Result::Done);
        peer.attachContext(createClientSecurityContext());
        std::string error;
        EXPECT_TRUE(peer.Establish("VM", "VZ", true, &error)) << error;
    });
    // Both the frame and the client's first handshake bytes are waiting before the first read.
    for (int i = 0; i < 100000; ++i) {
        int queued = 0;
        ::ioctl(socket.socket().handle(), FIONREAD, &queued);
        // The plain frame takes 10 header bytes and 10 of text, so a count above 20 means
        // handshake bytes have arrived behind it.
        if (size_t(queued) > 10 + plain.size())
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::string message;
    ASSERT_EQ(socket.receiveMessage(&message), ApiSocket::Result::Done);
    EXPECT_EQ(message, plain);
    // Makes sure the case really arose: without handshake bytes in the buffer, the rest would pass
    // without testing the handover.
    EXPECT_GT(socket.bufferedInput(), 0u);

    std::string error;
    ApiSecurityContextRef serverContext =
        createServerSecurityContext(serverIdentity().certificatePem, serverIdentity().keyPem, &error);
    ASSERT_TRUE(serverContext) << error;
    socket.attachContext(serverContext);
    EXPECT_TRUE(socket.Establish("VM", "VZ", true, &error)) << error;
    // The client thread changes peer, so it must have ended before peer.isTls() is asked.
    client.join();
    ASSERT_TRUE(socket.isTls() && peer.isTls());
    EXPECT_EQ(socket.bufferedInput(), 0u);

    // The pieces now go through peer.sendAll, which encrypts them; writing to the raw socket would
    // put plain bytes into the TLS stream.
    expectWholeMessagesAtEverySplit(socket, [&](const std::string& piece) {
        EXPECT_TRUE(peer.sendAll(piece.data(), piece.size()));
    });
    // And the other way, through the gathered writes of the side that switched.
    EXPECT_EQ(socket.sendMessage(repeatedText(50000), false, 0), ApiSocket::Result::Done);
    EXPECT_EQ(peer.receiveMessage(&message), ApiSocket::Result::Done);
    EXPECT_TRUE(message == repeatedText(50000));
    peer.close();
    socket.close();
}
