#pragma once

#include "apiclient/APIError.h"
#include "apiclient/APIResponse.h"
#include "apiclient/FileSrcData.h"
#include "apiclient/SandboxMapping.h"
#include "apiclient/SendRate.h"
#include "apiclient/TransferIds.h"
#include "apiclient/TransportRoute.h"
#include "apisocket/ApiSocket.h"
#include "arch/Mutex.h"
#include "arch/NetAddress.h"
#include "arch/Socket.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class JsonReader;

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
    // Safe from another thread: ends what the connection is doing and everything it would do
    // later. A connect in progress (also one still waiting for the server to accept) and a command
    // blocked in a read or write fail with APIError at once; a later connect fails before it
    // starts. Only a host name being resolved cannot be cut short (see isResolving). Closing
    // stays with the thread that uses the connection.
    void interrupt();
    // True while connect waits for the system to resolve the host name; safe from another thread.
    bool isResolving() const { return mResolving; }
    // Whether the socket is open and the peer has not closed it.
    bool connected();
    // Disconnects, then throws APIError with message.
    [[noreturn]] void throwApiError(const std::string& message);

    // The server certificate of a TLS connection (PEM); empty for a plain connection.
    bool peerCertificatePem(std::string* pem) const { return mSocket.peerCertificatePem(pem); }
    const zx::NetAddress& peerAddress() const { return mSocket.peer(); }
    // The TLS channel binding (empty for a plain connection); false when there is none to have.
    bool channelBinding(std::string* binding) const { return mSocket.channelBinding(binding); }

    // Command call and session commands

    // Sends a complete request and waits for its response, skipping heartbeats. Returns the
    // response's success; throws APIError on transport failure.
    bool call(const std::string& request, APIResponse* response = nullptr);
    // For commands the server runs in the background: true when accepted with a valid request id.
    bool callAsync(const std::string& request, uint64_t& requestId, APIResponse* response = nullptr);
    bool getRequestResult(uint64_t requestId, APIResponse* response = nullptr);
    bool getRequestStatus(uint64_t requestId, APIResponse* response = nullptr);
    // getRequestResult for a large answer asked for again and again (a list polled every
    // second). The answer is parsed into document and its "return" is read there, not copied:
    // response gets the other fields. previous keeps the last answer's compressed bytes: an
    // answer that repeats them is neither inflated nor parsed, and document and response are
    // left alone.
    enum class PolledAnswer { Failed, Answered, Repeated };
    PolledAnswer getPolledRequestResult(uint64_t requestId, std::string& previous, JsonReader& document,
                                        APIResponse& response);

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

    // Every command below writes its required parameters always and an optional one only when
    // its pointer is not null; the response pointer may be null. "...Async" commands hand back a
    // request id for getRequestResult.

    // File-system commands. Paths are UTF-8 in the server's generic form.

    bool lsAsync(const std::string& path, bool directory, uint64_t& requestId, APIResponse* response = nullptr,
                 const std::string* resultAs = nullptr);
    bool lsListAsync(const std::vector<std::string>& pathList, uint64_t& requestId, const bool* statOnly = nullptr,
                     const std::string* calculateHashType = nullptr, APIResponse* response = nullptr);
    bool lsRootsAsync(uint64_t& requestId, APIResponse* response = nullptr);
    bool duAsync(const std::string& path, uint64_t& requestId, APIResponse* response = nullptr);
    bool mkdirAsync(const std::string& path, uint64_t& requestId, APIResponse* response = nullptr);
    bool mkFileAsync(const std::string& path, uint64_t size, uint64_t& requestId, const bool* modifyExisting = nullptr,
                     APIResponse* response = nullptr);
    bool rmAsync(const std::string& path, uint64_t& requestId, APIResponse* response = nullptr);
    bool mvAsync(const std::string& path, const std::string& newPath, uint64_t& requestId,
                 APIResponse* response = nullptr);
    // The command and then getRequestResult; true only when both succeed. The response holds
    // the last answer.
    bool ls(const std::string& path, bool directory, APIResponse* response = nullptr,
            const std::string* resultAs = nullptr);
    bool mkdir(const std::string& path, APIResponse* response = nullptr);
    bool rm(const std::string& path, APIResponse* response = nullptr);

    // Transfer, manifest and destination commands

    bool sendCreateDestination(const std::string& destinationAddress, const SendRate* sendRateMax,
                               const uint16_t* destinationPort, const bool* authenticateDestination,
                               const std::string* destinationPublicKey, const bool* exclusive, const bool* permanent,
                               APIResponse* response = nullptr);
    bool sendGetDestination(const std::string& destinationId, APIResponse* response = nullptr);
    bool sendGetDestinations(APIResponse* response = nullptr);
    bool sendDeleteDestination(const std::string& destinationId);
    bool sendUpdateTransferDefaults(const std::string& destinationId, const std::string* transport,
                                    APIResponse* response = nullptr);

    // "send.createManifest" from plain destination-to-source path texts. Refused before sending
    // (false, reason in the response) when two destinations name one path on the server.
    bool sendCreateManifestFromPaths(const std::map<std::string, std::string>& fileMappings,
                                     APIResponse* response = nullptr);
    bool sendCreateManifest(const FileDestMappingRef& mappings, const CopyLinksFlags* symlinkOptions,
                            APIResponse* response = nullptr, const uint32_t* manifestFlags = nullptr);
    bool sendGetManifest(const ManifestId& manifestId, APIResponse* response = nullptr);
    bool sendGetManifests(const uint32_t* limit, APIResponse* response = nullptr);
    bool sendGetManifestFiles(const ManifestId& manifestId, const uint64_t* limit, APIResponse* response = nullptr);
    // The same command read as it is parsed: each listed entry's "destPath" goes to destPath in
    // list order and no tree of the list is built, so a long list costs little more than its
    // text. The response carries success and message; its return value stays empty.
    bool sendGetManifestFileDestPaths(const ManifestId& manifestId, const uint64_t* limit,
                                      const std::function<void(std::string_view)>& destPath,
                                      APIResponse* response = nullptr);
    bool sendDeleteManifest(const ManifestId& manifestId, APIResponse* response = nullptr);
    // Answers once the manifest is complete; the server sends heartbeats meanwhile.
    bool sendWaitForManifest(const ManifestId& manifestId, APIResponse* response = nullptr);

    bool sendCreateTransfer(const std::string& destinationId, const ManifestId& manifestId,
                            const std::string* destinationPath, const std::string* urgency,
                            const uint32_t* transferFlags, const uint32_t* checkpointFrequencySeconds,
                            const std::string* userName, const std::string* token, const std::string* password,
                            const uint64_t* fileTimeResolutionMicroseconds, const float* timeoutSeconds,
                            const std::map<std::string, std::string>* userData, APIResponse* response = nullptr);
    bool sendGetTransfer(TransferId transferId, const bool* getCompleteFlags, APIResponse* response = nullptr);
    bool sendGetTransfers(APIResponse* response = nullptr);
    bool sendGetWebDownloads(APIResponse* response = nullptr);
    bool sendDeleteTransfer(TransferId transferId);
    bool recvDeleteTransfer(TransferId transferId);
    bool sendFailTransfer(TransferId transferId, const std::string* message);
    bool sendWaitForTransfer(TransferId transferId, APIResponse* response = nullptr);
    // id is a transfer id or a token.
    bool sendUpdateObjectUserData(const std::string& id, const std::string& key, const std::string* value,
                                  APIResponse* response = nullptr);
    bool sendSchedulePingAsync(const std::string& destinationId, int32_t pingCount, uint64_t& requestId,
                               APIResponse* response = nullptr);
    bool sendSuspendTransferAsync(TransferId transferId, uint64_t& requestId);
    bool recvSuspendTransferAsync(TransferId transferId, uint64_t& requestId);
    bool sendResumeTransferAsync(TransferId transferId, uint64_t& requestId);
    bool recvResumeTransferAsync(TransferId transferId, uint64_t& requestId);
    bool sendSetTransferUrgencyAsync(TransferId transferId, const std::string& urgency, uint64_t& requestId);
    bool sendSetTransferSendRateMaxAsync(TransferId transferId, SendRate sendRateMax, uint64_t& requestId);
    bool recvGetTransfersAsync(const bool* getTransferInfo, uint64_t& requestId, APIResponse* response = nullptr);
    bool getIdleReceiverPortAsync(uint64_t& requestId);
    // before and after bound the window of events, in microseconds.
    bool getEventLog(const uint64_t* before, const uint64_t* after, APIResponse* response = nullptr);

    // Shared-link and API-token commands

    bool sendCreateSharedToken(const ManifestId& manifestId, const std::string* password, const uint32_t* downloadLimit,
                               const uint32_t* timeLimitSeconds, const std::string* description,
                               APIResponse* response = nullptr);
    bool sendMintWebLink(const std::string& token, APIResponse* response = nullptr);
    bool sendGetSharedTokens(APIResponse* response = nullptr);
    bool sendDeleteSharedToken(const std::string& token, APIResponse* response = nullptr);
    bool sendUpdateSharedToken(const std::string& token, const uint32_t* timeLimitSeconds,
                               const std::string* description, APIResponse* response = nullptr);
    bool createAPIToken(const std::string* path, const std::string* password, const uint32_t* timeLimitSeconds,
                        const std::string* description, const uint64_t* permissions, APIResponse* response = nullptr);
    bool getAPITokens(APIResponse* response = nullptr);
    bool deleteAPIToken(const std::string& token, APIResponse* response = nullptr);
    bool updateAPIToken(const std::string& token, const uint32_t* timeLimitSeconds, const std::string* description,
                        APIResponse* response = nullptr);

    // Server configuration commands

    bool setExternalAddress(const std::string& externalAddress, APIResponse* response = nullptr);
    bool setTransportRoutes(const std::vector<TransportRoute>& routes, APIResponse* response = nullptr);
    bool getTransportRoutes(APIResponse* response = nullptr);
    bool setSandboxMapping(const std::string& userName, const SandboxMapping::Roots& roots,
                           APIResponse* response = nullptr);
    bool getSandboxMappings(APIResponse* response = nullptr);
    bool deleteSandboxMapping(const std::string& userName, APIResponse* response = nullptr);
    // Rates in kbit/s.
    bool updateBandwidthLimits(const bool* incomingLimitActive, const float* incomingRateLimit,
                               const uint32_t* incomingMaxConnections, const bool* borrowOutgoing,
                               const bool* outgoingLimitActive, const float* outgoingRateLimit,
                               const bool* borrowIncoming, APIResponse* response = nullptr);
    bool updateSchedulerParams(const int64_t* maxConcurrentTransfers, const int64_t* maxTransfersPerDestination,
                               const int64_t* maxConcurrentWeblinks, const int64_t* maxWeblinksPerDestination,
                               APIResponse* response = nullptr);
    bool addWranglerAsync(const std::string& name, const bool* isGroup, uint64_t& requestId,
                          APIResponse* response = nullptr);
    bool deleteWrangler(const std::string& id, const bool* isGroup, APIResponse* response = nullptr);
    bool getWranglers(APIResponse* response = nullptr);
    bool resetSyncFolder(APIResponse* response = nullptr);

    // Sync-folder and pairing commands. A registration is named by the five strings localUserId,
    // localPath, remoteUid, remoteUserId and remotePath, as seen from the server addressed.

    bool validateSyncFolder(const std::string& localUserId, const std::string& localPath, const std::string& remoteUid,
                            const std::string& remoteUserId, const std::string& remotePath, const bool* pull,
                            const bool* sync, const bool* checkUserWatch, APIResponse* response = nullptr);
    // expiryTime in microseconds since the epoch; 0 is no expiry.
    bool registerSyncFolder(const std::string& localUserId, const std::string& localUser, const std::string& localPath,
                            const std::string& remoteUid, const std::string& remoteUserId,
                            const std::string& remoteUser, const std::string& remotePath,
                            const std::string& description, uint64_t expiryTime, const bool* pull, const bool* sync,
                            APIResponse* response = nullptr);
    bool updateSyncFolder(const std::string& localUserId, const std::string& localPath, const std::string& remoteUid,
                          const std::string& remoteUserId, const std::string& remotePath, const bool* pull,
                          const bool* sync, const int32_t* newDirection, const std::string* newDescription,
                          const uint64_t* newExpiryTime, APIResponse* response = nullptr);
    bool unregisterSyncFolder(const std::string& localUserId, const std::string& localPath,
                              const std::string& remoteUid, const std::string& remoteUserId,
                              const std::string& remotePath, const bool* sync, APIResponse* response = nullptr);
    bool sendAuthorizeReverseReceiver(const std::string& receiverPublicKey, APIResponse* response = nullptr);
    bool sendRevokeReverseReceiver(const std::string& receiverPublicKey, APIResponse* response = nullptr);
    bool recvAddRegistration(const std::string& address, APIResponse* response = nullptr);
    bool recvRemoveRegistration(const std::string& address, APIResponse* response = nullptr);

private:
    // Throws APIError when interrupt() was called.
    void throwIfInterrupted();
    // Sends a request and waits for its response text, skipping heartbeats; throws APIError.
    std::string exchange(const std::string& request);
    // The same, with the socket's repeat check against previous (ApiSocket::receiveMessage):
    // sets repeated and returns nothing when the answer repeats it.
    std::string exchange(const std::string& request, std::string* previous, bool* repeated);
    // Whether bytes were read ahead, when no call of another thread holds the connection.
    bool hasBufferedInput();

    const char* mPlainMagic;
    const char* mCompressedMagic;
    ApiSocket mSocket;
    SocketWakeup mWakeup;
    std::atomic<bool> mInterrupted {false};
    std::atomic<bool> mResolving {false};
    Mutex mCallLock;
    bool mLockCalls = false;
    bool mCompress = true;
    // The login whose success lifts the small message limit of a connection not yet logged in.
    uint64_t mLoginRequestId = 0;
    bool mLoginPending = false;
    bool mTlsOnLoopback = false;
};

using SharedApi = std::shared_ptr<API>;

SharedApi makeSharedApi();

// True when the server's API version is new enough; otherwise message tells the user why not.
bool checkServerApiVersion(int apiVersion, std::string* message);

// The calling thread's last socket error as "(Error code 0x..) text".
std::string socketErrorText();

} // namespace zx::velmorant
