// Logging in and the roles a session may take.

#include "server/commands/allcommands.h"
#include "server/commands/tokencommands.h"

#include "server/commandcontext.h"
#include "server/commandregistry.h"
#include "server/cutforlog.h"
#include "server/serverstate.h"
#include "server/session.h"

#include "arch/Logger.h"
#include "arch/Secret.h"

#include <chrono>
#include <optional>
#include <string>

namespace {

// Logs a session in by user name and password, lets it take the superuser or wrangler role, and
// ends the server on request. A request that carries a token goes to logInWithToken; any other is
// authenticated, then claims a connection slot, and only with both is the session logged in. The
// role commands judge the user record which that login stored in the session, so what is put into
// the record here decides what they grant later.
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
    ServerState& server = context.server();
    Session& session = context.session();
    std::chrono::milliseconds wait {0};
    const std::optional<UserRecord> user =
        server.authenticate(userName, password, "connection:" + std::to_string(session.connectionId()), &wait);
    // Wiped as soon as authenticate has returned, ahead of every return below, so no outcome keeps
    // this copy.
    qv::secureWipeString(password);
    if (wait.count() > 0) {
        // Rounds up to whole seconds: 1 ms gives 1 and 1001 ms gives 2, so the reply never says 0
        // s.
        const long long seconds = (wait.count() + 999) / 1000;
        return CommandResult::failure("Too many failed logins; try again in " + std::to_string(seconds) + " s.",
                                      "AuthenticationFailed");
    }
    if (!user) {
        // The limiter, keyed by client address, holds back only the log line; the refusal below is
        // sent either way.
        if (server.peerWarnings().allow(session.clientAddress()))
            LOG_WARNING("Failed login as \"%s\" from %s", cutForLog(userName).c_str(), session.clientAddress().c_str());
        return CommandResult::failure("Invalid user name or password.", "AuthenticationFailed");
    }
    std::shared_ptr<LoginSlots::Slot> slot = server.claimUserSlot(session, userName);
    if (!slot) {
        if (server.peerWarnings().allow(session.clientAddress()))
            LOG_WARNING("Refused a login as \"%s\" from %s: too many connections", userName.c_str(),
                        session.clientAddress().c_str());
        return CommandResult::failure("Too many connections are logged in as this user; close some first.");
    }
    // The configured right goes onto a copy and is ORed in, so the record's other permissions
    // stay. The wrangler command tests this bit.
    UserRecord account = *user;
    // A wrangler named in the configuration may take the role like one named in the users file.
    if (server.config().isWrangler(account.userId))
        account.permissions |= kWranglerPermission;
    session.logIn(account, std::move(slot));
    LOG_INFO("\"%s\" logged in from %s", userName.c_str(), session.clientAddress().c_str());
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
    // Tests the right to take the role, not whether the session already has it.
    if (!state.user || !(state.user->permissions & kWranglerPermission))
        return CommandResult::failure("This user may not take the wrangler role.", "InsufficientPermissions");
    session.setWrangler();
    return CommandResult::ok();
}

CommandResult terminate(CommandContext& context)
{
    LOG_INFO("Terminating on request from %s", context.session().clientAddress().c_str());
    CommandResult result = CommandResult::ok();
    // Nothing stops inside this handler; the flag travels with a successful result.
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
