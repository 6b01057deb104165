#pragma once

#include <cstdint>
#include <string>

namespace qv {
class JsonNode;
}

namespace zx::velmorant {

// A server's description, the "return" of getServerInfo.
struct ServerInfo {
    struct BandwidthLimits {
        bool incomingLimitActive = false;
        bool outgoingLimitActive = false;
        bool borrowIncoming = false;
        bool borrowOutgoing = false;
        uint32_t incomingMaxConnections = 0xFFFFFFFFu;
        float incomingRateLimit = -1.0f;
        float outgoingRateLimit = -1.0f;
    };

    uint32_t apiVersion = 0;
    std::string version;
    uint32_t revision = 0;
    uint16_t apiControlPort = 0;
    uint16_t receiverPort = 0;
    std::string serverId;
    std::string serverUid;
    std::string hostName;
    std::string serverName;
    std::string serverPlatform;
    // Not in the reply: callers holding a TLS connection put the server's certificate here.
    std::string certificatePem;
    std::string publicKey;
    std::string serverExternalAddress;
    std::string serverWebShareUrl;
    uint64_t serverWebShareWarnSize = 0;
    std::string userId;
    bool sandboxed = false;
    bool superuser = false;
    bool wrangler = false;
    bool sharedTokensAvailable = false;
    bool authRequired = false;
    bool multiplexAvailable = false;
    uint64_t permissions = 0;
    uint64_t socketSendBufferSize = 0;
    uint64_t socketRecvBufferSize = 0;
    BandwidthLimits bandwidthLimits;
    uint32_t maxConcurrentTransfers = 0;
    uint32_t maxTransfersPerDestination = 0;
    uint32_t maxConcurrentWeblinks = 0;
    uint32_t maxWeblinksPerDestination = 0;
};

// Fills info from a getServerInfo "return" node. Never fails: wrong types and absent members
// are logged by the typed reads and leave the defaults.
void readServerInfo(const qv::JsonNode& node, ServerInfo& info);
void readBandwidthLimits(const qv::JsonNode& node, ServerInfo::BandwidthLimits& limits);

} // namespace zx::velmorant
