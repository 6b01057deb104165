/*
 * Builds and owns the OpenSSL contexts behind API connections and runs the handshake of each
 * connection. createTlsContext must succeed first, because setTrustedCertificates, setIdentity and
 * createSsl all refuse to work without its result; the two factory functions take care of that
 * order. PEM text enters through memory BIOs, and readers of several blocks tell a proper end from
 * a defect by the error OpenSSL leaves in its queue. That queue is state shared by the whole
 * thread, which is why it is cleared around so many calls.
 */
#include "apisocket/ApiSecurityContext.h"

#include "apisocket/TlsSocketBio.h"
#include "arch/Logger.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

namespace {

bool sInitialized = false;

constexpr const char* kTls12Ciphers = "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                      "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                      "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

BioPtr memoryBioWith(const std::string& text)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio)
        return nullptr;
    if (BIO_write(bio.get(), text.data(), static_cast<int>(text.size())) != static_cast<int>(text.size()))
        return nullptr;
    return bio;
}

std::string memoryBioText(BIO* bio)
{
    BUF_MEM* buffer = nullptr;
    BIO_get_mem_ptr(bio, &buffer);
    if (!buffer || !buffer->data)
        return std::string();
    return std::string(buffer->data, buffer->length);
}

// A PEM sequence ends cleanly only when no further block starts.
bool endedAtNoStartLine()
{
    // Peeking leaves the error queued, so a caller can still report it. The caller must have
    // cleared the queue before its first read; with an empty queue the code is 0 and the answer is
    // false.
    unsigned long error = ERR_peek_last_error();
    return !ERR_SYSTEM_ERROR(error) && ERR_GET_LIB(error) == ERR_LIB_PEM
        && ERR_GET_REASON(error) == PEM_R_NO_START_LINE;
}

const char* handshakeErrorName(int kind)
{
    switch (kind) {
    case SSL_ERROR_NONE: return "none";
    case SSL_ERROR_SSL: return "non-recoverable error";
    case SSL_ERROR_WANT_READ: return "want read";
    case SSL_ERROR_WANT_WRITE: return "want write";
    case SSL_ERROR_WANT_X509_LOOKUP: return "want x509 lookup";
    case SSL_ERROR_SYSCALL: return "syscall";
    case SSL_ERROR_ZERO_RETURN: return "zero return";
    case SSL_ERROR_WANT_CONNECT: return "want connect";
    case SSL_ERROR_WANT_ACCEPT: return "want accept";
    case SSL_ERROR_WANT_ASYNC: return "want async";
    case SSL_ERROR_WANT_ASYNC_JOB: return "want async job";
    case SSL_ERROR_WANT_CLIENT_HELLO_CB: return "want hello cb";
    default: return "unknown";
    }
}

int serverMinimumVersion()
{
    // Read while a server context is being created, so a later change of the setting leaves
    // existing contexts alone. Values outside 0 to 3 fall back to TLS 1.2.
    switch (ApiSecurityContext::sServerMinimumTls) {
    case 0: return TLS1_VERSION;
    case 1: return TLS1_1_VERSION;
    case 3: return TLS1_3_VERSION;
    default: return TLS1_2_VERSION;
    }
}

} // namespace

int ApiSecurityContext::sServerMinimumTls = 2;

std::string tlsErrorReason()
{
    const char* reason = ERR_reason_error_string(ERR_get_error());
    return reason ? reason : "unknown error";
}

ApiSecurityContext::ApiSecurityContext(bool isClient) : mIsClient(isClient ? 1 : 0) {}

ApiSecurityContext::~ApiSecurityContext()
{
    // The TLS context holds references of its own to the certificate and key, so each free below
    // drops just the one this object owns.
    if (mSslContext)
        SSL_CTX_free(mSslContext);
    if (mCertificate)
        X509_free(mCertificate);
    if (mKey)
        EVP_PKEY_free(mKey);
}

void ApiSecurityContext::initialize()
{
    ZX_VERIFY(!sInitialized);
    sInitialized = true;
    // A minimum chosen before this call is lost; set it afterwards.
    sServerMinimumTls = 2;
}

void ApiSecurityContext::shutdown()
{
    ZX_VERIFY(sInitialized);
    sInitialized = false;
}

bool ApiSecurityContext::isInitialized()
{
    return sInitialized;
}

void ApiSecurityContext::addRef()
{
    mRefCount.fetch_add(1, std::memory_order_relaxed);
}

void ApiSecurityContext::releaseRef()
{
    // fetch_sub returns the count before the decrement: with two holders the first release sees 2,
    // and the second sees 1 and deletes. Acquire-release makes the other holders' writes visible
    // to the destructor. The object must therefore come from new.
    if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// Starts from nothing each time: a repeated call also drops the trusted certificates and the
// identity, which must then be installed again. After a failure the object has no TLS context.
bool ApiSecurityContext::createTlsContext()
{
    if (mSslContext)
        SSL_CTX_free(mSslContext);
    if (mCertificate)
        X509_free(mCertificate);
    if (mKey)
        EVP_PKEY_free(mKey);
    // Nulled before anything can fail, or the destructor would free them a second time.
    mSslContext = nullptr;
    mCertificate = nullptr;
    mKey = nullptr;

    SSL_CTX* context = SSL_CTX_new(mIsClient ? TLS_client_method() : TLS_server_method());
    if (!context) {
        LOG_ERROR("Failed to create TLS context: %s", tlsErrorReason().c_str());
        return false;
    }
    int minimum = mIsClient ? TLS1_2_VERSION : serverMinimumVersion();
    if (!SSL_CTX_set_min_proto_version(context, minimum)) {
        SSL_CTX_free(context);
        LOG_ERROR("Failed to create TLS context: %s", tlsErrorReason().c_str());
        return false;
    }
    // TLS 1.2 only with forward secrecy and authenticated encryption; TLS 1.3 suites are all of that.
    if (SSL_CTX_set_cipher_list(context, kTls12Ciphers) != 1) {
        SSL_CTX_free(context);
        LOG_ERROR("Failed to create TLS context: %s", tlsErrorReason().c_str());
        return false;
    }
    // Large messages are compressed by the framing; TLS compression is never used.
    SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION);
    // No read-ahead here: the socket layer reads ahead. OpenSSL's own read-ahead moves the
    // records left in its buffer to the front before each one is decrypted, which copies bulk
    // data about one and a half times over.
    if (!mIsClient) {
        // AES-128-GCM first: it is as safe for this use and moves bulk data much faster.
        SSL_CTX_set_ciphersuites(context, "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256");
        // Without this option the client's order of preference would decide, and the list above
        // would only limit the choice.
        SSL_CTX_set_options(context, SSL_OP_CIPHER_SERVER_PREFERENCE);
    }
    mSslContext = context;
    return true;
}

// Fills a fresh store and swaps it in at the end, so a bundle with a defect leaves the earlier
// trust in force. An empty bundle gives an empty store, against which no server certificate
// verifies.
bool ApiSecurityContext::setTrustedCertificates(const std::string& pem)
{
    if (!mSslContext)
        return false;
    X509_STORE* store = X509_STORE_new();
    if (!store)
        return false;
    // Pinned certificates are trust anchors of their own, so pinning a leaf issued by a CA works.
    X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);

    BioPtr bio = memoryBioWith(pem);
    bool ok = bio != nullptr;
    ERR_clear_error();
    while (ok) {
        X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
        if (!certificate)
            break;
        // The store takes a reference of its own, so ours is released whether or not the add
        // worked.
        ok = X509_STORE_add_cert(store, certificate) == 1;
        X509_free(certificate);
    }
    // A null certificate ended the loop either at the end of the text or at a damaged block; only
    // the first is acceptable.
    if (ok && !endedAtNoStartLine()) {
        LOG_ERROR("Failed to add verify cert: %s", tlsErrorReason().c_str());
        ok = false;
    }
    ERR_clear_error();
    // On success the TLS context owns the store, and freeing it here would leave a dangling
    // pointer.
    if (ok && SSL_CTX_set0_verify_cert_store(mSslContext, store) == 1)
        return true;
    X509_STORE_free(store);
    return false;
}

// Reads both texts before replacing anything, so unreadable input keeps the old pair.
bool ApiSecurityContext::setIdentity(const std::string& certificatePem, const std::string& keyPem,
                                     std::string* error)
{
    auto fail = [&](const char* what) {
        if (error)
            *error = std::string(what) + ": " + tlsErrorReason();
        ERR_clear_error();
        return false;
    };
    if (!mSslContext)
        return fail("No TLS context");
    ERR_clear_error();
    BioPtr certificateBio = memoryBioWith(certificatePem);
    X509* certificate = certificateBio ? PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (!certificate)
        return fail("Failed to read the server certificate");
    BioPtr keyBio = memoryBioWith(keyPem);
    EVP_PKEY* key = keyBio ? PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (!key) {
        X509_free(certificate);
        return fail("Failed to read the server key");
    }
    if (mCertificate)
        X509_free(mCertificate);
    if (mKey)
        EVP_PKEY_free(mKey);
    mCertificate = certificate;
    mKey = key;
    if (SSL_CTX_use_certificate(mSslContext, mCertificate) != 1
        || SSL_CTX_use_PrivateKey(mSslContext, mKey) != 1
        || SSL_CTX_check_private_key(mSslContext) != 1)
        return fail("Failed to use the server certificate and key");
    return true;
}

SSL* ApiSecurityContext::createSsl(int handle, const zx::NetAddress& peer, std::string handedOver)
{
    if (!mSslContext)
        return nullptr;
    ERR_clear_error();
    SSL* ssl = SSL_new(mSslContext);
    if (!ssl) {
        LOG_ERROR("Failed to create SSL object: %s", tlsErrorReason().c_str());
        return nullptr;
    }
    ERR_clear_error();
    BIO* bio = newTlsSocketBio(handle, std::move(handedOver));
    if (!bio) {
        LOG_ERROR("Failed to set SSL file descriptor: %s", tlsErrorReason().c_str());
        SSL_free(ssl);
        return nullptr;
    }
    // One BIO serves both directions; the TLS object takes over the single reference, so SSL_free
    // releases it too.
    SSL_set_bio(ssl, bio, bio);

    // SSL_get_error also looks at the error queue, so an old entry would make this handshake's
    // failure look like something else.
    ERR_clear_error();
    int rc = mIsClient ? SSL_connect(ssl) : SSL_accept(ssl);
    if (rc == 1)
        return ssl;
    // Classified before tlsErrorReason takes the entry from the queue.
    const char* kind = handshakeErrorName(SSL_get_error(ssl, rc));
    LOG_ERROR("Failed to initiate SSL handshake with %s: (%s) %s (next handshake errors from %s will be "
              "ignored for 1h)",
              peer.text().c_str(), kind, tlsErrorReason().c_str(), peer.hostText().c_str());
    SSL_free(ssl);
    return nullptr;
}

ApiSecurityContextRef createClientSecurityContext()
{
    ApiSecurityContextRef context(new ApiSecurityContext(true));
    if (!context->createTlsContext())
        return nullptr;
    return context;
}

ApiSecurityContextRef createServerSecurityContext(const std::string& certificatePem,
                                                  const std::string& keyPem, std::string* error)
{
    ApiSecurityContextRef context(new ApiSecurityContext(false));
    if (!context->createTlsContext()) {
        if (error)
            *error = "Failed to create TLS context.";
        return nullptr;
    }
    if (!context->setIdentity(certificatePem, keyPem, error))
        return nullptr;
    return context;
}

std::string certificatesAsText(const std::string& pemBundle)
{
    BioPtr bio = memoryBioWith(pemBundle);
    if (!bio)
        return std::string();
    std::string result;
    ERR_clear_error();
    while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        BioPtr out(BIO_new(BIO_s_mem()));
        bool printed = out && X509_print_ex(out.get(), certificate, 0, 0) == 1;
        X509_free(certificate);
        std::string text = printed ? memoryBioText(out.get()) : std::string();
        // One certificate that cannot be printed voids the whole result, so the caller never
        // mistakes part of a bundle for all of it.
        if (text.empty()) {
            ERR_clear_error();
            return std::string();
        }
        result += text;
    }
    // Must be asked before the queue is cleared, since the answer is the last error itself.
    bool clean = endedAtNoStartLine();
    ERR_clear_error();
    return clean ? result : std::string();
}
