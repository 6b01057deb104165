#pragma once

#include "arch/NetAddress.h"

#include <boost/intrusive_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

// The TLS context of API connections, shared by counting references (one per holder). A client
// context trusts nothing by itself; a server context carries its own certificate and key.
class ApiSecurityContext {
public:
    // New contexts start without references; hold them in an ApiSecurityContextRef at once.
    explicit ApiSecurityContext(bool isClient);
    ~ApiSecurityContext();

    ApiSecurityContext(const ApiSecurityContext&) = delete;
    ApiSecurityContext& operator=(const ApiSecurityContext&) = delete;

    // Program start and end: called once, before the first and after the last connection.
    static void initialize();
    static void shutdown();
    static bool isInitialized();

    // Lowest TLS version of server contexts: 0 TLS 1.0, 1 TLS 1.1, 2 TLS 1.2, 3 TLS 1.3.
    static int sServerMinimumTls;

    void addRef();
    void releaseRef();

    // (Re)creates the TLS context for this kind of context.
    bool createTlsContext();

    // Makes the pinned certificates (zero or more PEM blocks) the only trust anchors.
    bool setTrustedCertificates(const std::string& pem);

    // Server side: installs the server's own certificate and private key (PEM texts).
    bool setIdentity(const std::string& certificatePem, const std::string& keyPem, std::string* error);

    // The TLS object of one connection after a completed handshake, or null. handedOver: bytes
    // already read from the connection, which the handshake reads first.
    SSL* createSsl(int handle, const zx::NetAddress& peer, std::string handedOver = std::string());

    bool isClient() const { return mIsClient != 0; }

private:
    std::atomic<int32_t> mRefCount {0};
    EVP_PKEY* mKey = nullptr;
    X509* mCertificate = nullptr;
    SSL_CTX* mSslContext = nullptr;
    int32_t mIsClient = 1;
};

inline void intrusive_ptr_add_ref(ApiSecurityContext* context)
{
    context->addRef();
}

inline void intrusive_ptr_release(ApiSecurityContext* context)
{
    context->releaseRef();
}

using ApiSecurityContextRef = boost::intrusive_ptr<ApiSecurityContext>;

// A client context with its TLS context, or null (the failure is logged).
ApiSecurityContextRef createClientSecurityContext();

// A server context from the server's certificate and key in PEM form, or null with error set.
ApiSecurityContextRef createServerSecurityContext(const std::string& certificatePem,
                                                  const std::string& keyPem, std::string* error);

// The readable text of every certificate of a PEM bundle, in bundle order; empty on any defect.
std::string certificatesAsText(const std::string& pemBundle);

// The reason text of the oldest queued OpenSSL error (removed from the queue).
std::string tlsErrorReason();
