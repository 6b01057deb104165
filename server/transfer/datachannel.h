#pragma once

#include "apisocket/ApiSocket.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

class HostResolver;
class JsonReader;

// The connection between a sending and a receiving server. Control messages are JSON texts in
// the API's native frames; file contents follow as chunks of a 4-byte big-endian length and the
// bytes. Plain towards 127.0.0.1, TLS to any other address. The receiver proves its key by a
// signature bound to this connection (keyproof.h); where the key is pinned, its TLS certificate
// must carry that key as well.
class DataChannel {
public:
    // Chunk lengths with a meaning of their own.
    static constexpr uint32_t kEndOfFile = 0;
    static constexpr uint32_t kSourceFailed = 0xFFFFFFFF; // a JSON message with the reason follows
    static constexpr uint32_t kAbort = 0xFFFFFFFE;        // likewise; the sender gives up
    static constexpr uint32_t kMaxChunk = 4u << 20;
    static constexpr size_t kMessageLimit = 4u << 20;
    // Until the peer has logged in (hello, pings, the login itself), as on the API port.
    static constexpr size_t kPreLoginMessageLimit = ApiSocket::kPreLoginMessageLimit;
    // Send and receive buffer of both ends (fixed, not left to the system's tuning).
    static constexpr int kSocketBuffer = 8 << 20;
    static constexpr int kConnectTimeoutMs = 10000;
    // How long a side that gives up waits for the peer to read its reason and close.
    static constexpr int kLingerMs = 2000;

    // The socket buffer size to ask for (before connect or accept); kSocketBuffer unless set.
    void setRequestedBuffer(int bytes) { mRequestedBuffer = bytes; }

    // Sender side. timeoutMs bounds the connect and every later read. With a pinned public key
    // (base64 DER), a TLS peer must present a certificate with that key before anything is sent.
    bool connect(const HostResolver& resolver, const std::string& address, uint16_t port, int timeoutMs,
                 std::string* error, const std::string& pinnedPublicKey = {});
    // Receiver side: hold() keeps an accepted connection (on the accepting thread), accept()
    // then runs its handshake (tls null for plain) on the connection's own thread.
    void hold(Socket&& socket);
    bool accept(ApiSecurityContextRef tls, std::string* error);
    // The peer has logged in: it may send full-size messages and is no longer a stranger that
    // shutdownIfNotLoggedIn may end.
    void markLoggedIn();
    bool loggedIn() const { return mLoggedIn; }
    // From another thread: ends the connection, its handshake included, unless the peer has
    // logged in. False when it had.
    bool shutdownIfNotLoggedIn();
    // shutdownIfNotLoggedIn or shutdown has ended the connection, or it is closed.
    bool ending() const { return mEnding; }
    // From another thread: how long ago the peer last sent data (zero when not known).
    std::chrono::milliseconds quietFor() const;

    bool sendMessage(const std::string& json);
    // Receives one message and parses it into reader; false with error set otherwise.
    bool receiveMessage(JsonReader& reader, std::string* error);

    // Sends a chunk whose 4 header bytes come right before data (data - 4 must be writable).
    bool sendChunkInPlace(char* data, uint32_t length);
    bool sendMarker(uint32_t marker);
    bool receiveChunkHeader(uint32_t* length);
    bool receiveBytes(char* buffer, size_t length);

    void setReceiveTimeout(int timeoutMs);
    // Bounds every later read and write (a connection this side accepted has neither bound).
    void setTimeouts(int timeoutMs);
    // From another thread: makes blocked reads and writes fail.
    void shutdown();
    void close();
    // Closes after the peer has closed (or timeoutMs has passed), dropping what it still sends:
    // closing with its data unread resets the connection, and the peer could lose our last message.
    void closeAfterPeer(int timeoutMs);
    const zx::NetAddress& peer() const { return mSocket.peer(); }
    // The TLS channel binding (empty for a plain connection); false when there is none to have.
    bool channelBinding(std::string* binding) const { return mSocket.channelBinding(binding); }
    // Payload bytes the connection's send (receive) buffer holds for sure: the kernel may grant
    // less than kSocketBuffer (it caps requests at net.core.wmem_max / rmem_max).
    size_t sendBufferBytes() const;
    size_t receiveBufferBytes() const;

private:
    void setBuffers(const Socket& socket) const;
    void allowWholeSendBuffer();

    ApiSocket mSocket;
    int mRequestedBuffer = kSocketBuffer;
    // Receiver side: the accepted socket until accept() takes it, and its descriptor, which
    // shutdownIfNotLoggedIn uses while the handshake runs. The guard keeps the number from being
    // closed (and reused) under it.
    Socket mHeld;
    int mHeldHandle = -1;
    mutable std::mutex mGuard;
    bool mClosed = false;
    std::atomic<bool> mLoggedIn {false};
    std::atomic<bool> mEnding {false};
};
