#pragma once

#include "server/loginslots.h"
#include "server/userstore.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// What one connection is allowed to do. The inherited connection belongs to the launching client
// and starts logged in as the local user; listener connections start anonymous and log in.
// Shared between a connection and the background jobs it started, hence the lock.
class Session {
public:
    struct State {
        std::optional<UserRecord> user;
        bool superuser = false;
        bool wrangler = false;
        // A token login: the token (its grant is looked up on every command, so that deleting
        // the token ends what its sessions may do) and the session id handed to the client.
        std::string token;
        std::string tokenSession;
    };

    // clientAddress is the peer as "host:port" (for logs and warnings); clientHost its host alone,
    // which is what the server reports to the client as the address it sees.
    Session(uint64_t connectionId, std::string clientAddress, std::string clientHost, bool inherited);

    uint64_t connectionId() const { return mConnectionId; }
    const std::string& clientAddress() const { return mClientAddress; }
    const std::string& clientHost() const { return mClientHost; }
    bool inherited() const { return mInherited; }

    State state() const;
    // A user has logged in, or a receiver has registered (its key proof stands in for a login).
    bool loggedIn() const;
    // Who the connection's work counts against: "user:<name>", "link:<token>", or before a
    // login "connection:<id>".
    std::string loginKey() const;
    // A new login drops the roles taken under the previous one. The slot (none for the inherited
    // connection) is held until the next login or the end of the connection.
    void logIn(const UserRecord& user, std::shared_ptr<LoginSlots::Slot> slot = nullptr);
    void logInWithToken(const UserRecord& user, std::string token, std::string tokenSession,
                        std::shared_ptr<LoginSlots::Slot> slot);
    // The slot this connection holds for loginKey(), if any.
    std::shared_ptr<LoginSlots::Slot> slot() const;
    void setSuperuser();
    void setWrangler();

    // The TLS channel binding of the connection (empty for a plain one), set once it is secured;
    // false when the connection has none to give.
    void setChannelBinding(std::string binding);
    bool channelBinding(std::string* binding) const;
    // A receiver registering by key proof: the nonce this server gave it (taken once), then the
    // key it proved. Such a session has no user; it may only wait for dial requests.
    // One challenge per connection: false when this connection had one already.
    bool claimReceiverChallenge();
    void setReceiverChallenge(std::string nonce);
    std::string takeReceiverChallenge();
    void registerReceiver(std::string publicKey);
    std::string receiverKey() const;

    // The connection has gone: work it started is no longer wanted.
    void endConnection();
    bool connectionEnded() const { return mConnectionEnded; }

private:
    const uint64_t mConnectionId;
    const std::string mClientAddress;
    const std::string mClientHost;
    const bool mInherited;
    std::atomic<bool> mConnectionEnded {false};
    mutable std::mutex mMutex;
    State mState;
    std::shared_ptr<LoginSlots::Slot> mSlot;
    std::string mChannelBinding;
    bool mHasChannelBinding = false;
    std::string mReceiverChallenge;
    bool mChallengeClaimed = false;
    std::string mReceiverKey;
};
