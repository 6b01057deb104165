#pragma once

#include "apiclient/SandboxMapping.h"
#include "apiclient/TransportRoute.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct BandwidthSettings {
    bool incomingLimitActive = false;
    bool outgoingLimitActive = false;
    bool borrowIncoming = false;
    bool borrowOutgoing = false;
    uint32_t incomingMaxConnections = 0xFFFFFFFFu;
    double incomingRateLimit = -1.0; // kbit/s; -1 for none
    double outgoingRateLimit = -1.0;
};

struct SchedulerSettings {
    uint32_t maxConcurrentTransfers = 4;
    uint32_t maxTransfersPerDestination = 2;
    uint32_t maxConcurrentWeblinks = 4;
    uint32_t maxWeblinksPerDestination = 2;
};

class JsonWriter;

// The members of each settings record, into an object the caller opens; a rate without a limit
// is written as null.
void writeBandwidthMembers(JsonWriter& writer, const BandwidthSettings& bandwidth);
void writeSchedulerMembers(JsonWriter& writer, const SchedulerSettings& scheduler);

struct WranglerEntry {
    std::string id;
    std::string name;
};

// A sync folder as this server sees it: the "local" fields describe this server's side.
struct SyncFolderRegistration {
    std::string localUserId;
    std::string localUser;
    std::string localPath;
    std::string remoteUid;
    std::string remoteUserId;
    std::string remoteUser;
    std::string remotePath;
    std::string description;
    uint64_t expiryTime = 0; // microseconds since the epoch, 0 for none
    bool pull = false;
    bool sync = false;
    // The link it was registered through (linkIdentity, never the token); empty for an account.
    std::string link;

    bool sameFolder(const SyncFolderRegistration& other) const
    {
        return localUserId == other.localUserId && localPath == other.localPath && remoteUid == other.remoteUid
            && remoteUserId == other.remoteUserId && remotePath == other.remotePath;
    }
};

// Everything an administrator can change on this server.
struct ServerConfig {
    std::string externalAddress;
    std::vector<zx::velmorant::TransportRoute> routes;
    std::map<std::string, zx::velmorant::SandboxMapping::Roots> sandboxMappings; // by user name
    BandwidthSettings bandwidth;
    SchedulerSettings scheduler;
    std::map<std::string, WranglerEntry> wranglerUsers; // by id
    std::map<std::string, WranglerEntry> wranglerGroups;
    std::vector<SyncFolderRegistration> syncFolders;
    // Public keys allowed to register with this server, each with the logins that authorised it.
    std::map<std::string, std::set<std::string>> reverseReceivers;
    std::vector<std::string> registrations; // servers this one registers with ("host:port")
    // The logins that asked for each of those registrations.
    std::map<std::string, std::set<std::string>> registrationOwners;
    // The key each of those servers proved at its first registration; it must prove the same later.
    std::map<std::string, std::string> registrationKeys;
};

// The server's configuration, kept in one 0600 file of the durable-state folder and replaced
// atomically on every change, so that a restart finds the last change that was confirmed. The
// file holds the secrets of the sandbox mappings; nothing here logs a value.
class ConfigStore {
public:
    // Reads the saved configuration of folder, if any; an unreadable file is logged and ignored.
    explicit ConfigStore(std::string folder);

    ServerConfig snapshot() const;

    // Runs change on a copy of the configuration; when it returns true the copy is saved and only
    // then takes effect. False with *error from change or from saving.
    using Change = std::function<bool(ServerConfig&, std::string* error)>;
    bool update(const Change& change, std::string* error);

    std::optional<zx::velmorant::SandboxMapping::Roots> sandboxMapping(const std::string& userName) const;
    bool isWrangler(const std::string& userId) const;

    static std::string fileName() { return "config.json"; }

private:
    void load();
    bool save(const ServerConfig& config, std::string* error) const;

    const std::string mFolder;
    mutable std::mutex mMutex;
    ServerConfig mConfig;
};
