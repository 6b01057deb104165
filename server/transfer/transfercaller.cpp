#include "server/transfer/transfercaller.h"

#include "server/commandcontext.h"
#include "server/serverstate.h"
#include "server/session.h"

namespace {

// Whether a link login may run a transfer command: sending from this server is its holder's
// download; receiving (and asking for the receive port) is an upload; the event log serves both.
bool linkAllows(const UserAccess& link, const std::string& command)
{
    const bool download = link.allows(kDownloadPermissions);
    const bool upload = link.allows(kUploadPermission);
    if (command.rfind("recv.", 0) == 0 || command == "getIdleReceiverPortAsync")
        return upload;
    if (command == "getEventLog")
        return download || upload;
    return download;
}

} // namespace

TransferCaller::TransferCaller(CommandContext& context) : mContext(context), mManager(context.server().transfers())
{
    mState = context.session().state();
    if (!mState.user)
        throw CommandRefusal{CommandResult::failure("Please log in first.", "InsufficientPermissions")};
    if (!mManager)
        throw CommandRefusal{CommandResult::failure("This server does not run transfers.")};
    if (!mState.token.empty()) {
        // The link is looked up again, so a deleted or expired one grants nothing either.
        const UserAccess link = UserAccess::forSession(context.server(), mState);
        if (!link.ok())
            throw CommandRefusal{
                CommandResult::failure("Token not found: the link has expired or was deleted.", "SharedTokenNotFound")};
        if (!linkAllows(link, context.command()))
            throw CommandRefusal{CommandResult::failure("The link used for this login does not allow transfers.",
                                                        "InsufficientPermissions")};
    }
    mUserName = mState.user->name;
    mSeesAll = context.session().inherited() || mState.superuser || mState.wrangler;
}

bool TransferCaller::mayUse(const std::string& owner, const std::string& linkToken) const
{
    // A link login runs as the link's owner, yet reaches none of the owner's other work.
    if (!mState.token.empty())
        return linkToken == mState.token;
    return mSeesAll || owner == mUserName;
}

UserAccess TransferCaller::access() const
{
    return UserAccess::granting(mContext.server(), mState, 0);
}
