/*
 * Keeps the server's configuration in memory and in a private JSON file, and lets callers read
 * copies or change it. The constructor loads the file once; a missing or unreadable one leaves the
 * defaults. A change is made on a copy, saved, and only then put in place of the configuration in
 * memory, so a failed save changes nothing there. One mutex guards the configuration in memory.
 * The write and read helpers mirror each other key by key, so a new setting needs both sides or it
 * is lost at the next start.
 */
#include "server/configstore.h"

#include "server/jsonsecrets.h"
#include "server/secretfiles.h"

#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"
#include "arch/Logger.h"

#include <unistd.h>

using zx::velmorant::SandboxMapping;

namespace {

// Writes a key and its array, so the writer has to be inside an open object. An empty list still
// gives the key with an empty array.
void writeStrings(JsonWriter& writer, const char* key, const std::vector<std::string>& texts)
{
    writer.Key(key);
    writer.StartArray();
    for (const std::string& text : texts)
        writer.String(text);
    writer.EndArray();
}

// A negative rate stands for no limit and is written as null. 0 is not negative and stays a
// number: -1 gives null, 0 gives 0.
void writeRate(JsonWriter& writer, const char* key, double rate)
{
    writer.Key(key);
    if (rate < 0)
        writer.Null();
    else
        writer.Double(rate);
}

// The id is taken from the map's key and not from the entry, so the two have to agree.
// readWranglers keeps to this by filing each entry under its own id.
void writeWranglers(JsonWriter& writer, const char* key, const std::map<std::string, WranglerEntry>& wranglers)
{
    writer.Key(key);
    writer.StartArray();
    for (const auto& [id, entry] : wranglers) {
        writer.StartObject();
        writer.Key("id");
        writer.String(id);
        writer.Key("name");
        writer.String(entry.name);
        writer.EndObject();
    }
    writer.EndArray();
}

void writeSyncFolders(JsonWriter& writer, const std::vector<SyncFolderRegistration>& folders)
{
    writer.Key("syncFolders");
    writer.StartArray();
    for (const SyncFolderRegistration& f : folders) {
        writer.StartObject();
        // The table holds pointers to avoid copying nine strings for each folder; they are valid
        // as long as f is. The names must match those in readSyncFolders.
        const std::pair<const char*, const std::string*> texts[] = {
            {"localUserId", &f.localUserId}, {"localUser", &f.localUser},       {"localPath", &f.localPath},
            {"remoteUid", &f.remoteUid},     {"remoteUserId", &f.remoteUserId}, {"remoteUser", &f.remoteUser},
            {"remotePath", &f.remotePath},   {"description", &f.description},   {"link", &f.link}};
        for (const auto& [name, value] : texts) {
            writer.Key(name);
            writer.String(*value);
        }
        writer.Key("expiryTime");
        writer.Uint64(f.expiryTime);
        writer.Key("pull");
        writer.Bool(f.pull);
        writer.Key("sync");
        writer.Bool(f.sync);
        writer.EndObject();
    }
    writer.EndArray();
}

// The results of get are ignored, so b has to come in with its defaults already set. A null rate
// limit comes back as -1.0, which makes the null of writeRate survive a save and a load.
void readBandwidth(const qv::JsonNode& node, BandwidthSettings& b)
{
    node.get("incomingLimitActive", b.incomingLimitActive);
    node.get("outgoingLimitActive", b.outgoingLimitActive);
    node.get("borrowIncoming", b.borrowIncoming);
    node.get("borrowOutgoing", b.borrowOutgoing);
    node.get("incomingMaxConnections", b.incomingMaxConnections);
    // No limit is written as null (older files: a negative number).
    node.getOr("incomingRateLimit", b.incomingRateLimit, b.incomingRateLimit, -1.0);
    node.getOr("outgoingRateLimit", b.outgoingRateLimit, b.outgoingRateLimit, -1.0);
}

void readScheduler(const qv::JsonNode& node, SchedulerSettings& s)
{
    node.get("maxConcurrentTransfers", s.maxConcurrentTransfers);
    node.get("maxTransfersPerDestination", s.maxTransfersPerDestination);
    node.get("maxConcurrentWeblinks", s.maxConcurrentWeblinks);
    node.get("maxWeblinksPerDestination", s.maxWeblinksPerDestination);
}

// Accepts null for a list that the file does not have. An entry without an id is skipped, one
// without a name is kept with an empty name, and of two entries with the same id the later one
// wins.
void readWranglers(const qv::JsonNode* node, std::map<std::string, WranglerEntry>& wranglers)
{
    if (!node || node->kind() != qv::JsonNode::Sequence)
        return;
    for (const qv::JsonNode* item : node->sequence()) {
        WranglerEntry entry;
        if (item->get("id", entry.id) && !entry.id.empty()) {
            item->get("name", entry.name);
            wranglers[entry.id] = entry;
        }
    }
}

void writeReverseReceivers(JsonWriter& writer, const std::map<std::string, std::set<std::string>>& receivers)
{
    writer.Key("reverseReceivers");
    writer.StartArray();
    for (const auto& [key, owners] : receivers) {
        writer.StartObject();
        writer.Key("publicKey");
        writer.String(key);
        // The set is copied into the vector that writeStrings takes, so the owners are written in
        // sorted order.
        writeStrings(writer, "owners", {owners.begin(), owners.end()});
        writer.EndObject();
    }
    writer.EndArray();
}

// Entries without a key or without owners are dropped, since a receiver nobody owns would be of no
// use. Repeated keys are merged, not replaced: one entry with the owner "a" and another with "b"
// for the same key give that key both owners.
void readReverseReceivers(const qv::JsonNode* node, std::map<std::string, std::set<std::string>>& receivers)
{
    if (!node || node->kind() != qv::JsonNode::Sequence)
        return;
    for (const qv::JsonNode* item : node->sequence()) {
        std::string key;
        std::vector<std::string> owners;
        item->get("owners", owners);
        if (item->get("publicKey", key) && !key.empty() && !owners.empty())
            receivers[key].insert(owners.begin(), owners.end());
    }
}

// Here the map's keys become the member names of an object, unlike the reverse receivers, which
// are written as an array of objects.
void writeOwners(JsonWriter& writer, const char* key, const std::map<std::string, std::set<std::string>>& owners)
{
    writer.Key(key);
    writer.StartObject();
    for (const auto& [entry, names] : owners)
        writeStrings(writer, entry.c_str(), {names.begin(), names.end()});
    writer.EndObject();
}

// A member whose value is not a list of strings, or is an empty list, leaves no entry: {"x":
// ["a"], "y": []} yields "x" alone. What is read is added to the owners already in the map.
void readOwners(const qv::JsonNode* node, std::map<std::string, std::set<std::string>>& owners)
{
    if (!node || node->kind() != qv::JsonNode::Mapping)
        return;
    for (const auto& member : node->mapping()) {
        const std::string entry(member.first);
        std::vector<std::string> read;
        if (node->get(entry, read) && !read.empty())
            owners[entry].insert(read.begin(), read.end());
    }
}

// Takes the items over in file order, without looking for duplicates or requiring a member; a
// missing one leaves the field as SyncFolderRegistration sets it up.
void readSyncFolders(const qv::JsonNode* node, std::vector<SyncFolderRegistration>& folders)
{
    if (!node || node->kind() != qv::JsonNode::Sequence)
        return;
    for (const qv::JsonNode* item : node->sequence()) {
        SyncFolderRegistration f;
        item->get("localUserId", f.localUserId);
        item->get("localUser", f.localUser);
        item->get("localPath", f.localPath);
        item->get("remoteUid", f.remoteUid);
        item->get("remoteUserId", f.remoteUserId);
        item->get("remoteUser", f.remoteUser);
        item->get("remotePath", f.remotePath);
        item->get("description", f.description);
        item->get("link", f.link);
        item->get("expiryTime", f.expiryTime);
        item->get("pull", f.pull);
        item->get("sync", f.sync);
        folders.push_back(std::move(f));
    }
}

// Unlike the other readers this one needs a node that is not null; load tests for that first.
void readSandboxMappings(const qv::JsonNode* node, std::map<std::string, SandboxMapping::Roots>& mappings)
{
    if (node->kind() != qv::JsonNode::Mapping)
        return;
    for (const auto& [user, roots] : node->mapping()) {
        SandboxMapping::Roots read;
        // A value that is not an object, such as null, keeps the user with default roots. An
        // object is kept if it can be read and left out otherwise. The difference matters later:
        // sandboxMapping returns roots for the first user and nullopt for one left out.
        if (roots->kind() != qv::JsonNode::Mapping || zx::velmorant::readSandboxMapping(*roots, read))
            mappings[std::string(user)] = std::move(read);
    }
}

// Writes the whole configuration each time, not just what changed. The key names are the file
// format that load reads, so renaming one here alone would make existing files lose that setting.
void writeConfig(JsonWriter& writer, const ServerConfig& config)
{
    writer.StartObject();
    writer.Key("externalAddress");
    writer.String(config.externalAddress);
    writer.Key("routes");
    zx::velmorant::writeTransportRoutes(writer, config.routes);
    writer.Key("sandboxMappings");
    writer.StartObject();
    for (const auto& [user, roots] : config.sandboxMappings) {
        writer.Key(user);
        zx::velmorant::writeSandboxMapping(writer, roots);
    }
    writer.EndObject();
    writer.Key("bandwidthLimits");
    writer.StartObject();
    writeBandwidthMembers(writer, config.bandwidth);
    writer.EndObject();
    writer.Key("scheduler");
    writer.StartObject();
    writeSchedulerMembers(writer, config.scheduler);
    writer.EndObject();
    writer.Key("wranglers");
    writer.StartObject();
    writeWranglers(writer, "users", config.wranglerUsers);
    writeWranglers(writer, "groups", config.wranglerGroups);
    writer.EndObject();
    writeSyncFolders(writer, config.syncFolders);
    writeReverseReceivers(writer, config.reverseReceivers);
    writeStrings(writer, "registrations", config.registrations);
    writeOwners(writer, "registrationOwners", config.registrationOwners);
    writer.Key("registrationKeys");
    writer.StartObject();
    for (const auto& [address, key] : config.registrationKeys) {
        writer.Key(address);
        writer.String(key);
    }
    writer.EndObject();
    writer.EndObject();
}

} // namespace

// Writes the members only. The caller opens and closes the object around them, as writeConfig
// does, and can put members of its own beside them.
void writeBandwidthMembers(JsonWriter& writer, const BandwidthSettings& b)
{
    const std::pair<const char*, bool> flags[] = {{"incomingLimitActive", b.incomingLimitActive},
                                                  {"outgoingLimitActive", b.outgoingLimitActive},
                                                  {"borrowIncoming", b.borrowIncoming},
                                                  {"borrowOutgoing", b.borrowOutgoing}};
    for (const auto& [flag, value] : flags) {
        writer.Key(flag);
        writer.Bool(value);
    }
    writer.Key("incomingMaxConnections");
    writer.Uint(b.incomingMaxConnections);
    writeRate(writer, "incomingRateLimit", b.incomingRateLimit);
    writeRate(writer, "outgoingRateLimit", b.outgoingRateLimit);
}

// Like writeBandwidthMembers, this needs an object that is already open.
void writeSchedulerMembers(JsonWriter& writer, const SchedulerSettings& s)
{
    const std::pair<const char*, uint32_t> limits[] = {{"maxConcurrentTransfers", s.maxConcurrentTransfers},
                                                       {"maxTransfersPerDestination", s.maxTransfersPerDestination},
                                                       {"maxConcurrentWeblinks", s.maxConcurrentWeblinks},
                                                       {"maxWeblinksPerDestination", s.maxWeblinksPerDestination}};
    for (const auto& [name, value] : limits) {
        writer.Key(name);
        writer.Uint(value);
    }
}

// The folder has to be in place before load runs, because the path is built from it.
ConfigStore::ConfigStore(std::string folder) : mFolder(std::move(folder))
{
    load();
}

// Reads into a local configuration and swaps it in at the end, so the mutex is not held while the
// file is read and nobody sees a half filled one.
void ConfigStore::load()
{
    const std::string path = mFolder + "/" + fileName();
    // An empty folder name means that there is nowhere to load from; without this test the path
    // would point into the root directory. A file that does not exist yet is the normal first
    // start, so no warning is logged.
    if (mFolder.empty() || ::access(path.c_str(), F_OK) != 0)
        return;
    JsonReader reader;
    const bool parsed = readPrivateJson(path, reader);
    const qv::JsonNode* root = reader.root();
    // The order of the tests matters: root is looked at only when the parsing succeeded.
    if (!parsed || root->kind() != qv::JsonNode::Mapping) {
        // The file is left as it is for now, but the next successful update overwrites it with the
        // defaults plus that change.
        LOG_WARNING("The saved configuration %s cannot be read; starting with defaults.", path.c_str());
        return;
    }
    ServerConfig config;
    root->get("externalAddress", config.externalAddress);
    if (const qv::JsonNode* routes = root->childByKey("routes"))
        zx::velmorant::readTransportRoutes(*routes, config.routes);
    if (const qv::JsonNode* mappings = root->childByKey("sandboxMappings")) {
        readSandboxMappings(mappings, config.sandboxMappings);
        // The mappings can carry secrets, so their strings are wiped from the parsed tree once
        // they have been copied. Wiping before the read would leave nothing to copy.
        wipeJsonStrings(*mappings);
    }
    if (const qv::JsonNode* node = root->childByKey("bandwidthLimits"))
        readBandwidth(*node, config.bandwidth);
    if (const qv::JsonNode* node = root->childByKey("scheduler"))
        readScheduler(*node, config.scheduler);
    // Either list may be missing; childByKey then gives null, which readWranglers takes as an
    // empty list.
    if (const qv::JsonNode* wranglers = root->childByKey("wranglers")) {
        readWranglers(wranglers->childByKey("users"), config.wranglerUsers);
        readWranglers(wranglers->childByKey("groups"), config.wranglerGroups);
    }
    readSyncFolders(root->childByKey("syncFolders"), config.syncFolders);
    readReverseReceivers(root->childByKey("reverseReceivers"), config.reverseReceivers);
    root->get("registrations", config.registrations);
    readOwners(root->childByKey("registrationOwners"), config.registrationOwners);
    root->get("registrationKeys", config.registrationKeys);
    std::lock_guard<std::mutex> lock(mMutex);
    mConfig = std::move(config);
}

// Touches neither mConfig nor the mutex. update calls it with the mutex held, and locking the same
// std::mutex again here would hang.
bool ConfigStore::save(const ServerConfig& config, std::string* error) const
{
    JsonWriter writer;
    writeConfig(writer, config);
    return writePrivateJson(mFolder, fileName(), writer, error);
}

// Returns a full copy, so the caller can read it without a lock, though it may be out of date by
// then. Changes have to go through update; editing the copy has no effect on the store.
ServerConfig ConfigStore::snapshot() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mConfig;
}

// The mutex is held from the copy to the swap, so two updates run one after the other and neither
// loses the other's change. For the same reason the change function must not call back into this
// store, not even snapshot, or it would wait forever. Readers wait too while the file is written.
// The error pointer must not be null.
bool ConfigStore::update(const Change& change, std::string* error)
{
    std::lock_guard<std::mutex> lock(mMutex);
    ServerConfig changed = mConfig;
    // A change that returns false gives up the copy, and its own error text goes to the caller
    // untouched.
    if (!change(changed, error))
        return false;
    // The detailed reason goes to the log, and the caller gets a general text in its place. The
    // log line has to come first, since the same string is then overwritten.
    if (!save(changed, error)) {
        LOG_ERROR("Cannot save the configuration: %s", error->c_str());
        *error = "The configuration could not be saved.";
        return false;
    }
    // Reached only after the file was written, so memory never gets ahead of what a restart would
    // load.
    mConfig = std::move(changed);
    return true;
}

// nullopt means that the user has no entry, which is not the same as an entry with default roots.
// The roots are returned as a copy made under the lock.
std::optional<SandboxMapping::Roots> ConfigStore::sandboxMapping(const std::string& userName) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mConfig.sandboxMappings.find(userName);
    if (found == mConfig.sandboxMappings.end())
        return std::nullopt;
    return found->second;
}

// Looks at the users listed by id and nothing else. Membership in one of the wrangler groups is
// not considered here, so false does not rule out a role gained through a group.
bool ConfigStore::isWrangler(const std::string& userId) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mConfig.wranglerUsers.count(userId) != 0;
}
