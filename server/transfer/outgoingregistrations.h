#pragma once

#include "server/keyedrate.h"
#include "server/periodicthread.h"
#include "server/transfer/receivesession.h"
#include "server/transfer/registrationbackoff.h"
#include "server/transfer/registrationkeeper.h"

#include "arch/NetAddress.h"

#include <atomic>
#include <chrono>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class DataChannel;
class ServerState;

// This server's registrations at sending servers that cannot reach it by address, one keeper
// each, and the data connections it dials when one of them asks: each is served like a
// connection on the receive port, on a thread of its own. A sender gets a small share of the
// dialled connections and a rate of new ones, per registration, so that one sender cannot take
// every dial from the others; a dialled connection that has not logged in within a few seconds
// is ended. Owns every thread; stop() ends them.
class OutgoingRegistrations {
public:
    // Dialled connections open at once, on the whole and per registration; new dials a
    // registration may ask for at once, then one per interval.
    static constexpr size_t kMaxDials = 64;
    static constexpr size_t kDialShare = 8;
    static constexpr size_t kDialBurst = 8;
    static constexpr std::chrono::milliseconds kDialInterval {250};
    // A dialled connection must have logged in by then.
    static constexpr std::chrono::seconds kDialLoginDeadline {5};

    OutgoingRegistrations(ServerState& server, ReceiveContext context);
    ~OutgoingRegistrations();
    OutgoingRegistrations(const OutgoingRegistrations&) = delete;
    OutgoingRegistrations& operator=(const OutgoingRegistrations&) = delete;

    // Keeps every registration of the configuration.
    void start();
    void add(const std::string& address);
    // Withdraws the registration at its sender, in the background.
    void remove(const std::string& address);
    bool registered(const std::string& address) const;
    // Joins the threads that have ended.
    void reap();
    void stop();

private:
    struct DialOut {
        std::string address; // of the registration that asked for it
        std::chrono::steady_clock::time_point started;
        std::shared_ptr<DataChannel> channel;
        std::thread thread;
        std::atomic<bool> done {false};
    };

    // Dials for the registration at address, unless its share or the whole is taken (the
    // request is then dropped); when its rate is spent, how long to wait before asking again.
    std::chrono::milliseconds dialOut(const std::string& address, const zx::NetAddress& sender, uint16_t port,
                                      const std::string& dialId, const std::string& senderKey);
    size_t openDialsLocked(const std::string& address) const;
    void endOverdueDials();
    void serveDial(DialOut& dial, const zx::NetAddress& sender, uint16_t port, const std::string& dialId,
                   const std::string& senderKey);

    ServerState& mServer;
    const ReceiveContext mContext;
    // Both kept per address beyond a registration's life, so that adding it again starts nothing afresh.
    RegistrationBackoff mBackoff;
    KeyedRate mDialRate {kDialBurst, kDialInterval};
    PeriodicThread mWatch;
    mutable std::mutex mMutex;
    std::map<std::string, std::unique_ptr<RegistrationKeeper>> mKeepers; // by address
    std::list<std::unique_ptr<RegistrationKeeper>> mRetiring;
    std::list<std::shared_ptr<DialOut>> mDials;
    bool mStopping = false;
};
