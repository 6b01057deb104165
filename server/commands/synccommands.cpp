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
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

const char kNoSuchRegistration[] = "No such sync folder registration.";
// Bit a link must grant to be used for watch folders.
constexpr uint64_t kWatchPermission = uint64_t(1) << 5;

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

// A user authorises a receiver's key to register here; the authorisation is theirs, and only
// their own transfers may ask that receiver to dial in. Revoking it fails the dials those
// transfers wait for, and once nobody authorises the key, its registration ends.
CommandResult changeReverseReceiver(CommandContext& context, bool authorize)
{
    refuseTokenLogin(context);
    CommandParameters parameters(context.parameters());
    const std::string key = parameters.requiredString("receiverPublicKey");
    parameters.check();
    if (key.empty())
        return CommandResult::failure("Invalid parameter \"receiverPublicKey\": empty.");
    const Session::State state = context.session().state();
    const std::string owner = state.user->name;
    bool lastOne = false;
    CommandResult result = applyChange(context, [&](ServerConfig& config, std::string* error) {
        if (authorize) {
            config.reverseReceivers[key].insert(owner);
            return true;
        }
        const auto found = config.reverseReceivers.find(key);
        // A superuser withdraws everyone's authorisation of the key.
        const bool all = state.superuser || context.session().inherited();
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
    if (result.success && !authorize && context.server().transfers()) {
        const bool everyone = lastOne || state.superuser || context.session().inherited();
        context.server().transfers()->reverseReceivers().withdraw(
            key, everyone ? std::string() : owner, lastOne,
            "The receiver's authorization for reverse dial was withdrawn (send.revokeReverseReceiver).");
    }
    return result;
}

CommandResult changeRegistration(CommandContext& context, bool add)
{
    refuseTokenLogin(context);
    CommandParameters parameters(context.parameters());
    const std::string address = parameters.requiredString("address");
    parameters.check();
    if (address.empty())
        return CommandResult::failure("Invalid parameter \"address\": empty.");
    CommandResult result = applyChange(context, [&](ServerConfig& config, std::string* error) {
        auto& list = config.registrations;
        const auto found = std::find(list.begin(), list.end(), address);
        if (add) {
            if (found == list.end())
                list.push_back(address);
            return true;
        }
        if (found == list.end()) {
            *error = "No registration with \"" + address + "\".";
            return false;
        }
        list.erase(found);
        // A registration added again later learns that server's key anew.
        config.registrationKeys.erase(address);
        return true;
    });
    if (!result.success)
        return result;
    LOG_INFO("Registration with %s %s", address.c_str(), add ? "added" : "removed");
    if (TransferManager* transfers = context.server().transfers()) {
        if (add)
            transfers->registrations().add(address);
        else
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
