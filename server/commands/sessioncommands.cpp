// Logging in and the roles a session may take.

#include "server/commands/allcommands.h"
#include "server/commands/tokencommands.h"

#include "server/commandcontext.h"
#include "server/commandregistry.h"
#include "server/serverstate.h"
#include "server/session.h"

#include "arch/Logger.h"
#include "arch/Secret.h"

namespace {

CommandResult authAsync(CommandContext& context)
{
    const qv::JsonNode& parameters = context.parameters();
    std::string userName;
    std::string password;
    parameters.get("userName", userName);
    parameters.get("password", password);
    if (parameters.childByKey("token"))
        return logInWithToken(context);
    if (userName.empty())
        return CommandResult::failure("Missing credentials.");
    const std::optional<UserRecord> user = context.server().users().authenticate(userName, password);
    qv::wipeSecret(password);
    if (!user) {
        LOG_WARNING("Failed login as \"%s\" from %s", userName.c_str(), context.session().clientAddress().c_str());
        return CommandResult::failure("Invalid user name or password.", "AuthenticationFailed");
    }
    UserRecord account = *user;
    // A wrangler named in the configuration may take the role like one named in the users file.
    if (context.server().config().isWrangler(account.userId))
        account.permissions |= kWranglerPermission;
    context.session().logIn(account);
    LOG_INFO("\"%s\" logged in from %s", userName.c_str(), context.session().clientAddress().c_str());
    return CommandResult::ok();
}

CommandResult superuser(CommandContext& context)
{
    Session& session = context.session();
    const Session::State state = session.state();
    // The inherited connection is the launching client's own; anyone else needs a user allowed
    // to take the role.
    if (!session.inherited() && !(state.user && state.user->superuser))
        return CommandResult::failure("This user may not take the superuser role.", "InsufficientPermissions");
    session.setSuperuser();
    return CommandResult::ok();
}

CommandResult wrangler(CommandContext& context)
{
    Session& session = context.session();
    const Session::State state = session.state();
    if (!state.user || !(state.user->permissions & kWranglerPermission))
        return CommandResult::failure("This user may not take the wrangler role.", "InsufficientPermissions");
    session.setWrangler();
    return CommandResult::ok();
}

CommandResult terminate(CommandContext& context)
{
    LOG_INFO("Terminating on request from %s", context.session().clientAddress().c_str());
    CommandResult result = CommandResult::ok();
    result.endsServer = true;
    return result;
}

} // namespace

void registerSessionCommands(CommandRegistry& registry)
{
    registry.add({"authAsync", CommandAccess::Anyone, true, authAsync});
    registry.add({"superuser", CommandAccess::LoggedIn, false, superuser});
    registry.add({"wrangler", CommandAccess::LoggedIn, false, wrangler});
    registry.add({"terminate", CommandAccess::Superuser, false, terminate});
}
