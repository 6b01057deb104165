#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ConfigStore;
class DataChannel;
class Session;
class TransferControl;

// The receivers that hold a registration at this server, and the dials this server asks of them.
// A receiver that this server cannot reach by address (behind NAT) keeps a control connection
// here, proves its key on it and waits there for dial requests. A transfer to its key asks it to
// dial this server's data port; the data connection that names the request is handed to that
// transfer, which then checks the receiver's key proof on it as on any data connection.
class ReverseReceivers {
public:
    struct DialRequest {
        std::string dialId;
        uint16_t port = 0;
    };
    enum class WaitResult { Dials, Idle, Ended };

    explicit ReverseReceivers(const ConfigStore& config) : mConfig(config) {}

    // owner has authorised key to register here.
    bool authorized(const std::string& key, const std::string& owner) const;

    // The session proved its receiver key: its registration, in place of an earlier one of that key.
    void attach(const std::shared_ptr<Session>& session);
    // Waits up to timeout for dial requests to the session's registration (each wait renews it),
    // less when abandoned() turns true. Ended when the registration is no longer the session's
    // (replaced, withdrawn, server stopping).
    WaitResult awaitDials(const std::shared_ptr<Session>& session, std::chrono::milliseconds timeout,
                          const std::function<bool()>& abandoned, std::vector<DialRequest>* dials);
    // The receiver withdrew the session's registration: the dials waiting for it fail. Nothing
    // happens when a newer registration of the key has taken its place.
    void detach(const std::shared_ptr<Session>& session);
    // owner's authorisation of key went (every authorisation when owner is empty): the dials made
    // for owner's transfers fail with reason; with endRegistration the registration ends too.
    void withdraw(const std::string& key, const std::string& owner, bool endRegistration, const std::string& reason);
    // key's receiver is connected and has renewed its registration lately.
    bool isLive(const std::string& key) const;

    // Asks key's receiver to dial port for a transfer of owner and waits up to timeout for its
    // connection, which is then the caller's; null with *error otherwise. A receiver that is not
    // registered yet is waited for; cancelling control ends the wait.
    std::shared_ptr<DataChannel> dial(const std::string& key, const std::string& owner, uint16_t port,
                                      std::chrono::milliseconds timeout, TransferControl& control, std::string* error);
    // From the data port: the connection that named dialId. False (the caller closes it) when no
    // transfer waits for that dial.
    bool deliver(const std::string& dialId, std::shared_ptr<DataChannel> channel);

    // Ends every wait, now and later.
    void stop();

private:
    struct Registration {
        std::weak_ptr<Session> session;
        uint64_t generation = 0;
        std::deque<DialRequest> queued;
        std::chrono::steady_clock::time_point lastSeen;
        bool waiting = false;
    };
    struct Dial {
        std::string key;
        std::string owner;
        uint16_t port = 0;
        uint64_t postedTo = 0; // the registration generation it was queued on; 0 for none yet
        std::shared_ptr<DataChannel> channel;
        std::string failure;
    };

    bool liveLocked(const Registration& registration) const;
    // The session's registration, or null (mMutex held).
    Registration* heldBy(const std::shared_ptr<Session>& session, const std::string& key);
    void failDialsLocked(const std::string& key, const std::string& owner, const std::string& reason);
    // Queues the dial on key's registration when that is live and has not had it yet.
    void postLocked(const std::string& dialId, Dial& dial);
    std::shared_ptr<DataChannel> endDialLocked(const std::string& dialId, std::string* error);

    const ConfigStore& mConfig;
    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    std::map<std::string, Registration> mRegistrations; // by receiver key
    std::map<std::string, Dial> mDials;                 // by dial id
    uint64_t mNextGeneration = 1;
    bool mStopping = false;
};
