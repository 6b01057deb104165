/*
 * Moves whole messages over a connection and hides whether plain TCP or TLS carries them. Sending
 * builds a header and payload and passes them to sendAll or, under TLS, to writeTls and flushTls;
 * receiving goes through receiveExact, which feeds on the read-ahead buffer and readConnection. A
 * connection starts with adopt, optionally attachContext, then Establish; acceptConnection runs
 * all three for a server. Once a context is attached, nothing is sent until the TLS object exists.
 * One thread owns the socket, and shutdownConnection is the call meant for others.
 */
#include "apisocket/ApiSocket.h"

#include "apisocket/Deflater.h"
#include "apisocket/ReceiveBudget.h"

#include "arch/Logger.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <zlib.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr size_t kFirstWrite = 4096;
constexpr size_t kHeaderSize = 10;
constexpr size_t kLengthDigits = 8;
constexpr uint64_t kMaxFrameLength = 0xFFFFFFFFu;
// Payloads are read and inflated in steps of this size, so memory follows the bytes that came.
constexpr size_t kReceiveChunk = 64 * 1024;
// TLS reads of at least this size go straight to the caller's memory.
constexpr size_t kDirectTlsRead = 4096;
// Deflate cannot shrink data by more than about 1032:1; an announcement beyond that is a lie.
constexpr uint64_t kMaxInflateRatio = 1040;

// Inflates a zlib stream that must produce exactly `expected` bytes, growing the output as it goes.
bool inflateBounded(const char* data, size_t length, size_t expected, std::string* out)
{
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = static_cast<uInt>(length);
    int rc = Z_OK;
    // The output holds at most the expected bytes at the top of the loop, so step is at least 1.
    // For 100000 expected bytes the steps are 65536 and then, once that is filled, 34465, which
    // leaves room for the one byte too many.
    while (rc == Z_OK) {
        const size_t produced = out->size();
        // One byte beyond the announcement is room enough to notice a stream that runs long.
        const size_t step = std::min(kReceiveChunk, expected + 1 - produced);
        out->resize(produced + step);
        stream.next_out = reinterpret_cast<Bytef*>(out->data() + produced);
        stream.avail_out = static_cast<uInt>(step);
        rc = ::inflate(&stream, Z_NO_FLUSH);
        out->resize(produced + step - stream.avail_out);
        if (out->size() > expected || (rc == Z_BUF_ERROR && stream.avail_in == 0))
            break;
        if (rc == Z_BUF_ERROR)
            rc = Z_OK;
    }
    // Z_STREAM_END also means that the checksum matched; a stream shorter than announced fails the
    // size test.
    const bool complete = rc == Z_STREAM_END && out->size() == expected;
    inflateEnd(&stream);
    return complete;
}

void writeLength(char* target, uint32_t length)
{
    // Exactly eight lower-case digits with leading zeros, 2048 becoming 00000800; the ninth byte
    // is for snprintf's terminator, which is not copied.
    char digits[kLengthDigits + 1];
    std::snprintf(digits, sizeof digits, "%8.8x", length);
    std::memcpy(target, digits, kLengthDigits);
}

// Eight hexadecimal digits, either case.
bool parseLength(const char* digits, uint32_t* length)
{
    uint32_t value = 0;
    for (size_t i = 0; i < kLengthDigits; ++i) {
        char c = digits[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // Each digit adds four bits, so eight fill the 32-bit value and cannot overflow it:
        // 0000080A gives 2058.
        value = (value << 4) | digit;
    }
    *length = value;
    return true;
}

void logMissingEstablish()
{
    if (logMessage(LogLevel::Fatal, __FILE__, __LINE__, nullptr, "nullptr == mContext", "%s",
                   "Establish() must be called before send or recv."))
        breakIntoDebugger();
}

} // namespace

ApiSocket::ApiSocket() = default;

ApiSocket::~ApiSocket()
{
    close();
}

void ApiSocket::adopt(Socket&& socket, const zx::NetAddress& peer)
{
    // Called before locking, since close takes the same mutex. It also drops the security context,
    // so attachContext has to come after adopt.
    close();
    std::lock_guard guard(mHandleGuard);
    mHandle = std::move(socket);
    mPeer = peer;
    mServerRole = false;
}

void ApiSocket::attachContext(ApiSecurityContextRef context)
{
    mContext = std::move(context);
}

bool ApiSocket::Establish(const char* plainMagic, const char* compressedMagic, bool skipVerify,
                          std::string* error)
{
    if (error)
        *error = "Failed to establish secure connection.";
    if (!plainMagic || !compressedMagic || std::strlen(plainMagic) != 2 || std::strlen(compressedMagic) != 2) {
        LOG_ERROR("Invalid header magic number");
        return false;
    }
    if (!mHandle.isValid())
        return false;
    // Only the pointers are kept, so the caller's strings must outlive their use by this socket.
    mPlainMagic = plainMagic;
    mCompressedMagic = compressedMagic;
    // A plain connection ends here. It can turn to TLS later by attachContext and a second call.
    if (!mContext) {
        if (error)
            error->clear();
        return true;
    }
    if (mSsl)
        return false;
    // Whatever arrived behind the last plain frame already belongs to the handshake.
    mSsl = mContext->createSsl(mHandle.handle(), mPeer, mInput.takeAll());
    if (!mSsl)
        return false;

    if (mContext->isClient() && skipVerify)
        LOG_WARNING("The connection to %s does not verify the server's certificate", mPeer.text().c_str());
    if (mContext->isClient() && !skipVerify) {
        // The handshake itself does not fail on an untrusted chain, as the client context sets no
        // verify mode; the verdict is read here. The certificate is asked for first because the
        // verify result is also X509_V_OK when the server sent none.
        X509* certificate = SSL_get1_peer_certificate(mSsl);
        if (!certificate) {
            if (error)
                *error = "Certificate verification failed: no server certificate.";
            return false;
        }
        X509_free(certificate);
        long verdict = SSL_get_verify_result(mSsl);
        if (verdict != X509_V_OK) {
            if (error)
                *error = "Certificate verification failed: server identity not recognized.[Error No: "
                    + std::to_string(verdict) + "]";
            return false;
        }
    }
    if (error)
        error->clear();
    return true;
}

bool ApiSocket::acceptConnection(Socket&& accepted, ApiSecurityContextRef serverContext, std::string* error)
{
    zx::NetAddress peer;
    accepted.peerAddress(&peer);
    // A client that never finishes the handshake must not hold the server for ever.
    int previousTimeout = -1;
    // All of this is read from accepted before it is moved away. Only a socket without a time-out
    // gets the bound, and just for the handshake: one with its own time-out of 5000 ms, say, keeps
    // it.
    bool bounded = serverContext && accepted.receiveTimeout(&previousTimeout) && previousTimeout == 0
        && accepted.setReceiveTimeout(kHandshakeBoundMs);
    adopt(std::move(accepted), peer);
    mServerRole = true;
    attachContext(std::move(serverContext));
    bool established = Establish("VM", "VZ", true, error);
    if (bounded)
        mHandle.setReceiveTimeout(previousTimeout);
    return established;
}

int ApiSocket::sendMessage(const std::string& message, bool compress, int type)
{
    if (mMode == Mode::WebSocket)
        return sendWebSocket(message, type);
    return sendNative(message, compress);
}

int ApiSocket::receiveMessage(std::string* message)
{
    return receiveMessage(message, nullptr);
}

int ApiSocket::receiveMessage(std::string* message, std::string* previous)
{
    if (mMode == Mode::WebSocket)
        return receiveWebSocket(message);
    return receiveNative(message, previous);
}

int ApiSocket::sendNative(const std::string& message, bool compress)
{
    if (message.size() > kMaxFrameLength)
        return Result::TooLong;
    if (message.empty())
        return Result::Empty;

    const char* magic = mPlainMagic;
    const char* payload = message.data();
    size_t payloadLength = message.size();
    std::unique_ptr<char[]> compressed;
    if (compress && message.size() >= 2048) {
        uLongf bound = compressBound(message.size());
        // The compressed payload begins with the message's original size in eight digits, which
        // the receiver needs to bound inflation; the zlib stream follows.
        compressed.reset(new char[bound + kLengthDigits]);
        writeLength(compressed.get(), static_cast<uint32_t>(message.size()));
        if (!mDeflater)
            mDeflater = std::make_unique<Deflater>();
        size_t streamLength = 0;
        // A failed compression, or one whose stream is not smaller than the message, falls back to
        // the plain frame set up above.
        if (mDeflater->compress(message.data(), message.size(), compressed.get() + kLengthDigits, bound, &streamLength)
            && streamLength < message.size()) {
            magic = mCompressedMagic;
            payload = compressed.get();
            payloadLength = streamLength + kLengthDigits;
        }
    }

    char first[kFirstWrite];
    // The header and up to 4086 payload bytes share one buffer, so a small frame leaves in a
    // single send. A plain payload of 10000 bytes goes as 4096 bytes, header included, and then
    // 5914.
    size_t head = std::min(payloadLength, kFirstWrite - kHeaderSize);
    first[0] = magic[0];
    first[1] = magic[1];
    writeLength(first + 2, static_cast<uint32_t>(payloadLength));
    std::memcpy(first + kHeaderSize, payload, head);
    const char* rest = payload + head;
    const size_t restLength = payloadLength - head;
    if (mSsl) {
        // One flush for the whole frame, so its records leave in as few sends as possible.
        const bool sent = writeTls(first, kHeaderSize + head) && writeTls(rest, restLength) && flushTls();
        return sent ? Result::Done : Result::IoFailure;
    }
    if (!sendAll(first, kHeaderSize + head))
        return Result::IoFailure;
    if (restLength > 0 && !sendAll(rest, restLength))
        return Result::IoFailure;
    return Result::Done;
}

int ApiSocket::receiveNative(std::string* message, std::string* previous)
{
    const int result = receiveNativeFrame(message, previous);
    // Cleanup sits in this wrapper so that every exit of receiveNativeFrame gives back its budget
    // and lifts the stall time-out.
    releaseBudget();
    if (mStallArmed) {
        mHandle.setReceiveTimeout(0);
        mStallArmed = false;
    }
    return result;
}

bool ApiSocket::takeBudget(size_t bytes)
{
    if (!mBudget)
        return true;
    // The free part is used up over the whole message, compressed and inflated bytes alike. A
    // compressed payload of 50000 bytes is free; inflating it to 200000 then finds 15536 free
    // bytes left and takes 184464 from the budget.
    const size_t free = mBudgetAsked < kUnbudgetedBytes ? std::min(bytes, kUnbudgetedBytes - mBudgetAsked) : 0;
    if (!mBudget->take(bytes - free))
        return false;
    mBudgetAsked += bytes;
    mBudgetTaken += bytes - free;
    return true;
}

void ApiSocket::releaseBudget()
{
    if (mBudget)
        mBudget->give(mBudgetTaken);
    mBudgetTaken = 0;
    mBudgetAsked = 0;
}

int ApiSocket::receiveNativeFrame(std::string* message, std::string* previous)
{
    char magic[2];
    if (!receiveExact(magic, 2))
        return Result::IoFailure;
    if (magic[0] == 'G' && magic[1] == 'E') {
        // Only a server answers an upgrade; to a client these bytes are just a bad magic.
        if (!mServerRole)
            return Result::ProtocolError;
        return answerUpgrade();
    }
    bool compressed = magic[0] == mCompressedMagic[0] && magic[1] == mCompressedMagic[1];
    if (!compressed && !(magic[0] == mPlainMagic[0] && magic[1] == mPlainMagic[1]))
        return Result::ProtocolError;
    // Idle between messages is fine; a message that stops arriving is not.
    if (mStallTimeoutMs > 0)
        mStallArmed = mHandle.setReceiveTimeout(mStallTimeoutMs);

    char digits[kLengthDigits];
    if (!receiveExact(digits, kLengthDigits))
        return Result::IoFailure;
    uint32_t length = 0;
    if (!parseLength(digits, &length))
        return Result::ProtocolError;
    // An empty frame is fully consumed at this point, so the next receive starts at the next
    // frame; a length refused below leaves its payload unread.
    if (length == 0)
        return Result::Empty;
    // Refused before allocating: a peer must not make us reserve gigabytes.
    if (length > mMessageLimit)
        return Result::ProtocolError;

    // A plain payload goes straight into the caller's string, reusing its capacity. It grows as
    // bytes arrive, so an announcement alone reserves nothing.
    std::string scratch;
    // When no message is wanted the payload is still read, into scratch, to keep the stream in
    // step. Compressed bytes go there too, so the caller's string stays as it was until inflation
    // succeeds.
    std::string& payload = message && !compressed ? *message : scratch;
    const int received = receiveGrowing(&payload, length);
    if (received != Result::Done) {
        payload.clear();
        return received;
    }
    if (!compressed) {
        if (previous)
            previous->clear();
        return Result::Done;
    }
    if (previous && payload == *previous)
        return Result::Repeated;
    // Emptied before anything can fail, so that a frame which never became a message cannot later
    // be taken for a repeat.
    if (previous)
        previous->clear();

    uint32_t inflatedLength = 0;
    if (length < kLengthDigits || !parseLength(payload.data(), &inflatedLength))
        return Result::ProtocolError;
    const uint64_t streamLength = length - kLengthDigits;
    // A stream of 100 bytes may announce at most 104000. The multiplication is done in 64 bits, so
    // it cannot overflow.
    if (inflatedLength > mMessageLimit || inflatedLength > streamLength * kMaxInflateRatio)
        return Result::ProtocolError;
    // The compressed payload's bytes stay counted as well, since both buffers exist at once.
    if (!takeBudget(inflatedLength))
        return Result::TooLong;
    std::string inflated;
    if (!inflateBounded(payload.data() + kLengthDigits, streamLength, inflatedLength, &inflated))
        return Result::ProtocolError;
    if (previous)
        *previous = std::move(payload);
    if (message)
        *message = std::move(inflated);
    return Result::Done;
}

int ApiSocket::receiveGrowing(std::string* target, size_t length)
{
    // Bytes the string already holds are overwritten in place: zero-filling them first would
    // cost as much as receiving them again (a receive loop that reuses one string pays it on
    // every message otherwise).
    size_t received = 0;
    while (received < length) {
        // 150000 bytes come in chunks of 65536, 65536 and 18928, each asked of the budget before
        // the string grows.
        const size_t chunk = std::min(kReceiveChunk, length - received);
        if (!takeBudget(chunk))
            return Result::TooLong;
        if (target->size() < received + chunk)
            target->resize(received + chunk);
        if (!receiveExact(target->data() + received, chunk))
            return Result::IoFailure;
        received += chunk;
    }
    // Cuts off what a longer earlier message left behind.
    target->resize(length);
    return Result::Done;
}

bool ApiSocket::sendAll(const void* data, size_t length)
{
    if (!mHandle.isValid())
        return false;
    if (mSsl)
        return writeTls(data, length) && flushTls();
    const char* next = static_cast<const char*>(data);
    size_t remaining = length;
    // A context without a TLS object means that Establish has not done its handshake; sending now
    // would put the data on the wire in clear.
    if (mContext) {
        logMissingEstablish();
        return false;
    }
    while (remaining > 0) {
        long rc = sendNoSignal(mHandle.handle(), next, remaining);
        if (rc >= 0) {
            next += rc;
            remaining -= rc;
        } else if (socketErrorCode(errno) != SocketError::Interrupted) {
            return false;
        }
    }
    return true;
}

bool ApiSocket::writeTls(const void* data, size_t length)
{
    if (!mHandle.isValid())
        return false;
    const char* next = static_cast<const char*>(data);
    size_t remaining = length;
    while (remaining > 0) {
        int chunk = static_cast<int>(std::min<size_t>(remaining, INT_MAX));
        // On a retry the loop passes the same pointer and length again, as SSL_write demands.
        int rc = SSL_write(mSsl, next, chunk);
        if (rc > 0) {
            next += rc;
            remaining -= rc;
        } else if (!BIO_test_flags(SSL_get_wbio(mSsl), BIO_FLAGS_SHOULD_RETRY)) {
            return false;
        } else if (!mHandle.isNonBlocking() && socketErrorCode(errno) == SocketError::WouldBlock) {
            // A blocking socket that says "would block" has hit its send time-out.
            return false;
        }
    }
    return true;
}

bool ApiSocket::flushTls()
{
    // The records of SSL_write are gathered under the TLS object; they leave here.
    BIO* bio = SSL_get_wbio(mSsl);
    while (BIO_flush(bio) <= 0) {
        if (!BIO_should_retry(bio))
            return false;
        if (!mHandle.isNonBlocking() && socketErrorCode(errno) == SocketError::WouldBlock)
            return false;
    }
    return true;
}

bool ApiSocket::receiveExact(void* buffer, size_t length)
{
    if (!mHandle.isValid())
        return false;
    char* next = static_cast<char*>(buffer);
    size_t remaining = length;
    // Buffered bytes come first, or the stream would be read out of order. If more is needed after
    // this, the buffer is empty, which space() requires.
    const size_t taken = mInput.take(next, remaining);
    next += taken;
    remaining -= taken;
    // A TLS read takes no more than it is asked for (the rest of a record waits, decrypted, in
    // the TLS object), so there only small reads need the buffer; going through it would copy
    // the tail of every large read once more.
    const size_t direct = mSsl ? kDirectTlsRead : mInput.capacity();
    while (remaining > 0) {
        // On a plain connection the 2-byte read of the magic may fetch a whole frame into the
        // buffer, while a chunk of 65536 bypasses it until fewer than 16384 bytes remain.
        if (remaining >= direct) {
            const long rc = readConnection(next, remaining);
            if (rc < 0)
                return false;
            next += rc;
            remaining -= rc;
            continue;
        }
        const long rc = readConnection(mInput.space(), mInput.capacity());
        if (rc < 0)
            return false;
        mInput.filled(static_cast<size_t>(rc));
        const size_t copied = mInput.take(next, remaining);
        next += copied;
        remaining -= copied;
    }
    return true;
}

long ApiSocket::receiveSome(void* buffer, size_t length)
{
    if (!mHandle.isValid() || length == 0)
        return -1;
    // What is buffered is returned without touching the connection, even if it is less than
    // length, so the call does not block for more.
    if (mInput.available() > 0)
        return static_cast<long>(mInput.take(buffer, length));
    return readConnection(buffer, length);
}

long ApiSocket::readConnection(void* buffer, size_t length)
{
    if (!mHandle.isValid())
        return -1;
    const int chunk = static_cast<int>(std::min<size_t>(length, INT_MAX));
    for (;;) {
        long rc;
        if (mSsl) {
            rc = SSL_read(mSsl, buffer, chunk);
            if (rc > 0)
                return rc;
            // A blocking socket that says "would block" has hit its receive time-out.
            if (!BIO_test_flags(SSL_get_rbio(mSsl), BIO_FLAGS_SHOULD_RETRY)
                || (!mHandle.isNonBlocking() && socketErrorCode(errno) == SocketError::WouldBlock))
                return -1;
            continue;
        }
        if (mContext) {
            logMissingEstablish();
            return -1;
        }
        rc = ::recv(mHandle.handle(), buffer, chunk, 0);
        if (rc > 0)
            return rc;
        // Zero means the peer ended the stream. An expired receive time-out also fails here; just
        // an interrupted call is repeated.
        if (rc == 0 || socketErrorCode(errno) != SocketError::Interrupted)
            return -1;
    }
}

bool ApiSocket::peerCertificatePem(std::string* pem) const
{
    if (!mContext) {
        if (pem)
            pem->clear();
        return true;
    }
    if (!mSsl)
        return false;
    X509* certificate = SSL_get1_peer_certificate(mSsl);
    if (!certificate) {
        LOG_ASSERT_MSG("Failed to fetch SSL peer certificate.");
        return false;
    }
    std::string text;
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio && PEM_write_bio_X509(bio, certificate) == 1) {
        BUF_MEM* buffer = nullptr;
        BIO_get_mem_ptr(bio, &buffer);
        if (buffer && buffer->data)
            text.assign(buffer->data, buffer->length);
    }
    BIO_free(bio);
    X509_free(certificate);
    if (pem)
        *pem = text;
    return true;
}

bool ApiSocket::channelBinding(std::string* binding) const
{
    binding->clear();
    if (!mContext)
        return true;
    // Without the extended master secret a TLS 1.2 session's secret is not bound to its handshake,
    // so two connections through a relay could share it.
    if (!mSsl || (SSL_version(mSsl) < TLS1_3_VERSION && SSL_get_extms_support(mSsl) != 1))
        return false;
    static const char kLabel[] = "EXPORTER-Channel-Binding";
    unsigned char bytes[32];
    // The label goes without its terminating zero, and no context value is used; both ends must
    // pass exactly the same to get equal bytes.
    if (SSL_export_keying_material(mSsl, bytes, sizeof bytes, kLabel, sizeof kLabel - 1, nullptr, 0, 0) != 1)
        return false;
    binding->assign(reinterpret_cast<const char*>(bytes), sizeof bytes);
    return true;
}

void ApiSocket::shutdownConnection()
{
    // The lock keeps close from releasing the descriptor between the check and the shut-down, when
    // its number could already belong to another file.
    std::lock_guard guard(mHandleGuard);
    if (mHandle.isValid())
        ::shutdown(mHandle.handle(), SHUT_RDWR);
    // Tells close to skip the TLS close notification, which could not be sent any more.
    mShutDown = true;
}

void ApiSocket::close()
{
    // Done before taking the lock: the notification may block in a send, and shutdownConnection
    // must still be able to cut it short.
    if (!mShutDown) {
        if (mSsl)
            SSL_shutdown(mSsl);
        ERR_clear_error();
    }
    std::lock_guard guard(mHandleGuard);
    if (!mShutDown && mHandle.isValid())
        ::shutdown(mHandle.handle(), SHUT_RDWR);
    if (mSsl)
        SSL_free(mSsl);
    mSsl = nullptr;
    mHandle.close();
    mInput.clear();
    mContext.reset();
    // Reset so that adopt can reuse the object.
    mShutDown = false;
    mPeer = zx::NetAddress();
}
