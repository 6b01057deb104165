#pragma once

#include "arch/Socket.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// A loopback listener that never answers: a server that is slow or stuck, as clients meet it.
// Connections it accepts stay open and silent; with its accept queue filled, further connects
// wait for the server to accept them.
class StalledListener {
public:
    // address: host order, such as 0x7F000002 for 127.0.0.2. Check valid() afterwards.
    explicit StalledListener(uint32_t address, int backlog = 8);

    bool valid() const { return mListener.isValid(); }
    uint16_t port() const { return mPort; }
    std::string host() const;

    // Takes the connections that have arrived and holds them, silent; how many it holds.
    int acceptWaiting();
    // Makes the listener take no more connections: one connection fills its queue (the listener
    // must have been made with backlog 0). False when the filler could not connect.
    bool fillAcceptQueue();

private:
    uint32_t mAddress;
    Socket mListener;
    uint16_t mPort = 0;
    std::vector<Socket> mHeld;
};

} // namespace test_support
