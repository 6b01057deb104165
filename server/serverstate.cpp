#include "server/serverstate.h"

#include "server/session.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {

// Connections one login may hold: room for a user's clients on several machines, and far below
// the server's own limit, so that other users always find room.
constexpr size_t kConnectionsPerUser = 64;
constexpr size_t kConnectionsPerLink = 16;

std::shared_ptr<LoginSlots::Slot> claimSlot(LoginSlots& slots, const Session& session, const std::string& login,
                                            size_t limit)
{
    std::shared_ptr<LoginSlots::Slot> own = session.slot();
    if (own && own->login() == login)
        return own;
    return slots.claim(login, limit);
}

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
    // The desktop client's own server works for its user, whose Locations may be named by host.
    , mResolver(options.resolveHostNames || options.preEstablishedConnection >= 0)
{
}

std::shared_ptr<LoginSlots::Slot> ServerState::claimUserSlot(const Session& session, const std::string& userName)
{
    const size_t limit = userName == mLocalUser.name ? std::numeric_limits<size_t>::max() : kConnectionsPerUser;
    return claimSlot(mLoginSlots, session, "user:" + userName, limit);
}

std::shared_ptr<LoginSlots::Slot> ServerState::claimLinkSlot(const Session& session, const std::string& token)
{
    return claimSlot(mLoginSlots, session, "link:" + token, kConnectionsPerLink);
}

std::optional<UserRecord> ServerState::authenticate(const std::string& name, const std::string& password,
                                                    const std::string& connectionKey, std::chrono::milliseconds* wait)
{
    std::vector<std::pair<std::string, const LoginThrottle::Rule*>> keys;
    if (!connectionKey.empty())
        keys.emplace_back(connectionKey, &LoginThrottle::kPerConnection);
    // The machine owner's login key is far too long to guess; slowing its name down would only
    // let others keep the launching client out. Long made-up names share one record.
    if (name != mLocalUser.name)
        keys.emplace_back("name:" + name.substr(0, 256), &LoginThrottle::kPerName);
    *wait = std::chrono::milliseconds(0);
    for (const auto& [key, rule] : keys)
        *wait = std::max(*wait, mLoginThrottle.waitFor(key));
    // Checking an attempt that came too early would let guessing go on at full speed.
    if (wait->count() > 0)
        return std::nullopt;
    std::optional<UserRecord> user = mUsers.authenticate(name, password);
    for (const auto& [key, rule] : keys) {
        if (user)
            mLoginThrottle.succeeded(key);
        else
            mLoginThrottle.failed(key, *rule);
    }
    return user;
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
