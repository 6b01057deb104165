#pragma once

#include "server/sandbox.h"
#include "server/session.h"

#include <cstdint>
#include <string>

class ServerState;

// Permission bits that confine a token login.
constexpr uint64_t kMakeFolderPermission = uint64_t(1) << 0;
constexpr uint64_t kListPermission = uint64_t(1) << 1;
constexpr uint64_t kRenamePermission = uint64_t(1) << 3;
constexpr uint64_t kDeletePermission = uint64_t(1) << 4;
constexpr uint64_t kUploadPermission = uint64_t(1) << 62;
// Every bit of these lets a link's holder fetch files: what a download link grants.
constexpr uint64_t kDownloadPermissions = 0x1801FFE0;

// What the user of one session may reach right now: the roots of the file system and, for a token
// login, the permissions of its token. Built for every command, so a changed sandbox mapping or a
// deleted token counts at once.
//
// Roots of an account: its sandbox mapping when it has one (local folders only; shares and
// buckets are not served by this server); otherwise the instance's --root folders; otherwise the
// whole file system for an unsandboxed account (the machine owner of an embedded server) and
// nothing for a sandboxed one. An upload-link token reaches only its folder, a download-link
// token no folder at all.
class UserAccess {
public:
    static UserAccess forSession(ServerState& server, const Session::State& state);
    // The same for a command: refuses it (throws CommandRefusal) when the session reaches no roots
    // or its login does not grant permission.
    static UserAccess granting(ServerState& server, const Session::State& state, uint64_t permission);
    // The same for credentials that arrive without a session (an incoming transfer, say).
    static UserAccess forAccount(ServerState& server, const UserRecord& user);
    static UserAccess forToken(ServerState& server, const std::string& token);

    bool ok() const { return mOk; }
    const std::string& message() const { return mMessage; }
    const std::string& errorType() const { return mErrorType; }

    const SandboxResolver& sandbox() const { return mSandbox; }
    // Accounts are not limited by permission bits here; a token login only by its token's.
    bool allows(uint64_t permission) const { return !mTokenLogin || (mPermissions & permission) == permission; }

private:
    UserAccess() : mSandbox({}) {}
    static std::vector<SandboxRoot> accountRoots(ServerState& server, const UserRecord& user);

    bool mOk = false;
    std::string mMessage;
    std::string mErrorType;
    SandboxResolver mSandbox;
    bool mTokenLogin = false;
    uint64_t mPermissions = 0;
};
