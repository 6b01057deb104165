#pragma once

#include "server/commandresult.h"
#include "server/useraccess.h"

#include <optional>
#include <string>

class CommandContext;
class TransferManager;

// Who sends a transfer command, and what of the server's transfers that caller may see: a user
// sees their own destinations, manifests and transfers (those made through their links too); the
// machine owner's own connection, a superuser and a wrangler see everyone's; a link login sees only
// what was made through its own link.
class TransferCaller {
public:
    // Refuses the command (throws CommandRefusal) when nobody is logged in or transfers are not
    // served.
    explicit TransferCaller(CommandContext& context);

    TransferManager& manager() const { return *mManager; }
    const std::string& userName() const { return mUserName; }
    const Session::State& session() const { return mState; }
    bool seesAll() const { return mSeesAll; }
    // linkToken: the link the object was made through, empty when an account made it.
    bool mayUse(const std::string& owner, const std::string& linkToken) const;
    // The token of a link login; empty for an account.
    const std::string& linkToken() const { return mState.token; }
    // The caller's roots (and token permissions); refuses the command when there are none.
    UserAccess access() const;

private:
    CommandContext& mContext;
    TransferManager* mManager = nullptr;
    Session::State mState;
    std::string mUserName;
    bool mSeesAll = false;
};
