#pragma once

#include "server/acceptloop.h"
#include "server/periodicthread.h"
#include "server/transfer/receivesession.h"

#include "apisocket/ApiSecurityContext.h"
#include "arch/NetAddress.h"
#include "arch/Socket.h"

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class DataChannel;

// The receive port: accepts data connections from sending servers and serves each on a thread
// of its own. Plain on 127.0.0.1, TLS on any other address. Senders that have not logged in are
// held to the API port's rules: a few slots, one deadline for handshake and login, and the
// oldest of them makes room for a newcomer. Logged-in senders hold a bounded number of
// connections per login and per link; when every slot is taken, one that has long been quiet
// makes room. stop() breaks every connection and joins every thread.
class TransferReceiver {
public:
    explicit TransferReceiver(ReceiveContext context);
    ~TransferReceiver();
    TransferReceiver(const TransferReceiver&) = delete;
    TransferReceiver& operator=(const TransferReceiver&) = delete;

    // Listens on address:port (port 0: a system-chosen one).
    bool start(const zx::NetAddress& local, ApiSecurityContextRef tls, std::string* error);
    void stop();
    uint16_t port() const { return mPort; }

    // Joins the threads of connections that have ended.
    void reap();

private:
    struct Connection {
        // Shared: a connection that answers a dial request goes to the transfer that asked for it.
        std::shared_ptr<DataChannel> channel;
        std::thread thread;
        std::chrono::steady_clock::time_point accepted;
        std::atomic<bool> done {false};
    };

    void serve(Socket socket);
    // The connection's first message decides: a sender's hello, or a receiver answering a dial.
    void dispatch(Connection& connection, const std::string& host);
    // Ends the oldest connection that has not logged in where the slots are taken; false when
    // there is none to end (mMutex held).
    bool makeRoomForNewcomer();
    // Ends the logged-in connection that has been quiet longest, if one has been for long
    // (mMutex held); false when there is none.
    bool endQuietestLoggedIn();
    void endOverdueLogins();
    bool claimDataSlots(const Session::State& state, std::vector<std::shared_ptr<LoginSlots::Slot>>* slots);

    ReceiveContext mContext;
    ApiSecurityContextRef mTls;
    Socket mListener;
    uint16_t mPort = 0;
    AcceptLoop mAcceptLoop;
    PeriodicThread mWatch;
    std::mutex mMutex;
    std::list<std::shared_ptr<Connection>> mConnections;
    bool mStopping = false;
    // Logged-in connections by login and by link.
    LoginSlots mDataSlots;
};
