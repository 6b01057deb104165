#pragma once

#include "server/acceptloop.h"
#include "server/commanddispatcher.h"
#include "server/commandregistry.h"
#include "server/discoveryresponder.h"
#include "server/periodicthread.h"
#include "server/workerpool.h"

#include "apisocket/ApiSecurityContext.h"
#include "arch/Socket.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class ClientConnection;
class ServerState;

// The serving part of the server: the listener (inherited or its own), one thread per connection,
// the inherited connection, the heartbeat ticker, the worker pool of asynchronous commands and
// the discovery responder. Everything it starts, stop() ends and joins.
class ApiServer {
public:
    ApiServer(ServerState& state, const CommandRegistry& registry);
    ~ApiServer();
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    bool start(std::string* error);
    void stop();
    // Test knob: shuts every live connection down; the listener goes on accepting.
    void dropConnections();

    uint16_t port() const { return mPort; }

private:
    bool openListener(std::string* error);
    bool makeTlsContext(std::string* error);
    void addConnection(Socket socket, bool inherited);
    void tick();
    std::shared_ptr<ClientConnection> takeFinished();

    ServerState& mState;
    WorkerPool mWorkers;
    CommandDispatcher mDispatcher;
    ApiSecurityContextRef mTlsContext;
    Socket mListener;
    uint16_t mPort = 0;
    AcceptLoop mAcceptLoop;
    DiscoveryResponder mDiscovery;
    PeriodicThread mTicker;

    std::mutex mConnectionsMutex;
    std::list<std::shared_ptr<ClientConnection>> mConnections;
    uint64_t mNextConnectionId = 1;
    bool mStopped = false;
};
