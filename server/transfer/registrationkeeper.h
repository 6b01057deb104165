#pragma once

#include "server/transfer/registrationbackoff.h"

#include "arch/NetAddress.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class ServerState;

namespace zx::velmorant {
class API;
}

// One registration of this server at a sending server ("host:port"), so that the sender can
// reach this server behind NAT. A thread of its own dials the sender's API port (TLS unless it
// is 127.0.0.1), checks that the sender proves the key it proved the first time, proves this
// server's key in turn, learns the one data port it may be asked to dial there, and then waits
// there for dial requests, which renews the registration. A dropped connection is dialled again
// after a growing pause, kept per address (RegistrationBackoff).
class RegistrationKeeper {
public:
    // A dial request: the registration's address, the sender's address as this connection reached
    // it, the data port named at registration, the request's id and the key the sender proved.
    // Returns how long to wait before handing the request in again (zero: it was taken or dropped).
    using DialHandler = std::function<std::chrono::milliseconds(const std::string& address, const zx::NetAddress& sender,
                                                                uint16_t port, const std::string& dialId,
                                                                const std::string& senderKey)>;

    RegistrationKeeper(ServerState& server, RegistrationBackoff& backoff, std::string address, DialHandler onDial);
    ~RegistrationKeeper();
    RegistrationKeeper(const RegistrationKeeper&) = delete;
    RegistrationKeeper& operator=(const RegistrationKeeper&) = delete;

    void start();
    // Ends the registration without waiting. With withdraw the sender is told first, so that its
    // transfers waiting for this server fail at once; without, the connection just ends (the
    // server stops).
    void requestStop(bool withdraw);
    void join();
    bool finished() const { return mFinished; }

    const std::string& address() const { return mAddress; }
    // The registration is in place at the sender right now.
    bool registered() const { return mRegistered; }

private:
    enum class Mode { Keep, Withdraw };

    void run();
    // One connection's life: true when it got registered (and later ended), *error saying why it
    // ended or failed. Withdraw registers only to take the registration back at once.
    bool session(Mode mode, std::string* error);
    bool connect(zx::velmorant::API& api, std::string* error);
    bool checkSender(zx::velmorant::API& api, const std::string& binding, std::string* senderKey,
                     std::string* senderNonce, std::string* error);
    bool pinSenderKey(Mode mode, const std::string& senderKey, std::string* error);
    // Proves this server's key; *dataPort is the port the sender names for its dials.
    bool proveReceiver(zx::velmorant::API& api, const std::string& binding, const std::string& senderNonce,
                       uint16_t* dataPort, std::string* error);
    void awaitDials(zx::velmorant::API& api, const std::string& senderKey, uint16_t dataPort, std::string* error);
    // Hands one dial request in, waiting as long as the handler asks; false when stopped meanwhile.
    bool handOver(const zx::NetAddress& sender, uint16_t dataPort, const std::string& dialId,
                  const std::string& senderKey);
    // Waits out the pause before the next attempt; false when stopped meanwhile.
    bool pause(std::chrono::milliseconds delay);
    bool stopping() const;

    ServerState& mServer;
    RegistrationBackoff& mBackoff;
    const std::string mAddress;
    const DialHandler mOnDial;

    mutable std::mutex mMutex;
    std::condition_variable mStopChanged;
    bool mStopping = false; // no more registering
    bool mWithdraw = false; // then take the registration back at the sender
    bool mAborting = false; // nothing more at all: the server stops
    // The key the sender proved (checked against the one pinned in the configuration).
    std::string mSenderKey;
    // The connection in use, so that requestStop can cut a wait short.
    std::shared_ptr<zx::velmorant::API> mApi;

    std::atomic<bool> mRegistered {false};
    std::atomic<bool> mFinished {false};
    std::thread mThread;
};
