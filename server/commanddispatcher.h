#pragma once

#include "server/commandlog.h"
#include "server/commandresult.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CommandContext;
class CommandRegistry;
class ServerState;
class Session;
class WorkerPool;
struct CommandSpec;

// Turns one request text into one response text: reads the envelope, checks that the session may
// run the command, and runs it here or (asynchronous commands) on the worker pool.
class CommandDispatcher {
public:
    struct Reply {
        std::string text;
        bool compress = false;
        bool endsServer = false;
    };

    CommandDispatcher(const CommandRegistry& registry, ServerState& server, WorkerPool& workers);

    Reply dispatch(const std::string& requestText, const std::shared_ptr<Session>& session);

private:
    CommandResult runCommand(const CommandSpec& entry, CommandContext& context);
    CommandResult startAsync(const CommandSpec& entry, std::shared_ptr<CommandContext> context);
    void applyTestDelay(const std::string& command);
    // The failure a test asked this call of the command to end with, if any.
    std::optional<CommandResult> injectedFailure(const std::string& command);

    const CommandRegistry& mRegistry;
    ServerState& mServer;
    WorkerPool& mWorkers;
    CommandLog mLog;
    std::mutex mCallCountLock;
    std::map<std::string, uint64_t> mCallCounts;
};
