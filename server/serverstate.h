#pragma once

#include "server/asyncrequests.h"
#include "server/commandrates.h"
#include "server/configstore.h"
#include "server/hostresolver.h"
#include "server/loginslots.h"
#include "server/loginthrottle.h"
#include "server/peerwarnings.h"
#include "server/serveridentity.h"
#include "server/serveroptions.h"
#include "server/tokenstore.h"
#include "server/userstore.h"

#include "apisocket/ReceiveBudget.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class Session;
class TransferManager;

// What the command handlers share: the instance's configuration, identity, users, the results of
// asynchronous commands and the stop request. Owned by ApiServer; outlives every connection.
class ServerState {
public:
    ServerState(const ServerOptions& options, const ServerIdentity& identity, const UserStore& users,
                UserRecord localUser, std::string localAuthKey);

    const ServerOptions& options() const { return mOptions; }
    const ServerIdentity& identity() const { return mIdentity; }
    const UserStore& users() const { return mUsers; }
    // The machine owner's account; its password is the local login key, which only the
    // inherited connection learns.
    const UserRecord& localUser() const { return mLocalUser; }
    const std::string& localAuthKey() const { return mLocalAuthKey; }
    AsyncRequests& asyncRequests() { return mAsyncRequests; }
    LoginThrottle& loginThrottle() { return mLoginThrottle; }
    // A password login, slowed down after failures of the login name and (when connectionKey is
    // given) of the connection. Nothing when the password is wrong, or when the attempt came
    // before its wait was over (*wait then tells how long is left; it was not checked).
    std::optional<UserRecord> authenticate(const std::string& name, const std::string& password,
                                           const std::string& connectionKey, std::chrono::milliseconds* wait);
    PeerWarnings& peerWarnings() { return mPeerWarnings; }
    CommandRates& rates() { return mRates; }
    // The share of the receive budget that requests still arriving on a connection take from, by
    // who it is logged in as (the machine owner's connections take from none): each user, and
    // each link, has its own share; the links of one user share a further bound; connections
    // before a login share one. All of them together fit in the server's whole budget.
    std::shared_ptr<ReceiveBudget> receiveShare(const Session& session);
    // A connection slot for a login on the session, or null when that login already holds as
    // many connections as one login may. The session's own slot for the same login is reused.
    // The machine owner's account (the launching client's own logins) is not bounded.
    std::shared_ptr<LoginSlots::Slot> claimUserSlot(const Session& session, const std::string& userName);
    std::shared_ptr<LoginSlots::Slot> claimLinkSlot(const Session& session, const std::string& token);
    // Administrator settings and tokens, both kept in the durable-state folder.
    ConfigStore& config() { return mConfig; }
    TokenStore& tokens() { return mTokens; }
    // Destinations, manifests and transfers; null where the server runs none (set by main).
    TransferManager* transfers() const { return mTransfers; }
    void setTransfers(TransferManager* transfers) { mTransfers = transfers; }

    uint16_t apiControlPort() const { return mApiControlPort; }
    void setApiControlPort(uint16_t port) { mApiControlPort = port; }
    const std::string& hostName() const { return mHostName; }
    // Every host text the server turns into an address goes through here.
    const HostResolver& resolver() const { return mResolver; }

    void requestStop();
    bool stopRequested() const { return mStopRequested; }
    // Waits up to timeout for a stop request; true when one came.
    bool waitForStopRequest(std::chrono::milliseconds timeout);

private:
    const ServerOptions& mOptions;
    const ServerIdentity& mIdentity;
    const UserStore& mUsers;
    const UserRecord mLocalUser;
    const std::string mLocalAuthKey;
    AsyncRequests mAsyncRequests;
    LoginSlots mLoginSlots;
    LoginThrottle mLoginThrottle;
    PeerWarnings mPeerWarnings;
    CommandRates mRates;
    std::shared_ptr<ReceiveBudget> mReceiveBudget;
    std::mutex mSharesMutex;
    std::map<std::string, std::weak_ptr<ReceiveBudget>> mReceiveShares;
    ConfigStore mConfig;
    TokenStore mTokens;
    TransferManager* mTransfers = nullptr;
    std::atomic<uint16_t> mApiControlPort {0};
    std::string mHostName;
    const HostResolver mResolver;

    std::mutex mStopMutex;
    std::condition_variable mStopChanged;
    std::atomic<bool> mStopRequested {false};
};
