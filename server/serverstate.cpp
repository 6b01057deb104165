#include "server/serverstate.h"

#include <unistd.h>

namespace {

std::string machineName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return "localhost";
    return name;
}

} // namespace

ServerState::ServerState(const ServerOptions& options, const ServerIdentity& identity, const UserStore& users,
                         UserRecord localUser, std::string localAuthKey)
    : mOptions(options)
    , mIdentity(identity)
    , mUsers(users)
    , mLocalUser(std::move(localUser))
    , mLocalAuthKey(std::move(localAuthKey))
    , mConfig(options.durableStateDir)
    , mTokens(options.durableStateDir)
    , mHostName(machineName())
    , mResolver(options.resolveHostNames)
{
}

void ServerState::requestStop()
{
    {
        std::lock_guard<std::mutex> lock(mStopMutex);
        mStopRequested = true;
    }
    mStopChanged.notify_all();
    mAsyncRequests.shutdown();
}

bool ServerState::waitForStopRequest(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mStopMutex);
    return mStopChanged.wait_for(lock, timeout, [this] { return mStopRequested.load(); });
}
