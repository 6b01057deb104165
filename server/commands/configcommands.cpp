// What an administrator changes on the server: external address, transport routes, sandbox
// mappings, bandwidth and scheduler limits, wranglers and the reset of sync folders. Every change
// is saved before it is confirmed. Sandbox roots may hold passwords and keys: none is logged.

#include "server/commands/allcommands.h"

#include "server/commandcontext.h"
#include "server/commandparameters.h"
#include "server/commandregistry.h"
#include "server/configstore.h"
#include "server/jsonsecrets.h"
#include "server/serverstate.h"

#include "arch/JsonWriter.h"
#include "arch/Logger.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>

using zx::velmorant::SandboxMapping;
using zx::velmorant::TransportRoute;

namespace {

// Bounds of what an administrator may set: far above any real configuration, far below what
// would make the saved file, its every rewrite and every answer that lists it expensive.
constexpr size_t kMaxAddressLength = 300;
constexpr size_t kMaxRoutes = 1024;
// Applies to a prefix and to a transport separately.
constexpr size_t kMaxRouteTextLength = 64;
constexpr size_t kMaxRoots = 256;
constexpr size_t kMaxRootNameLength = 255;
// Applies to every string inside "sandboxRoots", keys included, whatever its field.
constexpr size_t kMaxRootTextLength = 4096;
// Users and groups count together against this bound.
constexpr size_t kMaxWranglers = 1024;
constexpr size_t kMaxWranglerNameLength = 256;
// kbit/s: a terabit per second.
constexpr double kMaxRateLimit = 1e9;

CommandResult invalid(const char* key, const std::string& expected)
{
    return CommandResult::failure(std::string("Invalid parameter \"") + key + "\": " + expected + ".");
}

// The longest string anywhere in node (keys included).
size_t longestText(const qv::JsonNode& node)
{
    // Works bottom-up through the tree: {"home": {"path": "/data"}} has keys of 4 and 4 and a
    // value of 5, so the answer is 5.
    size_t longest = 0;
    if (node.kind() == qv::JsonNode::Scalar && node.scalarTag() == qv::JsonNode::String)
        longest = node.asString().size();
    for (const qv::JsonNode* item : node.sequence())
        longest = std::max(longest, longestText(*item));
    for (const auto& [key, value] : node.mapping())
        longest = std::max({longest, key.size(), longestText(*value)});
    return longest;
}

// The common end of the handlers that change the configuration. The change edits the config it is
// handed and returns true, or fills the error and returns false; that error then becomes the
// response message.
CommandResult applyChange(CommandContext& context, const ConfigStore::Change& change)
{
    std::string error;
    if (!context.server().config().update(change, &error))
        return CommandResult::failure(error);
    return CommandResult::ok();
}

CommandResult setExternalAddress(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const std::string address = parameters.requiredString("externalAddress");
    parameters.check();
    if (address.size() > kMaxAddressLength)
        return invalid("externalAddress", "at most " + std::to_string(kMaxAddressLength) + " characters");
    return applyChange(context, [&](ServerConfig& config, std::string*) {
        config.externalAddress = address;
        return true;
    });
}

// Replaces the whole list. All routes are read and checked before the change starts, so one bad
// route leaves the saved list as it was, and an empty array removes every route.
CommandResult setTransportRoutes(CommandContext& context)
{
    const qv::JsonNode* routes = context.parameters().childByKey("routes");
    if (!routes || routes->kind() != qv::JsonNode::Sequence)
        return CommandResult::failure("Invalid parameter \"routes\": an array expected.");
    if (routes->size() > kMaxRoutes)
        return invalid("routes", "at most " + std::to_string(kMaxRoutes) + " routes");
    std::vector<TransportRoute> read;
    for (const qv::JsonNode* item : routes->sequence()) {
        if (item->kind() != qv::JsonNode::Mapping)
            return CommandResult::failure("Invalid parameter \"routes\": objects with \"prefix\" and \"transport\" expected.");
        // Each route gets its own reader, so a missing member is reported by its own name, for
        // example "prefix". check() leaves the handler by an exception that runCommand turns into
        // the answer.
        CommandParameters route(*item);
        TransportRoute entry{route.requiredString("prefix"), route.requiredString("transport")};
        route.check();
        if (entry.prefix.size() > kMaxRouteTextLength || entry.transport.size() > kMaxRouteTextLength)
            return invalid("routes", "prefixes and transports of at most " + std::to_string(kMaxRouteTextLength)
                                         + " characters");
        read.push_back(std::move(entry));
    }
    return applyChange(context, [&](ServerConfig& config, std::string*) {
        config.routes = read;
        return true;
    });
}

CommandResult getTransportRoutes(CommandContext& context)
{
    // The routes are captured by value because the writer runs when the response text is made,
    // after this handler has returned.
    return CommandResult::ok([routes = context.server().config().snapshot().routes](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("routes");
        zx::velmorant::writeTransportRoutes(writer, routes);
        writer.EndObject();
    });
}

bool validRootName(const std::string& name)
{
    // The explicit length 4 makes the zero byte part of the forbidden set; without it the string
    // would end before that byte. "data" passes, while "a/b", "C:" and ".." are refused.
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

// Local roots must name existing folders; shares and buckets are kept as they are given.
bool checkRoots(const SandboxMapping::Roots& roots, std::string* error)
{
    for (const auto& [name, root] : roots) {
        // Length is tested first, so the message below that repeats the name cannot grow without
        // bound.
        if (name.size() > kMaxRootNameLength) {
            *error = "Invalid root name: at most " + std::to_string(kMaxRootNameLength) + " characters.";
            return false;
        }
        if (!validRootName(name)) {
            *error = "Invalid root name \"" + name + "\": it must be one folder name.";
            return false;
        }
        // Only a root of the FileSystem kind without a share name can be looked up on the local
        // disk.
        if (root.kind != SandboxMapping::FileSystem || !root.shareName.empty())
            continue;
        struct stat info {};
        // The path must be absolute, so the result does not depend on the server's working
        // directory. stat follows symbolic links, so a link to a folder passes. info is read only
        // after stat succeeded.
        if (root.path.empty() || root.path[0] != '/' || ::stat(root.path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            *error = "The root \"" + name + "\" names no folder on this server: \"" + root.path + "\".";
            return false;
        }
    }
    return true;
}

// Checks run from cheap to costly: the user, the number of roots, the text lengths, then the
// parsing and the disk lookups. Nothing is saved unless all of them pass.
CommandResult setSandboxMapping(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const std::string userName = parameters.requiredString("userName");
    const qv::JsonNode* rootsNode = parameters.requiredObject("sandboxRoots");
    parameters.check();
    if (!context.server().users().find(userName))
        return CommandResult::failure("No such user: \"" + userName + "\".");
    if (rootsNode->size() > kMaxRoots) {
        // This return comes before the general wipe further down, so it wipes the request's
        // strings itself; the same holds for the length check below.
        wipeJsonStrings(*rootsNode);
        return invalid("sandboxRoots", "at most " + std::to_string(kMaxRoots) + " roots");
    }
    if (longestText(*rootsNode) > kMaxRootTextLength) {
        wipeJsonStrings(*rootsNode);
        return invalid("sandboxRoots", "texts of at most " + std::to_string(kMaxRootTextLength) + " characters");
    }
    SandboxMapping::Roots roots;
    // The outcome is kept in a variable so that the wipe happens whether or not the roots could be
    // read. After it only the parsed roots may be used, as the node's strings are gone.
    const bool read = zx::velmorant::readSandboxMapping(*rootsNode, roots);
    // The records wipe their secrets when they go; the request's copy is wiped here.
    wipeJsonStrings(*rootsNode);
    if (!read)
        return CommandResult::failure("Invalid parameter \"sandboxRoots\": a root could not be read.");
    std::string error;
    if (!checkRoots(roots, &error))
        return CommandResult::failure(error);
    CommandResult result = applyChange(context, [&](ServerConfig& config, std::string*) {
        // Replaces all roots of this user and leaves other users alone. An empty set is stored as
        // an entry of its own, which differs from having no mapping.
        config.sandboxMappings[userName] = roots;
        return true;
    });
    if (result.success)
        LOG_INFO("Sandbox mapping of \"%s\" set (%zu roots)", userName.c_str(), roots.size());
    return result;
}

// Takes a snapshot and moves the mappings into the writer, so the answer shows one consistent
// state even if a change follows.
CommandResult getSandboxMappings(CommandContext& context)
{
    auto mappings = context.server().config().snapshot().sandboxMappings;
    return CommandResult::ok([mappings = std::move(mappings)](JsonWriter& writer) {
        writer.StartObject();
        for (const auto& [user, roots] : mappings) {
            writer.Key(user);
            // An entry without roots is written as false instead of an object, so a client can
            // tell it from a user who is not listed at all.
            if (roots.empty())
                writer.Bool(false);
            else
                zx::velmorant::writeSandboxMapping(writer, roots);
        }
        writer.EndObject();
    });
}

// Removes the entry itself, so the user no longer shows up in getSandboxMappings. The user is not
// looked up, so a mapping can still be deleted after its user is gone.
CommandResult deleteSandboxMapping(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const std::string userName = parameters.requiredString("userName");
    parameters.check();
    return applyChange(context, [&](ServerConfig& config, std::string* error) {
        // erase returns the number of removed entries; 0 means nothing changed, and returning
        // false turns that into a failure.
        if (config.sandboxMappings.erase(userName) == 0) {
            *error = "No sandbox mapping for \"" + userName + "\".";
            return false;
        }
        return true;
    });
}

// Every parameter is optional, and an absent one keeps its present value. All are checked before
// the change, so a request with one bad value changes nothing.
CommandResult updateBandwidthLimits(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    // Must come before the reads, since optionalBool looks at the setting on each call.
    parameters.refuseNumbersAsBools();
    const auto incomingActive = parameters.optionalBool("incomingLimitActive");
    const auto incomingRate = parameters.optionalDouble("incomingRateLimit");
    // The bound makes the later cast to 32 bits lossless.
    const auto incomingConnections = parameters.optionalUnsigned("incomingMaxConnections", UINT32_MAX);
    const auto borrowOutgoing = parameters.optionalBool("borrowOutgoing");
    const auto outgoingActive = parameters.optionalBool("outgoingLimitActive");
    const auto outgoingRate = parameters.optionalDouble("outgoingRateLimit");
    const auto borrowIncoming = parameters.optionalBool("borrowIncoming");
    parameters.check();
    for (const auto& [key, rate] :
         {std::pair{"incomingRateLimit", incomingRate}, std::pair{"outgoingRateLimit", outgoingRate}}) {
        // Only the upper end is tested, because negative rates have a meaning of their own: 1e9
        // passes, 2e9 is refused, and -5 passes and is stored as -1. Zero stays zero.
        if (rate && *rate > kMaxRateLimit)
            return invalid(key, "a rate of at most 1e9 kbit/s, or a negative number for none");
    }
    return applyChange(context, [&](ServerConfig& config, std::string*) {
        // Absent values are filled in from the config handed to the change, not from an earlier
        // snapshot that another change could have made stale.
        BandwidthSettings& b = config.bandwidth;
        b.incomingLimitActive = incomingActive.value_or(b.incomingLimitActive);
        // A negative rate means no limit.
        if (incomingRate)
            b.incomingRateLimit = *incomingRate < 0 ? -1.0 : *incomingRate;
        if (incomingConnections)
            b.incomingMaxConnections = static_cast<uint32_t>(*incomingConnections);
        b.borrowOutgoing = borrowOutgoing.value_or(b.borrowOutgoing);
        b.outgoingLimitActive = outgoingActive.value_or(b.outgoingLimitActive);
        if (outgoingRate)
            b.outgoingRateLimit = *outgoingRate < 0 ? -1.0 : *outgoingRate;
        b.borrowIncoming = borrowIncoming.value_or(b.borrowIncoming);
        return true;
    });
}

CommandResult updateSchedulerParams(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    // The position links each name to its value and to the field of the same index in the change
    // below; a new or moved entry needs the same step in both arrays, and the counts of 4 must
    // follow.
    const char* keys[] = {"maxConcurrentTransfers", "maxTransfersPerDestination", "maxConcurrentWeblinks",
                          "maxWeblinksPerDestination"};
    std::optional<int64_t> values[4];
    for (int i = 0; i < 4; ++i)
        values[i] = parameters.optionalSigned(keys[i]);
    parameters.check();
    for (int i = 0; i < 4; ++i) {
        // Values are read as signed, so a negative number reaches this test and is named out of
        // range. 4294967295 passes; 4294967296 and -1 do not, which keeps the cast below lossless.
        if (values[i] && (*values[i] < 0 || *values[i] > int64_t(UINT32_MAX)))
            return CommandResult::failure(std::string("Invalid parameter \"") + keys[i] + "\": out of range.");
    }
    return applyChange(context, [&](ServerConfig& config, std::string*) {
        // The pointers lead into the config handed to the change, so this array can only be built
        // in here.
        uint32_t* fields[] = {&config.scheduler.maxConcurrentTransfers, &config.scheduler.maxTransfersPerDestination,
                              &config.scheduler.maxConcurrentWeblinks, &config.scheduler.maxWeblinksPerDestination};
        for (int i = 0; i < 4; ++i) {
            if (values[i])
                *fields[i] = static_cast<uint32_t>(*values[i]);
        }
        return true;
    });
}

// Stores a user under the id from the user record and a group under its own name. Only users are
// looked up; a group name is accepted as long as it is not empty or too long.
CommandResult addWranglerAsync(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    parameters.refuseNumbersAsBools();
    const std::string name = parameters.requiredString("name");
    const bool isGroup = parameters.optionalBool("isGroup").value_or(false);
    parameters.check();
    if (name.size() > kMaxWranglerNameLength)
        return invalid("name", "at most " + std::to_string(kMaxWranglerNameLength) + " characters");
    // Both fields start as the given name, which is final for a group; for a user the id is
    // replaced below.
    WranglerEntry entry{name, name};
    if (!isGroup) {
        const std::optional<UserRecord> user = context.server().users().find(name);
        if (!user)
            return CommandResult::failure("No such user: \"" + name + "\".");
        entry.id = user->userId;
    } else if (name.empty()) {
        return CommandResult::failure("A group needs a name.");
    }
    return applyChange(context, [&](ServerConfig& config, std::string* error) {
        auto& wranglers = isGroup ? config.wranglerGroups : config.wranglerUsers;
        // Adding an id that is already there replaces its entry and is allowed even when the table
        // is full. With 1000 users and 24 groups, a new id is refused. The test sits inside the
        // change so that it counts the entries of the very config being edited.
        if (!wranglers.count(entry.id) && config.wranglerGroups.size() + config.wranglerUsers.size() >= kMaxWranglers) {
            *error = "This server already has " + std::to_string(kMaxWranglers) + " wranglers; delete one first.";
            return false;
        }
        wranglers[entry.id] = entry;
        return true;
    });
}

CommandResult deleteWrangler(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    parameters.refuseNumbersAsBools();
    const std::string id = parameters.requiredString("id");
    // Kept optional, as absent differs from false: true searches only groups, false only users. An
    // absent value equals neither, so users are tried first and groups only if no user was
    // removed. An id present in both loses just its user entry in one call.
    const std::optional<bool> isGroup = parameters.optionalBool("isGroup");
    parameters.check();
    return applyChange(context, [&](ServerConfig& config, std::string* error) {
        // Without isGroup either kind may match.
        const bool removed = (isGroup != true && config.wranglerUsers.erase(id) != 0)
            || (isGroup != false && config.wranglerGroups.erase(id) != 0);
        if (!removed)
            *error = "No such wrangler: \"" + id + "\".";
        return removed;
    });
}

// Lists users and groups by id, each with its name and superuser flag. The flag is not part of the
// saved wranglers; it is looked up for every request, so a changed role shows at once.
CommandResult getWranglers(CommandContext& context)
{
    const ServerConfig config = context.server().config().snapshot();
    std::map<std::string, bool> superusers;
    for (const auto& [id, entry] : config.wranglerUsers) {
        // The lookup goes by name, because the map's key is the user id. A user who no longer
        // exists stays listed, with the flag false.
        const std::optional<UserRecord> user = context.server().users().find(entry.name);
        superusers[id] = user && user->superuser;
    }
    // The maps are copied into the writer, as config and superusers end with this handler.
    return CommandResult::ok([users = config.wranglerUsers, groups = config.wranglerGroups,
                              superusers](JsonWriter& writer) {
        writer.StartObject();
        // Pairs each output key with a pointer to its map, so one loop writes both without copying
        // them again.
        for (const auto& [key, wranglers] : {std::pair{"users", &users}, std::pair{"groups", &groups}}) {
            writer.Key(key);
            writer.StartObject();
            for (const auto& [id, entry] : *wranglers) {
                writer.Key(id);
                writer.StartObject();
                writer.Key("names");
                // "names" is an array in the answer although an entry holds a single name.
                writer.StartArray();
                writer.String(entry.name);
                writer.EndArray();
                writer.Key("superuser");
                const auto found = superusers.find(id);
                // The pointer comparison tells which map is being written. Without it, a group
                // whose id equals a user's id would show that user's role.
                writer.Bool(wranglers == &users && found != superusers.end() && found->second);
                writer.EndObject();
            }
            writer.EndObject();
        }
        writer.EndObject();
    });
}

// Forgets every sync folder entry in the config at once. It reads no parameters and also succeeds
// when there is none.
CommandResult resetSyncFolder(CommandContext& context)
{
    return applyChange(context, [](ServerConfig& config, std::string*) {
        config.syncFolders.clear();
        return true;
    });
}

} // namespace

// All entries ask for the superuser role, which the dispatcher checks before a handler runs; the
// handlers rely on that and do not test the role themselves.
void registerConfigCommands(CommandRegistry& registry)
{
    registry.add({"setExternalAddress", CommandAccess::Superuser, false, setExternalAddress});
    registry.add({"setTransportRoutes", CommandAccess::Superuser, false, setTransportRoutes});
    registry.add({"getTransportRoutes", CommandAccess::Superuser, false, getTransportRoutes});
    registry.add({"setSandboxMapping", CommandAccess::Superuser, false, setSandboxMapping});
    registry.add({"getSandboxMappings", CommandAccess::Superuser, false, getSandboxMappings});
    registry.add({"deleteSandboxMapping", CommandAccess::Superuser, false, deleteSandboxMapping});
    registry.add({"updateBandwidthLimits", CommandAccess::Superuser, false, updateBandwidthLimits});
    registry.add({"updateSchedulerParams", CommandAccess::Superuser, false, updateSchedulerParams});
    // The only entry here that runs on the worker pool: the caller gets a request id first and the
    // outcome through getRequestResult.
    registry.add({"addWranglerAsync", CommandAccess::Superuser, true, addWranglerAsync});
    registry.add({"deleteWrangler", CommandAccess::Superuser, false, deleteWrangler});
    registry.add({"getWranglers", CommandAccess::Superuser, false, getWranglers});
    registry.add({"resetSyncFolder", CommandAccess::Superuser, false, resetSyncFolder});
}
