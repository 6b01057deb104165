/*
 * Carries one transfer connection in two forms on the same socket: JSON text messages for control,
 * and raw chunks behind a four-byte length for data. A channel starts either with connect(), which
 * resolves, dials, secures and checks the peer, or with hold() followed by accept() for an
 * incoming connection. An accepted channel keeps the pre-login message limit until markLoggedIn(),
 * while a dialled one gets the full limit at the end of connect(). mGuard covers the raw handle
 * and the login and closed flags, so another thread can query or end the connection while a read
 * blocks.
 */
#include "server/transfer/datachannel.h"

#include "server/hostresolver.h"
#include "server/transfer/keyproof.h"

#include "arch/JsonReader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace {

// Most significant byte first, whatever the host's byte order: 70000 is 0x00011170 and goes out as
// 00 01 11 70.
void putLength(char* at, uint32_t length)
{
    at[0] = static_cast<char>(length >> 24);
    at[1] = static_cast<char>(length >> 16);
    at[2] = static_cast<char>(length >> 8);
    at[3] = static_cast<char>(length);
}

} // namespace

void DataChannel::setBuffers(const Socket& socket) const
{
    const int size = mRequestedBuffer;
    ::setsockopt(socket.handle(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(socket.handle(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

// The TLS layer keeps little unsent data in the kernel; the sender's window relies on both whole
// buffers instead (0 restores the system's limit).
void DataChannel::allowWholeSendBuffer()
{
    const int systemLimit = 0;
    ::setsockopt(mSocket.socket().handle(), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &systemLimit, sizeof systemLimit);
}

namespace {

// Linux reports twice the granted size, the kernel's own bookkeeping included; three quarters
// of the report is payload that fits with room to spare.
size_t grantedPayload(int handle, int option)
{
    int reported = 0;
    socklen_t length = sizeof reported;
    if (::getsockopt(handle, SOL_SOCKET, option, &reported, &length) != 0 || reported <= 0)
        return 0;
    // Dividing first keeps the product within range; a report of 425984 gives 319488. A failed
    // query gives 0 above.
    return size_t(reported) / 4 * 3;
}

} // namespace

size_t DataChannel::sendBufferBytes() const
{
    return grantedPayload(mSocket.socket().handle(), SO_SNDBUF);
}

size_t DataChannel::receiveBufferBytes() const
{
    return grantedPayload(mSocket.socket().handle(), SO_RCVBUF);
}

bool DataChannel::connect(const HostResolver& resolver, const std::string& address, uint16_t port, int timeoutMs,
                          std::string* error, const std::string& pinnedPublicKey)
{
    zx::NetAddress target;
    std::string resolveError;
    if (!resolver.resolve(address, port, &target, &resolveError)) {
        *error = "Cannot resolve the destination address " + address + ": " + resolveError;
        return false;
    }
    Socket socket = Socket::createTcp();
    // Before connecting, because TCP settles its window scaling during the handshake and a larger
    // receive buffer set later may not be fully used.
    setBuffers(socket);
    if (!socket.isValid() || !socket.setNonBlocking(true)) {
        *error = std::string("Cannot create a socket: ") + std::strerror(errno);
        return false;
    }
    if (::connect(socket.handle(), target.sockAddr(), static_cast<socklen_t>(target.length())) != 0
        && errno != EINPROGRESS) {
        *error = "Cannot connect to the destination " + target.text() + ": " + std::strerror(errno);
        return false;
    }
    // Connecting is bounded more tightly than reads, so that stopping never waits long for it.
    const int ready = pollSocket(socket, PollResult::WaitWrite, std::min(timeoutMs, kConnectTimeoutMs));
    // A refused connection also makes the socket writable, so being writable alone does not prove
    // success.
    const int pending = socketPendingError(socket);
    if (ready != PollResult::Writable || pending != 0) {
        *error = "Cannot connect to the destination " + target.text() + ": "
            + (pending ? std::strerror(pending) : "timed out");
        return false;
    }
    // Blocking again, since the send and receive timeouts set next bound blocking calls.
    socket.setNonBlocking(false);
    socket.setNoDelay(true);
    socket.setKeepAlive(30);
    socket.setReceiveTimeout(timeoutMs);
    // A receiver that stops reading must not hold the sender for ever either.
    const timeval sendTimeout {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(socket.handle(), SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    {
        // So that shutdownIfNotLoggedIn can end a connection this side dialled, too.
        std::lock_guard<std::mutex> lock(mGuard);
        // Must come before adopt(), which takes the socket over.
        mHeldHandle = socket.handle();
    }
    mSocket.adopt(std::move(socket), target);
    // Only a target off this host gets a TLS context.
    if (!target.isLoopback()) {
        ApiSecurityContextRef context = createClientSecurityContext();
        if (!context) {
            *error = "Cannot set up TLS for the data connection.";
            return false;
        }
        mSocket.attachContext(context);
    }
    std::string handshakeError;
    if (!mSocket.Establish("VM", "VZ", true, &handshakeError)) {
        *error = "Cannot secure the data connection to " + target.text() + ": " + handshakeError;
        return false;
    }
    allowWholeSendBuffer();
    // An empty pinnedPublicKey skips this check; a certificate that cannot be read counts as a
    // mismatch.
    std::string certificate;
    if (mSocket.isTls() && !pinnedPublicKey.empty()
        && !(mSocket.peerCertificatePem(&certificate) && certificateHasKey(certificate, pinnedPublicKey))) {
        *error = "The destination " + target.text() + " presented a certificate without the public key the "
            "destination names.";
        mSocket.close();
        return false;
    }
    mSocket.setMessageLimit(kMessageLimit);
    return true;
}

void DataChannel::hold(Socket&& socket)
{
    std::lock_guard<std::mutex> lock(mGuard);
    // The number is kept beside the socket because accept() moves mHeld away, while
    // shutdownIfNotLoggedIn() and quietFor() still need the handle.
    mHeldHandle = socket.handle();
    mHeld = std::move(socket);
}

bool DataChannel::accept(ApiSecurityContextRef tls, std::string* error)
{
    // Taken out under the lock, but the handshake runs without it, so a peer that stalls there can
    // still be cut off by shutdownIfNotLoggedIn().
    Socket socket;
    {
        std::lock_guard<std::mutex> lock(mGuard);
        socket = std::move(mHeld);
    }
    setBuffers(socket);
    // Before the handshake, so that no peer gets to make us hold a large message unannounced.
    mSocket.setMessageLimit(kPreLoginMessageLimit);
    if (!mSocket.acceptConnection(std::move(socket), std::move(tls), error))
        return false;
    allowWholeSendBuffer();
    return true;
}

void DataChannel::markLoggedIn()
{
    // Sharing mGuard with shutdownIfNotLoggedIn() means a login is either seen there, and the
    // connection left alone, or comes after the shutdown.
    std::lock_guard<std::mutex> lock(mGuard);
    mLoggedIn = true;
    mSocket.setMessageLimit(kMessageLimit);
}

bool DataChannel::shutdownIfNotLoggedIn()
{
    std::lock_guard<std::mutex> lock(mGuard);
    if (mLoggedIn)
        return false;
    // Shutting down instead of closing wakes a thread blocked on the socket while the descriptor
    // stays reserved, so its number cannot pass to another file in the meantime.
    if (!mClosed && mHeldHandle >= 0)
        ::shutdown(mHeldHandle, SHUT_RDWR);
    mEnding = true;
    return true;
}

bool DataChannel::sendMessage(const std::string& json)
{
    return mSocket.sendMessage(json, false, ApiSocket::MessageType::Text) == ApiSocket::Result::Done;
}

bool DataChannel::receiveMessage(JsonReader& reader, std::string* error)
{
    std::string text;
    const int result = mSocket.receiveMessage(&text);
    if (result != ApiSocket::Result::Done) {
        *error = result == ApiSocket::Result::IoFailure ? "The data connection was closed."
                                                        : "The peer broke the data protocol.";
        return false;
    }
    // Arrays and bare values are refused too, so callers can look up keys in the root straight
    // away.
    if (!reader.parse(text) || reader.root()->kind() != qv::JsonNode::Mapping) {
        *error = "The peer sent a message that is not a JSON object.";
        return false;
    }
    return true;
}

bool DataChannel::sendChunkInPlace(char* data, uint32_t length)
{
    // The caller must own four writable bytes in front of data; they are overwritten so that
    // header and payload leave in one call without a copy. The size_t cast keeps the sum from
    // wrapping for lengths near the 32-bit maximum.
    putLength(data - 4, length);
    return mSocket.sendAll(data - 4, size_t(length) + 4);
}

// A marker takes the place of a length and arrives through receiveChunkHeader(), so its value must
// be one that no real chunk length uses.
bool DataChannel::sendMarker(uint32_t marker)
{
    char header[4];
    putLength(header, marker);
    return mSocket.sendAll(header, sizeof header);
}

bool DataChannel::receiveChunkHeader(uint32_t* length)
{
    // Unsigned, because a signed byte of 0x80 or more would be sign-extended and spoil the higher
    // bytes.
    unsigned char header[4];
    if (!mSocket.receiveExact(header, sizeof header))
        return false;
    *length = (uint32_t(header[0]) << 24) | (uint32_t(header[1]) << 16) | (uint32_t(header[2]) << 8) | header[3];
    return true;
}

bool DataChannel::receiveBytes(char* buffer, size_t length)
{
    return mSocket.receiveExact(buffer, length);
}

void DataChannel::setReceiveTimeout(int timeoutMs)
{
    mSocket.socket().setReceiveTimeout(timeoutMs);
}

void DataChannel::setTimeouts(int timeoutMs)
{
    mSocket.socket().setReceiveTimeout(timeoutMs);
    // The option takes seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
    const timeval sendTimeout {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(mSocket.socket().handle(), SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
}

void DataChannel::shutdown()
{
    // Set first, so that a thread woken by the shutdown already finds the channel ending.
    mEnding = true;
    mSocket.shutdownConnection();
}

std::chrono::milliseconds DataChannel::quietFor() const
{
    // The kernel keeps the count, so the data path pays nothing for it.
    std::lock_guard<std::mutex> lock(mGuard);
    tcp_info info {};
    socklen_t length = sizeof info;
    // A closed channel or a failed query reads as 0, the same as data having just arrived, so it
    // never looks idle.
    if (mClosed || mHeldHandle < 0 || ::getsockopt(mHeldHandle, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(info.tcpi_last_data_recv);
}

void DataChannel::close()
{
    // mClosed changes under the same lock as the close, because the system may reuse the handle's
    // number afterwards; the other users of mHeldHandle test the flag first.
    std::lock_guard<std::mutex> lock(mGuard);
    mSocket.close();
    mHeld.close();
    mClosed = true;
    mEnding = true;
}

void DataChannel::closeAfterPeer(int timeoutMs)
{
    // Unread input at close can make TCP reset the connection and lose data the peer has not read
    // yet, so input is drained first. The deadline is tested between reads and each read has its
    // own timeout, so with 2000 ms the wait can approach 4000 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    mSocket.socket().setReceiveTimeout(timeoutMs);
    char sink[16384];
    while (std::chrono::steady_clock::now() < deadline && mSocket.receiveSome(sink, sizeof sink) > 0) {
    }
    close();
}
