#pragma once

#include "apisocket/ApiSocket.h"
#include "apisocket/TlsIdentity.h"
#include "arch/Socket.h"

#include <functional>
#include <string>
#include <thread>

// Two connected sockets of one process: `ours` goes into the code under test, `peer` is
// driven by the test. SOCK_SEQPACKET keeps the boundaries of every write on the peer side.
struct SocketPairPeer {
    explicit SocketPairPeer(int type = SOCK_STREAM);
    Socket ours;
    Socket peer;

    void write(const std::string& bytes);
    // Everything the peer can read within the time-out (ms) after at least one byte.
    std::string readAvailable(int timeoutMilliseconds = 50);
    // One record of a SOCK_SEQPACKET pair.
    std::string readRecord();
};

// A plain ApiSocket over `ours` of a socket pair, established with the native magics.
void establishPlain(ApiSocket& socket, Socket&& handle, bool serverRole = false);

// A listening TCP socket on address:port (port 0 chooses one).
Socket listenOn(uint32_t address, uint16_t port, int backlog = 8);
uint16_t portOf(const Socket& listener);

// Identities made once per test run.
const TlsIdentity& serverIdentity();
const TlsIdentity& otherIdentity();

// A one-connection API server in a thread: accepts on a listener and runs `session` with a
// server-role ApiSocket (TLS when a context is given). Joined in the destructor.
class ServerThread {
public:
    using Session = std::function<void(ApiSocket&)>;
    ServerThread(Socket&& listener, ApiSecurityContextRef context, Session session);
    ~ServerThread();

    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    std::string acceptError() const { return mAcceptError; }

private:
    Socket mListener;
    std::thread mThread;
    std::string mAcceptError;
};

constexpr uint32_t kLoopback = 0x7F000001;  // 127.0.0.1
constexpr uint32_t kLoopback2 = 0x7F000002; // 127.0.0.2

std::string repeatedText(size_t size);
std::string randomBytes(size_t size);
std::string frameHeader(const char* magic, uint32_t length);
