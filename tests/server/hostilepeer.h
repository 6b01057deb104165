#pragma once

#include "apisocket/ApiSocket.h"

#include <string>

namespace test_support {
class StandInServer;
}

// A peer of a stand-in instance that speaks the frames itself, so that a test can log in and
// then misbehave in ways the API class never would.
class HostilePeer {
public:
    explicit HostilePeer(const test_support::StandInServer& server);

    bool open() const { return mSocket.isOpen(); }
    // Sends a request and returns the first reply that is not a heartbeat; empty on failure.
    std::string exchange(const std::string& request);
    // authAsync and its result; true when logged in.
    bool logIn(const std::string& user, const std::string& password);
    bool sendRaw(const std::string& bytes);
    // True when the server closes the connection within the time.
    bool closedByServer(int timeoutMs);
    ApiSocket& socket() { return mSocket; }

private:
    ApiSocket mSocket;
};

// A TLS connection to a data port on 127.0.0.2, as a peer server opens it.
bool connectTlsDataPort(ApiSocket& socket, uint16_t port);
// A raw TCP connection to address:port; -1 on failure.
int rawTcpConnect(const std::string& address, uint16_t port);
// A native frame (magic, eight hex digits, payload) and a compressed one announcing `inflated`.
std::string nativeFrame(const std::string& payload);
std::string compressedFrame(const std::string& stream, uint32_t inflated);
std::string zlibOf(const std::string& text);
// A command answered by a request id (an asynchronous one) and its result; other replies as they
// came.
std::string exchangeTwoSteps(HostilePeer& peer, const std::string& request);
