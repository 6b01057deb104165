/*
 * Works out which folders a session may reach and, for a link, which permissions it carries.
 * forSession sends a login without a token to forAccount and one with a token to forToken;
 * granting wraps it for commands and turns a refusal into an exception. A link's folder is
 * resolved through its owner's current roots, so it reaches no further than the owner does.
 */
#include "server/useraccess.h"

#include "server/commandresult.h"
#include "server/serverstate.h"

#include "arch/Time.h"


using zx::velmorant::SandboxMapping;

std::vector<SandboxRoot> UserAccess::accountRoots(ServerState& server, const UserRecord& user)
{
    std::vector<SandboxRoot> roots;
    // An existing mapping settles the matter even when none of its entries qualifies: the account
    // then gets no roots, not the instance's.
    if (const auto mapping = server.config().sandboxMapping(user.name)) {
        for (const auto& [name, path] : *mapping) {
            if (path.kind == SandboxMapping::FileSystem && path.shareName.empty())
                roots.push_back({name, path.path});
        }
        return roots;
    }
    for (const std::string& root : server.options().roots) {
        // Split at the first '=': "data=/srv/a=b" gives the name "data" and the path "/srv/a=b".
        const size_t equals = root.find('=');
        roots.push_back({root.substr(0, equals), root.substr(equals + 1)});
    }
    if (roots.empty() && !user.sandboxed)
        roots.push_back({"", "/"});
    return roots;
}

UserAccess UserAccess::granting(ServerState& server, const Session::State& state, uint64_t permission)
{
    UserAccess access = forSession(server, state);
    if (!access.ok())
        throw CommandRefusal{CommandResult::failure(access.message(), access.errorType())};
    if (!access.allows(permission))
        throw CommandRefusal{
            CommandResult::failure("The link used for this login does not allow this.", "InsufficientPermissions")};
    return access;
}

UserAccess UserAccess::forSession(ServerState& server, const Session::State& state)
{
    if (!state.user) {
        UserAccess access;
        access.mMessage = "Please log in first.";
        access.mErrorType = "InsufficientPermissions";
        return access;
    }
    return state.token.empty() ? forAccount(server, *state.user) : forToken(server, state.token);
}

UserAccess UserAccess::forAccount(ServerState& server, const UserRecord& user)
{
    UserAccess access;
    access.mSandbox = SandboxResolver(accountRoots(server, user));
    access.mOk = true;
    return access;
}

UserAccess UserAccess::forToken(ServerState& server, const std::string& tokenText)
{
    UserAccess access;
    access.mTokenLogin = true;
    const std::optional<TokenRecord> token = server.tokens().find(tokenText);
    const std::optional<UserRecord> owner = token ? server.users().find(token->owner) : std::nullopt;
    // A deleted token, a vanished owner and an expired token get the same answer, so the caller
    // cannot tell them apart.
    if (!token || !owner || token->expired(static_cast<uint64_t>(wallClockMicroseconds()))) {
        access.mMessage = "Token not found.";
        access.mErrorType = "SharedTokenNotFound";
        return access;
    }
    access.mPermissions = token->permissions;
    access.mOk = true;
    if (token->kind == TokenKind::Shared)
        return access;

    // The shared folder, as its owner's roots resolve it today, held open from here on: every
    // command and every transfer of this login works beneath that descriptor.
    const SandboxResolver ownerSandbox(accountRoots(server, *owner));
    const SandboxResult folder = ownerSandbox.resolveForReading(token->path, true);
    std::shared_ptr<const HeldDescriptor> held = folder.ok ? SandboxResolver::holdFolder(folder.path) : nullptr;
    // The login still holds when the folder cannot be opened, but it has no roots.
    if (!held)
        return access;
    const std::string& wire = folder.path.wirePath;
    // A wire path "/projects/in" gives "in". The name is empty when the owner's root has none,
    // hence the fallback below.
    std::string name = folder.path.isRoot ? folder.path.root.name : wire.substr(wire.rfind('/') + 1);
    if (name.empty())
        name = "shared";
    SandboxRoot root {name, folder.path.localPath};
    root.held = std::move(held);
    access.mSandbox = SandboxResolver({root});
    return access;
}
