#pragma once

#include "apiclient/APIError.h"
#include "apiclient/APIResponse.h"
#include "apisocket/ApiSocket.h"
#include "arch/Mutex.h"
#include "arch/NetAddress.h"
#include "arch/Socket.h"

#include <memory>
#include <string>

namespace zx::velmorant {

// Whether a TLS connection checks the server's certificate against the pinned ones. Skipping is
// always the caller's explicit choice (the identity fetch, or an owner who switched checking
// off); an empty pinned text with Verify trusts nothing.
enum class CertificateCheck { Verify, Skip };

// One client connection to a server's API control port. Plain towards exactly 127.0.0.1, TLS
// towards every other address.
class API {
public:
    API(const char* plainMagic, const char* compressedMagic);
    ~API();

    API(const API&) = delete;
    API& operator=(const API&) = delete;

    // Connects to host:port and secures the connection; throws APIError on every failure.
    void connect(const std::string& host, zx::NetAddress::port_number port, int keepAliveSeconds,
                 const std::string& trustedPem, CertificateCheck check = CertificateCheck::Verify);
    void connectWithDefaults(const std::string& host, zx::NetAddress::port_number port,
                             const std::string& trustedPem, CertificateCheck check = CertificateCheck::Verify);

    // Takes over an already connected socket. Once the handle has moved in, the connection owns
    // it, also when securing fails. lockCalls serialises commands from several threads.
    void secureSocket(Socket& socket, const std::string& trustedPem, bool lockCalls,
                      CertificateCheck check = CertificateCheck::Verify);

    // Never throws; safe to call any number of times.
    void disconnect();
    // Whether the socket is open and the peer has not closed it.
    bool connected();
    // Disconnects, then throws APIError with message.
    [[noreturn]] void throwApiError(const std::string& message);

    // The server certificate of a TLS connection (PEM); empty for a plain connection.
    bool peerCertificatePem(std::string* pem) const { return mSocket.peerCertificatePem(pem); }
    const zx::NetAddress& peerAddress() const { return mSocket.peer(); }

    // Command call and session commands

    // Sends a complete request and waits for its response, skipping heartbeats. Returns the
    // response's success; throws APIError on transport failure.
    bool call(const std::string& request, APIResponse* response = nullptr);
    // For commands the server runs in the background: true when accepted with a valid request id.
    bool callAsync(const std::string& request, uint64_t& requestId, APIResponse* response = nullptr);
    bool getRequestResult(uint64_t requestId, APIResponse* response = nullptr);
    bool getRequestStatus(uint64_t requestId, APIResponse* response = nullptr);

    // Each given value is sent; absent ones (null) are left out.
    bool authAsync(const std::string* userName, const std::string* password, const std::string* token,
                   const std::string* tokenSession, uint64_t& requestId, APIResponse* response = nullptr);
    bool login(const std::string& userName, const std::string& password, APIResponse* response = nullptr);
    bool loginWithToken(const std::string& token, const std::string* password, const std::string* tokenSession,
                        APIResponse* response = nullptr);
    bool superuser();
    bool wrangler();
    bool terminate();
    bool getServerInfo(APIResponse* response = nullptr);
    bool getThirdPartyLicenses(APIResponse* response = nullptr);

private:
    const char* mPlainMagic;
    const char* mCompressedMagic;
    ApiSocket mSocket;
    Mutex mCallLock;
    bool mLockCalls = false;
    bool mCompress = true;
    bool mTlsOnLoopback = false;
};

using SharedApi = std::shared_ptr<API>;

SharedApi makeSharedApi();

// True when the server's API version is new enough; otherwise message tells the user why not.
bool checkServerApiVersion(int apiVersion, std::string* message);

// The calling thread's last socket error as "(Error code 0x..) text".
std::string socketErrorText();

} // namespace zx::velmorant
