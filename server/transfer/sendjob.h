#pragma once

#include <functional>
#include <memory>
#include <string>

class HostResolver;
class RateLimiter;
class ReverseReceivers;
class SendTransfer;

// What a sending job needs besides its transfer.
struct SendJobContext {
    std::string serverId;
    // How the destination's address is looked up.
    const HostResolver* resolver = nullptr;
    // The server's outgoing bandwidth limit, shared by all transfers.
    RateLimiter* serverLimiter = nullptr;
    // The data connection's socket buffer request; zero for the usual size.
    int socketBuffer = 0;
    // Where a destination without an address finds its receiver, which dials this data port.
    ReverseReceivers* reverseReceivers = nullptr;
    uint16_t dataPort = 0;
    // Called once the transfer has reached its final state.
    std::function<void()> finished;
};

// Runs one outgoing transfer to its end on the calling thread: connects to the destination (or,
// for one without an address, has its registered receiver dial in), has it prove its identity, logs in with the transfer's credentials and streams every manifest
// entry. Ends in "complete" or "error" (never leaves the transfer active).
void runSendJob(SendTransfer& transfer, const SendJobContext& context);
