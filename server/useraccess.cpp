#include "server/useraccess.h"

#include "server/serverstate.h"

#include "arch/Time.h"

#include <sys/stat.h>

using zx::velmorant::SandboxMapping;

std::vector<SandboxRoot> UserAccess::accountRoots(ServerState& server, const UserRecord& user)
{
    std::vector<SandboxRoot> roots;
    if (const auto mapping = server.config().sandboxMapping(user.name)) {
        for (const auto& [name, path] : *mapping) {
            if (path.kind == SandboxMapping::FileSystem && path.shareName.empty())
                roots.push_back({name, path.path});
        }
        return roots;
    }
    for (const std::string& root : server.options().roots) {
        const size_t equals = root.find('=');
        roots.push_back({root.substr(0, equals), root.substr(equals + 1)});
    }
    if (roots.empty() && !user.sandboxed)
        roots.push_back({"", "/"});
    return roots;
}

UserAccess UserAccess::forSession(ServerState& server, const Session::State& state)
{
    UserAccess access;
    if (!state.user) {
        access.mMessage = "Please log in first.";
        access.mErrorType = "InsufficientPermissions";
        return access;
    }
    if (state.token.empty()) {
        access.mSandbox = SandboxResolver(accountRoots(server, *state.user));
        access.mOk = true;
        return access;
    }

    access.mTokenLogin = true;
    const std::optional<TokenRecord> token = server.tokens().find(state.token);
    if (!token || token->expired(static_cast<uint64_t>(wallClockMicroseconds()))) {
        access.mMessage = "Token not found.";
        access.mErrorType = "SharedTokenNotFound";
        return access;
    }
    access.mPermissions = token->permissions;
    access.mOk = true;
    if (token->kind == TokenKind::Shared)
        return access;

    // The shared folder, as its owner's roots resolve it today.
    UserRecord owner = *state.user;
    if (const std::optional<UserRecord> account = server.users().find(token->owner))
        owner = *account;
    const SandboxResolver ownerSandbox(accountRoots(server, owner));
    const SandboxResult folder = ownerSandbox.resolveForReading(token->path, true);
    struct stat info {};
    if (!folder.ok || ::stat(folder.path.localPath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        access.mSandbox = SandboxResolver({});
        return access;
    }
    const std::string& wire = folder.path.wirePath;
    std::string name = folder.path.isRoot ? folder.path.root.name : wire.substr(wire.rfind('/') + 1);
    if (name.empty())
        name = "shared";
    access.mSandbox = SandboxResolver({{name, folder.path.localPath}});
    return access;
}
