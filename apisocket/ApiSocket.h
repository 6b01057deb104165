#pragma once

#include "apisocket/ApiSecurityContext.h"
#include "apisocket/InputBuffer.h"
#include "arch/NetAddress.h"
#include "arch/Socket.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

class Deflater;
class ReceiveBudget;

// The message socket of an API connection: whole messages in native frames (a two-character
// magic, eight hexadecimal length digits, the payload; zlib for large messages) over plain TCP
// or TLS. A server-role socket also answers a WebSocket upgrade and then speaks WebSocket frames.
class ApiSocket {
public:
    // Results of sendMessage and receiveMessage.
    struct Result {
        enum : int {
            Done = 0,
            IoFailure = 1,
            ProtocolError = 2,
            TooLong = 3,
            Empty = 4,
            ClosedByControlFrame = 6,
            SwitchedToWebSocket = 7,
            PingAnswered = 8,
            // The compressed frame repeats the one kept by the caller: nothing was inflated.
            Repeated = 9,
        };
    };

    // WebSocket message types of sendMessage.
    struct MessageType {
        enum : int { Text = 0, Binary = 1, Pong = 2, Close = 3 };
    };

    enum class Mode { Native = 0, WebSocket = 1 };

    // Received native frames and inflated messages above this size are protocol errors.
    static constexpr size_t kDefaultMessageLimit = size_t(256) << 20;
    // The limit while the peer has not logged in: enough for any login exchange.
    static constexpr size_t kPreLoginMessageLimit = size_t(1) << 20;
    // Messages of WebSocket mode, either way.
    static constexpr size_t kWebSocketMessageLimit = 0x20000;
    // Longest wait for a TLS handshake on a socket that has no receive time-out of its own.
    static constexpr int kHandshakeBoundMs = 120000;

    ApiSocket();
    ~ApiSocket();

    ApiSocket(const ApiSocket&) = delete;
    ApiSocket& operator=(const ApiSocket&) = delete;

    // Client side: takes over a connected socket and the peer's address. A security context,
    // when attached, makes Establish run the TLS handshake.
    void adopt(Socket&& socket, const zx::NetAddress& peer);
    void attachContext(ApiSecurityContextRef context);

    // Installs the frame magics and, with a security context, runs the handshake and (client
    // side, unless skipVerify) checks the server certificate against the trusted store.
    bool Establish(const char* plainMagic, const char* compressedMagic, bool skipVerify, std::string* error);

    // Server side: takes an accepted connection. With a server context (null for plain) the TLS
    // handshake runs at once, bounded by the socket's receive time-out (kHandshakeBoundMs when it
    // has none). The socket then answers a WebSocket upgrade. False with error set when the
    // connection is not usable.
    bool acceptConnection(Socket&& accepted, ApiSecurityContextRef serverContext, std::string* error);

    int sendMessage(const std::string& message, bool compress, int type);
    int receiveMessage(std::string* message);
    // For an answer asked for again and again: a compressed native frame whose bytes equal
    // *previous is not inflated, the result is Repeated and message is not filled. Any other
    // compressed frame's bytes replace *previous once inflated; a plain frame empties it.
    int receiveMessage(std::string* message, std::string* previous);

    bool sendAll(const void* data, size_t length);
    bool receiveExact(void* buffer, size_t length);
    // Reads whatever is available, at most length bytes; -1 on failure or end of stream.
    long receiveSome(void* buffer, size_t length);
    // Bytes already read from the connection that no receive has taken yet.
    size_t bufferedInput() const { return mInput.available(); }

    // The server certificate of a TLS connection as PEM; empty text for a plain connection.
    bool peerCertificatePem(std::string* pem) const;
    // The TLS channel binding of this connection ("tls-exporter", 32 bytes), which both ends
    // compute alike and no relay between them can share; empty for a plain connection. False
    // when the connection offers none (TLS 1.2 without the extended master secret).
    bool channelBinding(std::string* binding) const;

    // Safe from another thread: shuts the connection down (no TLS traffic) so that a blocked
    // read or write fails. Closing stays with the owning thread.
    void shutdownConnection();
    // Sends the TLS close notification (unless already shut down), then frees everything.
    void close();

    bool isOpen() const { return mHandle.isValid(); }
    bool isTls() const { return mSsl != nullptr; }
    bool isServerRole() const { return mServerRole; }
    const Socket& socket() const { return mHandle; }
    const zx::NetAddress& peer() const { return mPeer; }
    Mode mode() const { return mMode; }
    const std::string& webSocketVersion() const { return mWebSocketVersion; }
    const std::string& origin() const { return mOrigin; }
    const std::string& userAgent() const { return mUserAgent; }

    void setMessageLimit(size_t bytes) { mMessageLimit = bytes; }
    // Native messages being received take their bytes from the budget as they grow (null: no
    // budget); one that does not fit is TooLong. The first kUnbudgetedBytes of each message are
    // free, so that small requests get through however full the budget is. The budget must
    // outlive the socket's receives.
    void setReceiveBudget(ReceiveBudget* budget) { mBudget = budget; }
    static constexpr size_t kUnbudgetedBytes = 64 * 1024;
    // Once a native frame has begun, every read must bring bytes within this time, or the receive
    // fails (0: no bound). For sockets without a receive time-out of their own: the socket has
    // none again after each frame.
    void setStallTimeout(int milliseconds) { mStallTimeoutMs = milliseconds; }

private:
    int sendNative(const std::string& message, bool compress);
    int receiveNative(std::string* message, std::string* previous);
    int receiveNativeFrame(std::string* message, std::string* previous);
    // Makes target exactly length received bytes: what it held is overwritten, beyond that it
    // grows as bytes arrive. A Result.
    int receiveGrowing(std::string* target, size_t length);
    // Takes bytes from the receive budget for the message being received; false when they do
    // not fit. releaseBudget gives back all the message took.
    bool takeBudget(size_t bytes);
    void releaseBudget();
    // Encrypts all of data into records gathered under the TLS object; flushTls sends them.
    bool writeTls(const void* data, size_t length);
    // Sends the TLS records that SSL_write gathered.
    bool flushTls();
    // One read from the connection (plain or TLS) into buffer; -1 on failure or end of stream.
    long readConnection(void* buffer, size_t length);
    int sendWebSocket(const std::string& message, int type);
    int receiveWebSocket(std::string* message);
    int answerUpgrade();
    bool sendWebSocketFrame(unsigned char first, const std::string& payload);
    int closeWebSocket(uint16_t code, const char* reason);
    // Reads a frame's masking key (when masked) and appends its unmasked payload to target.
    bool readFramePayload(std::string* target, uint64_t length, bool masked);
    // A control frame inside a fragmented message; -1 when the message goes on.
    int handleInterleavedControl(unsigned opcode, bool fin, uint64_t length, bool masked);

    Socket mHandle;
    SSL* mSsl = nullptr;
    zx::NetAddress mPeer;
    ApiSecurityContextRef mContext;
    const char* mPlainMagic = "VM";
    const char* mCompressedMagic = "VZ";
    Mode mMode = Mode::Native;
    std::string mWebSocketVersion;
    std::string mOrigin;
    std::string mUserAgent;
    std::atomic<bool> mShutDown {false};
    // Small reads (magic, length, small payloads) are served from here, so a whole frame usually
    // takes one read; reads of at least its size go straight to the caller's memory.
    InputBuffer mInput {16 * 1024};

    // Made by the first compressed message and kept for the next ones.
    std::unique_ptr<Deflater> mDeflater;

    bool mServerRole = false;
    size_t mMessageLimit = kDefaultMessageLimit;
    ReceiveBudget* mBudget = nullptr;
    size_t mBudgetTaken = 0;
    // Bytes of the message being received that asked for budget, the free ones included.
    size_t mBudgetAsked = 0;
    int mStallTimeoutMs = 0;
    bool mStallArmed = false;
    // Guards the descriptor between a shut-down from another thread and closing it.
    std::mutex mHandleGuard;
};
