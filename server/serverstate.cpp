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

// Bytes of requests still arriving: all of them together, one user's, one link's, all links of
// one user, and all connections that have not logged in. One login stalling requests can hold
// at most a quarter of the whole; small requests are never held up (ApiSocket::kUnbudgetedBytes).
constexpr size_t kReceiveBudget = size_t(256) << 20;
constexpr size_t kReceiveSharePerUser = size_t(64) << 20;
constexpr size_t kReceiveSharePerLink = size_t(32) << 20;
constexpr size_t kReceiveShareOfLinks = size_t(64) << 20;
constexpr size_t kReceiveShareBeforeLogin = size_t(32) << 20;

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
    , mReceiveBudget(std::make_shared<ReceiveBudget>(kReceiveBudget))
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

std::shared_ptr<ReceiveBudget> ServerState::receiveShare(const Session& session)
{
    const Session::State state = session.state();
    std::string key = "anonymous";
    size_t limit = kReceiveShareBeforeLogin;
    std::string parentKey;
    if (state.user && !state.token.empty()) {
        key = "link:" + state.token;
        limit = kReceiveSharePerLink;
        parentKey = "links-of:" + state.user->name;
    } else if (state.user) {
        key = "user:" + state.user->name;
        limit = kReceiveSharePerUser;
    }
    std::lock_guard<std::mutex> lock(mSharesMutex);
    if (std::shared_ptr<ReceiveBudget> share = mReceiveShares[key].lock())
        return share;
    std::erase_if(mReceiveShares, [](const auto& entry) { return entry.second.expired(); });
    std::shared_ptr<ReceiveBudget> parent = mReceiveBudget;
    if (!parentKey.empty()) {
        parent = mReceiveShares[parentKey].lock();
        if (!parent) {
            parent = std::make_shared<ReceiveBudget>(kReceiveShareOfLinks, mReceiveBudget);
            mReceiveShares[parentKey] = parent;
        }
    }
    auto share = std::make_shared<ReceiveBudget>(limit, std::move(parent));
    mReceiveShares[key] = share;
    return share;
}

std::optional<UserRecord> ServerState::authenticate(const std::string& name, const std::string& password,
                                                    const std::string& connectionKey, std::chrono::milliseconds* wait)
{
    struct Key {
        std::string key;
        const LoginThrottle::Rule* rule;
        LoginThrottle::Kind kind;
    };
    std::vector<Key> keys;
    if (!connectionKey.empty())
        keys.push_back({connectionKey, &LoginThrottle::kPerConnection, LoginThrottle::Kind::Other});
    // The machine owner's login key is far too long to guess; slowing its name down would only
    // let others keep the launching client out. Long made-up names share one record.
    if (name != mLocalUser.name) {
        const LoginThrottle::Kind kind = mUsers.find(name) ? LoginThrottle::Kind::Known : LoginThrottle::Kind::Other;
        keys.push_back({"name:" + name.substr(0, 256), &LoginThrottle::kPerName, kind});
    }
    *wait = std::chrono::milliseconds(0);
    for (const Key& each : keys)
        *wait = std::max(*wait, mLoginThrottle.waitFor(each.key));
    // Checking an attempt that came too early would let guessing go on at full speed.
    if (wait->count() > 0)
        return std::nullopt;
    std::optional<UserRecord> user = mUsers.authenticate(name, password);
    for (const Key& each : keys) {
        if (user)
            mLoginThrottle.succeeded(each.key);
        else
            mLoginThrottle.failed(each.key, *each.rule, each.kind);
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
