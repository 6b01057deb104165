// Sync-folder registrations and the pairing of servers (reverse receivers and registrations).
// Every parameter named "local..." describes this server's side of a sync folder.

#include "server/commands/allcommands.h"

#include "server/commandcontext.h"
#include "server/commandparameters.h"
#include "server/commandregistry.h"
#include "server/configstore.h"
#include "server/linksession.h"
#include "server/serverstate.h"
#include "server/session.h"
#include "server/transfer/transfermanager.h"
#include "server/useraccess.h"

#include "arch/Logger.h"

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

const char kNoSuchRegistration[] = "No such sync folder registration.";
// Bit a link must grant to be used for watch folders.
constexpr uint64_t kWatchPermission = uint64_t(1) << 5;
// Pairings: a receiver key (base64 DER) and a registration address ("host:port") at most this
// long; at most so many of each per user, and on the whole server.
constexpr size_t kMaxReceiverKeyLength = 2048;
constexpr size_t kMaxRegistrationAddressLength = 300;
constexpr size_t kMaxPairingsPerUser = 32;
constexpr size_t kMaxPairings = 1024;

// Sync-folder registrations are kept in the configuration, which every change rewrites: so many
// per user and on the whole server, each field within its length (paths as long as a path).
constexpr size_t kMaxSyncFoldersPerUser = 128;
constexpr size_t kMaxSyncFolders = 2048;
constexpr size_t kMaxSyncNameLength = 256;
constexpr size_t kMaxSyncPathLength = 4096;
constexpr size_t kMaxSyncDescriptionLength = 1024;

CommandResult tooLong(const char* name, size_t limit)
{
    return CommandResult::failure("Invalid parameter \"" + std::string(name) + "\": at most " + std::to_string(limit)
                                  + " characters expected.");
}

// A refusal naming the first field of r beyond its length, if there is one.
std::optional<CommandResult> refuseOverlong(const SyncFolderRegistration& r)
{
    const std::pair<const char*, std::pair<const std::string*, size_t>> fields[] = {
        {"localUserId", {&r.localUserId, kMaxSyncNameLength}},
        {"localPath", {&r.localPath, kMaxSyncPathLength}},
        {"remoteUid", {&r.remoteUid, kMaxSyncNameLength}},
        {"remoteUserId", {&r.remoteUserId, kMaxSyncNameLength}},
        {"remotePath", {&r.remotePath, kMaxSyncPathLength}},
        {"localUser", {&r.localUser, kMaxSyncNameLength}},
        {"remoteUser", {&r.remoteUser, kMaxSyncNameLength}},
        {"description", {&r.description, kMaxSyncDescriptionLength}},
    };
    for (const auto& [name, field] : fields) {
        if (field.first->size() > field.second)
            return tooLong(name, field.second);
    }
    return std::nullopt;
}

// Room for one more registration of r's user, unless r replaces one already there.
bool roomForSyncFolder(const std::vector<SyncFolderRegistration>& folders, const SyncFolderRegistration& r,
                       std::string* error)
{
    if (std::any_of(folders.begin(), folders.end(), [&](const auto& other) { return other.sameFolder(r); }))
        return true;
    const size_t own = static_cast<size_t>(std::count_if(
        folders.begin(), folders.end(), [&](const auto& other) { return other.localUserId == r.localUserId; }));
    if (own >= kMaxSyncFoldersPerUser) {
        *error = "This user already has " + std::to_string(kMaxSyncFoldersPerUser)
            + " sync folder registrations; remove one first.";
        return false;
    }
    if (folders.size() >= kMaxSyncFolders) {
        *error = "This server already holds " + std::to_string(kMaxSyncFolders) + " sync folder registrations.";
        return false;
    }
    return true;
}

CommandResult applyChange(CommandContext& context, const ConfigStore::Change& change)
{
    std::string error;
    if (!context.server().config().update(change, &error))
        return CommandResult::failure(error);
    return CommandResult::ok();
}

// The five strings that name a registration.
SyncFolderRegistration readIdentity(CommandParameters& parameters)
{
    SyncFolderRegistration r;
    r.localUserId = parameters.requiredString("localUserId");
    r.localPath = parameters.requiredString("localPath");
    r.remoteUid = parameters.requiredString("remoteUid");
    r.remoteUserId = parameters.requiredString("remoteUserId");
    r.remotePath = parameters.requiredString("remotePath");
    return r;
}

// A user registers only their own folders (a superuser anyone's), and only folders they reach.
std::optional<CommandResult> refuseFolder(CommandContext& context, const SyncFolderRegistration& r)
{
    const Session::State state = context.session().state();
    if (!state.superuser && (!state.user || r.localUserId != state.user->userId))
        return CommandResult::failure("A sync folder can only be registered for the logged-in user.",
                                      "InsufficientPermissions");
    const UserAccess access = UserAccess::granting(context.server(), state, kWatchPermission);
    const SandboxResult folder = access.sandbox().resolveForReading(r.localPath, true);
    if (!folder.ok)
        return CommandResult::failure(folder.message, folder.errorType);
    struct stat info {};
    if (::fstatat(folder.path.folderFd(), folder.path.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISDIR(info.st_mode))
        return CommandResult::failure(fileErrorMessage(ENOTDIR, r.localPath));
    return std::nullopt;
}

// The link a registration is made through, as the registration keeps it (empty for an account).
std::string linkOf(const Session::State& state)
{
    return state.token.empty() ? std::string() : linkIdentity(state.token);
}

// Whose registrations a login sees and changes: an account its own (those made through its links
// included), a superuser anyone's, a link login only those made through that very link.
bool mayTouch(const Session::State& state, const SyncFolderRegistration& r)
{
    if (!state.token.empty()) {
        const std::string link = linkOf(state);
        return !link.empty() && r.link == link;
    }
    return state.superuser || (state.user && r.localUserId == state.user->userId);
}

// The caller's registration of the folder r names, if there is one.
std::vector<SyncFolderRegistration>::iterator findOwn(std::vector<SyncFolderRegistration>& folders,
                                                      const Session::State& state, const SyncFolderRegistration& r)
{
    return std::find_if(folders.begin(), folders.end(), [&](const SyncFolderRegistration& other) {
        return other.sameFolder(r) && mayTouch(state, other);
    });
}

CommandResult validateSyncFolder(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const SyncFolderRegistration r = readIdentity(parameters);
    parameters.optionalBool("pull");
    parameters.optionalBool("sync");
    const bool checkUserWatch = parameters.optionalBool("checkUserWatch").value_or(false);
    parameters.check();
    // Before pairing: may this user watch that folder? Before a sync: is it still registered?
    if (checkUserWatch) {
        if (auto refused = refuseFolder(context, r))
            return *refused;
        return CommandResult::ok();
    }
    ServerConfig config = context.server().config().snapshot();
    if (findOwn(config.syncFolders, context.session().state(), r) == config.syncFolders.end())
        return CommandResult::failure(kNoSuchRegistration);
    return CommandResult::ok();
}

CommandResult registerSyncFolder(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    SyncFolderRegistration r = readIdentity(parameters);
    r.localUser = parameters.requiredString("localUser");
    r.remoteUser = parameters.requiredString("remoteUser");
    r.description = parameters.requiredString("description");
    r.expiryTime = parameters.requiredUnsigned("expiryTime");
    r.pull = parameters.optionalBool("pull").value_or(false);
    r.sync = parameters.optionalBool("sync").value_or(false);
    parameters.check();
    if (auto refused = refuseOverlong(r))
        return *refused;
    if (auto refused = refuseFolder(context, r))
        return *refused;
    const Session::State state = context.session().state();
    r.link = linkOf(state);
    if (!state.token.empty() && r.link.empty())
        return CommandResult::failure("The link used for this login cannot be named in a registration.");
    return applyChange(context, [&](ServerConfig& config, std::string* error) {
        auto& folders = config.syncFolders;
        const auto taken = std::find_if(folders.begin(), folders.end(), [&](const SyncFolderRegistration& other) {
            return other.sameFolder(r) && !mayTouch(state, other);
        });
        if (taken != folders.end()) {
            *error = "This sync folder is registered by another login.";
            return false;
        }
        if (!roomForSyncFolder(folders, r, error))
            return false;
        std::erase_if(folders, [&](const SyncFolderRegistration& other) { return other.sameFolder(r); });
        folders.push_back(r);
        return true;
    });
}

CommandResult updateSyncFolder(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const SyncFolderRegistration r = readIdentity(parameters);
    parameters.optionalBool("pull");
    parameters.optionalBool("sync");
    const std::optional<int64_t> direction = parameters.optionalSigned("newDirection");
    const std::optional<std::string> description = parameters.optionalString("newDescription");
    const std::optional<uint64_t> expiry = parameters.optionalUnsigned("newExpiryTime");
    parameters.check();
    if (direction && (*direction < 0 || *direction > 2))
        return CommandResult::failure("Invalid parameter \"newDirection\": 0, 1 or 2 expected.");
    if (description && description->size() > kMaxSyncDescriptionLength)
        return tooLong("newDescription", kMaxSyncDescriptionLength);
    const Session::State state = context.session().state();
    return applyChange(context, [&](ServerConfig& config, std::string* error) {
        const auto found = findOwn(config.syncFolders, state, r);
        if (found == config.syncFolders.end()) {
            *error = kNoSuchRegistration;
            return false;
        }
        // Directions as this server sees them: 0 it pulls, 1 it is pulled from, 2 both ways.
        if (direction) {
            found->sync = *direction == 2;
            found->pull = *direction == 0;
        }
        if (description)
            found->description = *description;
        if (expiry)
            found->expiryTime = *expiry;
        return true;
    });
}

CommandResult unregisterSyncFolder(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const SyncFolderRegistration r = readIdentity(parameters);
    parameters.optionalBool("sync");
    parameters.check();
    const Session::State state = context.session().state();
    return applyChange(context, [&](ServerConfig& config, std::string* error) {
        const auto found = findOwn(config.syncFolders, state, r);
        if (found == config.syncFolders.end()) {
            *error = kNoSuchRegistration;
            return false;
        }
        config.syncFolders.erase(found);
        return true;
    });
}

// Pairing is an account's business; a link login takes no part in it (the command is refused).
void refuseTokenLogin(CommandContext& context)
{
    if (!context.session().state().token.empty())
        throw CommandRefusal{
            CommandResult::failure("Servers cannot be paired with a link login.", "InsufficientPermissions")};
}

// Pairing takes the right to pair; the machine owner and superusers always have it.
void refuseUnlessMayPair(CommandContext& context)
{
    refuseTokenLogin(context);
    const Session::State state = context.session().state();
    const bool may = context.session().inherited() || state.superuser
        || (state.user && (state.user->superuser || (state.user->permissions & kPairPermission)));
    if (!may)
        throw CommandRefusal{CommandResult::failure("This user may not pair servers.", "InsufficientPermissions")};
}

// The machine owner and a superuser withdraw everyone's pairings; anyone else only their own.
bool actsForEveryone(CommandContext& context)
{
    const Session::State state = context.session().state();
    return context.session().inherited() || state.superuser
        || (state.user && state.user->name == context.server().localUser().name);
}

// Each pairing change may make this server, or the paired one, dial an address: a loop of them
// is held to a trickle per account. Only changes that were made count; the machine owner's own
// logins (the client pairs every Location it logs in to) are not bounded.
bool pairingRateApplies(CommandContext& context)
{
    const Session::State state = context.session().state();
    return !context.session().inherited() && !(state.user && state.user->name == context.server().localUser().name);
}

void refuseUnlessPairingRate(CommandContext& context, const std::string& owner)
{
    if (pairingRateApplies(context) && context.server().rates().pairing().waitFor(owner).count() > 0)
        throw CommandRefusal{CommandResult::failure(
            "Too many pairing changes in a short time; try again in a few seconds.")};
}

void chargePairingChange(CommandContext& context, const std::string& owner, const CommandResult& result)
{
    if (result.success && pairingRateApplies(context))
        context.server().rates().pairing().take(owner);
}

// A key or an address as given, within its length and without spaces or control characters.
std::string readPairingText(CommandContext& context, const char* key, size_t maxLength)
{
    CommandParameters parameters(context.parameters());
    const std::string text = parameters.requiredString(key);
    parameters.check();
    const bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c != 0x7f; });
    if (text.empty() || text.size() > maxLength || !printable)
        throw CommandRefusal{CommandResult::failure("Invalid parameter \"" + std::string(key) + "\": "
                                                    + (text.empty() ? std::string("empty.")
                                                                    : "at most " + std::to_string(maxLength)
                                                           + " characters without spaces expected."))};
    return text;
}

// Whether owner may add one more entry to owners (entry -> the logins that asked for it).
bool roomForPairing(const std::map<std::string, std::set<std::string>>& owners, const std::string& entry,
                    const std::string& owner, const char* what, std::string* error)
{
    const auto found = owners.find(entry);
    if (found != owners.end() && found->second.count(owner))
        return true;
    const size_t own = std::count_if(owners.begin(), owners.end(),
                                     [&](const auto& each) { return each.second.count(owner) != 0; });
    if (own >= kMaxPairingsPerUser) {
        *error = "This user already has " + std::to_string(kMaxPairingsPerUser) + " " + what + "; remove one first.";
        return false;
    }
    if (found == owners.end() && owners.size() >= kMaxPairings) {
        *error = "This server already holds " + std::to_string(kMaxPairings) + " " + what + ".";
        return false;
    }
    return true;
}

// A user authorises a receiver's key to register here; the authorisation is theirs, and only
// their own transfers may ask that receiver to dial in. Revoking it fails the dials those
// transfers wait for, and once nobody authorises the key, its registration ends.
CommandResult changeReverseReceiver(CommandContext& context, bool authorize)
{
    refuseUnlessMayPair(context);
    const std::string key = readPairingText(context, "receiverPublicKey", kMaxReceiverKeyLength);
    const Session::State state = context.session().state();
    const std::string owner = state.user ? state.user->name : context.server().localUser().name;
    refuseUnlessPairingRate(context, owner);
    const bool all = actsForEveryone(context);
    bool lastOne = false;
    CommandResult result = applyChange(context, [&](ServerConfig& config, std::string* error) {
        if (authorize) {
            if (!roomForPairing(config.reverseReceivers, key, owner, "authorized receivers", error))
                return false;
            config.reverseReceivers[key].insert(owner);
            return true;
        }
        const auto found = config.reverseReceivers.find(key);
        if (found == config.reverseReceivers.end() || (!all && found->second.erase(owner) == 0)) {
            *error = "This receiver is not authorized here.";
            return false;
        }
        if (all)
            found->second.clear();
        lastOne = found->second.empty();
        if (lastOne)
            config.reverseReceivers.erase(found);
        return true;
    });
    chargePairingChange(context, owner, result);
    if (result.success && !authorize && context.server().transfers()) {
        const bool everyone = lastOne || all;
        context.server().transfers()->reverseReceivers().withdraw(
            key, everyone ? std::string() : owner, lastOne,
            "The receiver's authorization for reverse dial was withdrawn (send.revokeReverseReceiver).");
    }
    return result;
}

// This server registers with another one for whoever asked; it stops once nobody wants it.
CommandResult changeRegistration(CommandContext& context, bool add)
{
    refuseUnlessMayPair(context);
    const std::string address = readPairingText(context, "address", kMaxRegistrationAddressLength);
    const Session::State state = context.session().state();
    const std::string owner = state.user ? state.user->name : context.server().localUser().name;
    refuseUnlessPairingRate(context, owner);
    const bool all = actsForEveryone(context);
    bool lastOne = false;
    CommandResult result = applyChange(context, [&](ServerConfig& config, std::string* error) {
        auto& list = config.registrations;
        const auto found = std::find(list.begin(), list.end(), address);
        if (add) {
            if (!roomForPairing(config.registrationOwners, address, owner, "registrations", error))
                return false;
            if (found == list.end())
                list.push_back(address);
            config.registrationOwners[address].insert(owner);
            return true;
        }
        if (found == list.end()) {
            *error = "No registration with \"" + address + "\".";
            return false;
        }
        std::set<std::string>& owners = config.registrationOwners[address];
        if (!all && owners.erase(owner) == 0) {
            *error = "The registration with \"" + address + "\" is not this user's.";
            return false;
        }
        if (all)
            owners.clear();
        lastOne = owners.empty();
        if (lastOne) {
            list.erase(found);
            config.registrationOwners.erase(address);
            // A registration added again later learns that server's key anew.
            config.registrationKeys.erase(address);
        }
        return true;
    });
    chargePairingChange(context, owner, result);
    if (!result.success)
        return result;
    LOG_INFO("Registration with %s %s", address.c_str(), add ? "added" : lastOne ? "removed" : "given up by one user");
    if (TransferManager* transfers = context.server().transfers()) {
        if (add)
            transfers->registrations().add(address);
        else if (lastOne)
            transfers->registrations().remove(address);
    }
    return result;
}

} // namespace

void registerSyncCommands(CommandRegistry& registry)
{
    registry.add({"validateSyncFolder", CommandAccess::LoggedIn, false, validateSyncFolder});
    registry.add({"registerSyncFolder", CommandAccess::LoggedIn, false, registerSyncFolder});
    registry.add({"updateSyncFolder", CommandAccess::LoggedIn, false, updateSyncFolder});
    registry.add({"unregisterSyncFolder", CommandAccess::LoggedIn, false, unregisterSyncFolder});
    registry.add({"send.authorizeReverseReceiver", CommandAccess::LoggedIn, false,
                  [](CommandContext& c) { return changeReverseReceiver(c, true); }});
    registry.add({"send.revokeReverseReceiver", CommandAccess::LoggedIn, false,
                  [](CommandContext& c) { return changeReverseReceiver(c, false); }});
    registry.add({"recv.addRegistration", CommandAccess::LoggedIn, false,
                  [](CommandContext& c) { return changeRegistration(c, true); }});
    registry.add({"recv.removeRegistration", CommandAccess::LoggedIn, false,
                  [](CommandContext& c) { return changeRegistration(c, false); }});
}
