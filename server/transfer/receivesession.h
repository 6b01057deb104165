#pragma once

#include "server/loginslots.h"
#include "server/session.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DataChannel;
class RateLimiter;
class RecvTransfer;
class ServerState;
struct RecvTransferInfo;

// What the receiving side of one data connection needs from the server.
struct ReceiveContext {
    ServerState* server = nullptr;
    std::string serverId;
    // Registers a new incoming transfer; null when one with that id is still running.
    std::function<std::shared_ptr<RecvTransfer>(const RecvTransferInfo&)> registerTransfer;
    // Forgets an incoming transfer that has ended (a connection test's, which nobody looks back at).
    std::function<void(const std::string& transferId)> forgetTransfer;
    // The server's incoming bandwidth limit.
    RateLimiter* limiter = nullptr;
    // A connection on the receive port that names a dial this server asked a receiver for goes
    // to the transfer waiting for it; false when none waits.
    std::function<bool(const std::string& dialId, std::shared_ptr<DataChannel> channel)> deliverDial;
    // Data-connection slots for a sender that has logged in as state says, held for as long as
    // its connection lasts; false when that login or link already holds as many as it may.
    std::function<bool(const Session::State& state, std::vector<std::shared_ptr<LoginSlots::Slot>>* slots)>
        claimDataSlots;
};

namespace qv {
class JsonNode;
}

// Serves one incoming data connection to its end on the calling thread: proves this server's
// identity, authenticates the sender's credentials as a user of this server and writes the
// files it sends, every path confined to that user's roots. hello is the sender's first message
// when the caller has read it already.
void runReceiveSession(DataChannel& channel, const ReceiveContext& context, const qv::JsonNode* hello = nullptr);
