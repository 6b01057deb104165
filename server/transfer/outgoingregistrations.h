#pragma once

#include "server/transfer/receivesession.h"
#include "server/transfer/registrationkeeper.h"

#include "arch/NetAddress.h"

#include <atomic>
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
// connection on the receive port, on a thread of its own. Owns every thread; stop() ends them.
class OutgoingRegistrations {
public:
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
        std::shared_ptr<DataChannel> channel;
        std::thread thread;
        std::atomic<bool> done {false};
    };

    void dialOut(const zx::NetAddress& sender, uint16_t port, const std::string& dialId, const std::string& senderKey);
    void serveDial(DialOut& dial, const zx::NetAddress& sender, uint16_t port, const std::string& dialId,
                   const std::string& senderKey);

    ServerState& mServer;
    const ReceiveContext mContext;
    mutable std::mutex mMutex;
    std::map<std::string, std::unique_ptr<RegistrationKeeper>> mKeepers; // by address
    std::list<std::unique_ptr<RegistrationKeeper>> mRetiring;
    std::list<std::shared_ptr<DialOut>> mDials;
    bool mStopping = false;
};
