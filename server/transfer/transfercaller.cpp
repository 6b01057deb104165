#include "server/transfer/transfercaller.h"

#include "server/commandcontext.h"
#include "server/serverstate.h"
#include "server/session.h"

TransferCaller::TransferCaller(CommandContext& context) : mContext(context), mManager(context.server().transfers())
{
    mState = context.session().state();
    if (!mState.user)
        throw CommandRefusal{CommandResult::failure("Please log in first.", "InsufficientPermissions")};
    if (!mManager)
        throw CommandRefusal{CommandResult::failure("This server does not run transfers.")};
    mUserName = mState.user->name;
    mSeesAll = context.session().inherited() || mState.superuser || mState.wrangler;
}

UserAccess TransferCaller::access() const
{
    return UserAccess::granting(mContext.server(), mState, 0);
}
