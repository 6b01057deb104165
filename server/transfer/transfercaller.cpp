#include "server/transfer/transfercaller.h"

#include "server/commandcontext.h"
#include "server/serverstate.h"
#include "server/session.h"

TransferCaller::TransferCaller(CommandContext& context) : mContext(context), mManager(context.server().transfers())
{
    mState = context.session().state();
    if (!mState.user) {
        mRefusal = CommandResult::failure("Please log in first.", "InsufficientPermissions");
        return;
    }
    mUserName = mState.user->name;
    mSeesAll = context.session().inherited() || mState.superuser || mState.wrangler;
}

CommandResult TransferCaller::refusal() const
{
    if (!mRefusal.message.empty())
        return mRefusal;
    return CommandResult::failure("This server does not run transfers.");
}

UserAccess TransferCaller::access() const
{
    return UserAccess::forSession(mContext.server(), mState);
}
