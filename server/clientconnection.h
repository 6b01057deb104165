#pragma once

#include "apisocket/ApiSocket.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class CommandDispatcher;
class ReceiveBudget;
class ServerState;
class Session;

// One API connection with a thread of its own: reads a request, runs it, writes the response,
// until the peer goes or the server stops. While a command runs, heartbeats (sent by the
// server's ticker through sendHeartbeatIfDue) keep the client's reads from timing out.
class ClientConnection {
public:
    static constexpr std::chrono::seconds kHeartbeatInterval {5};

    ClientConnection(uint64_t id, Socket socket, bool inherited, ApiSecurityContextRef tlsContext,
                     CommandDispatcher& dispatcher, ServerState& server);
    // Joins the thread; call shutdown() first to end a connection that is still open.
    ~ClientConnection();
    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;

    void start();
    // From another thread: makes a blocked read or write fail so that the thread ends.
    void shutdown();
    bool finished() const { return mFinished; }
    bool closing() const { return mShutDownRequested || mFinished; }
    bool loggedIn() const;
    std::chrono::steady_clock::time_point started() const { return mStarted; }
    uint64_t id() const { return mId; }

    void sendHeartbeatIfDue(std::chrono::steady_clock::time_point now);

private:
    void run();
    bool establish();
    void serve();
    void applyReceiveLimits();
    bool sendReply(const std::string& text, bool compress);

    const uint64_t mId;
    const int mHandle; // for shutdown(); valid until mClosed
    Socket mPendingSocket;
    const bool mInherited;
    const std::chrono::steady_clock::time_point mStarted;
    ApiSecurityContextRef mTlsContext;
    CommandDispatcher& mDispatcher;
    ServerState& mServer;
    std::shared_ptr<Session> mSession;
    // The share of the receive budget this connection's requests take from (none for the owner).
    std::shared_ptr<ReceiveBudget> mReceiveShare;

    ApiSocket mSocket;
    std::mutex mWriteMutex; // one writer at a time: replies and heartbeats
    bool mBusy = false;     // a command is running (guarded by mWriteMutex)
    std::chrono::steady_clock::time_point mLastSend;
    std::mutex mCloseMutex;
    bool mClosed = false; // guarded by mCloseMutex
    std::atomic<bool> mFinished {false};
    std::atomic<bool> mShutDownRequested {false};
    std::thread mThread;
};
