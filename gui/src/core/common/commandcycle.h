#pragma once

#include "apiclient/API.h"

#include <cstdint>
#include <functional>
#include <string>

// What became of a command: done; refused by the server, with its message; the connection lost,
// with the reason; an answer that could not be read; or a wait given up by its owner before
// the command ended (the connection was replaced).
struct CommandOutcome {
    enum Status { Done, Refused, Disconnected, Unreadable, Abandoned };

    Status status = Done;
    zx::velmorant::APIResponse response;
    // The server's message when refused, the error's text when disconnected or unreadable.
    std::string reason;

    bool done() const { return status == Done; }
};

// The one command cycle: a command is sent, then answered, refused with the server's message,
// or ended by the connection with its reason. Commands the server runs in the background are
// redeemed with getRequestResult. Runs on the calling thread.
class CommandCycle {
public:
    // A command the server runs in the background: the command itself, which hands back its id.
    using Send = std::function<bool(zx::velmorant::API&, uint64_t& requestId, zx::velmorant::APIResponse* response)>;
    // A command answered at once.
    using Call = std::function<bool(zx::velmorant::API&, zx::velmorant::APIResponse* response)>;

    static CommandOutcome redeem(zx::velmorant::API& api, const Send& send);
    static CommandOutcome call(zx::velmorant::API& api, const Call& call);
    // Any work on a connection, with its failures told as a command's are.
    static CommandOutcome guarded(const std::function<CommandOutcome()>& work);
    // The outcome of an answer: done when the server said success, else refused with its message.
    static CommandOutcome answered(bool success, zx::velmorant::APIResponse response);
};
