/*
 * Takes a request through envelope checks, registry lookup and the access check before its handler
 * may run. A failed stage answers at once with a failure envelope. runCommand serves both the
 * direct path and the worker job, and turns refusals and standard exceptions into results. For
 * asynchronous commands startAsync answers with an id, while the job later files the real result
 * in the server's AsyncRequests. The registry, the server state and the worker pool are held by
 * reference and must outlive the dispatcher.
 */
#include "server/commanddispatcher.h"

#include "server/commandcontext.h"
#include "server/commandregistry.h"
#include "server/cutforlog.h"
#include "server/linksession.h"
#include "server/serverstate.h"
#include "server/session.h"
#include "server/workerpool.h"

#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"
#include "arch/Logger.h"

#include <optional>

namespace {

// Stands in for an absent "parameters", so a handler always gets an object. It is built once, on
// first use, and the node is constructed from the reader's root because the reader ends with the
// lambda.
const qv::JsonNode& emptyParameters()
{
    static const qv::JsonNode sEmpty = [] {
        JsonReader reader;
        reader.parse("{}");
        return qv::JsonNode(*reader.root());
    }();
    return sEmpty;
}

// Returns nothing when the command may run. The order decides the message: a session without a
// user is asked to log in before its link or role is looked at. State is taken once, so all checks
// see the same moment.
std::optional<CommandResult> refusal(const CommandSpec& entry, const Session& session, ServerState& server)
{
    if (entry.access == CommandAccess::Anyone)
        return std::nullopt;
    const Session::State state = session.state();
    if (!state.user)
        return CommandResult::failure("Please log in first: \"" + entry.name + "\" needs a logged-in user.",
                                      "InsufficientPermissions");
    if (linkEnded(server, state))
        return CommandResult::failure("Token not found: the link has expired or was deleted.", "SharedTokenNotFound");
    if (entry.access == CommandAccess::Superuser && !state.superuser)
        return CommandResult::failure("\"" + entry.name + "\" needs the superuser role.", "InsufficientPermissions");
    return std::nullopt;
}

} // namespace

CommandDispatcher::CommandDispatcher(const CommandRegistry& registry, ServerState& server, WorkerPool& workers)
    : mRegistry(registry), mServer(server), mWorkers(workers), mLog(server.options().commandLogPath)
{
}

CommandDispatcher::Reply CommandDispatcher::dispatch(const std::string& requestText,
                                                     const std::shared_ptr<Session>& session)
{
    Reply reply;
    JsonReader reader;
    const bool parsed = reader.parse(requestText);
    const qv::JsonNode& root = *reader.root();
    if (!parsed || root.kind() != qv::JsonNode::Mapping) {
        reply.text = responseText(CommandResult::failure("Invalid request: the message is not a JSON object."));
        return reply;
    }
    // Read before the remaining checks, so their error replies already follow the client's wish
    // for compression.
    root.getOr("compressResponse", reply.compress, false);
    std::string command;
    if (!root.get("request", command) || command.empty()) {
        reply.text = responseText(CommandResult::failure("Invalid request: \"request\" names no command."));
        return reply;
    }
    const qv::JsonNode* parameters = root.childByKey("parameters");
    if (parameters && parameters->kind() != qv::JsonNode::Mapping) {
        reply.text = responseText(CommandResult::failure("Invalid request: \"parameters\" must be an object."));
        return reply;
    }
    // Recorded before the lookup and the access check, so unknown and refused commands appear in
    // the log too.
    mLog.record(command, parameters);
    const CommandSpec* entry = mRegistry.find(command);
    if (!entry) {
        // The name is still free text from the client here, so it is cut for the log, and the
        // peer's address decides whether a warning is written at all.
        if (mServer.peerWarnings().allow(session->clientAddress()))
            LOG_WARNING("Unknown command \"%s\" from %s", cutForLog(command).c_str(), session->clientAddress().c_str());
        reply.text = responseText(CommandResult::failure("Unknown command: \"" + command + "\".", "UnknownCommand"));
        return reply;
    }
    LOG_VERBOSE("Command %s from %s", command.c_str(), session->clientAddress().c_str());
    if (std::optional<CommandResult> refused = refusal(*entry, *session, mServer)) {
        reply.text = responseText(*refused);
        return reply;
    }
    // The context gets its own parameters because the reader and its nodes end with this call,
    // while an asynchronous handler may run later.
    auto context = std::make_shared<CommandContext>(mServer, session, command,
                                                    parameters ? qv::JsonNode(*parameters) : emptyParameters());
    const CommandResult result = entry->async ? startAsync(*entry, context) : runCommand(*entry, *context);
    reply.text = responseText(result);
    reply.endsServer = result.endsServer;
    return reply;
}

// Test settings apply first, so an injected failure means the handler does not run. For
// asynchronous commands all this happens on the worker, after the sender has its id.
CommandResult CommandDispatcher::runCommand(const CommandSpec& entry, CommandContext& context)
{
    applyTestDelay(entry.name);
    if (std::optional<CommandResult> failure = injectedFailure(entry.name))
        return *failure;
    try {
        return entry.handler(context);
    } catch (const CommandRefusal& refusal) {
        return refusal.result;
    } catch (const qv::JsonRuntimeError& error) {
        return CommandResult::failure(std::string("Invalid parameters: ") + error.what());
    } catch (const qv::JsonOutOfBoundsError& error) {
        return CommandResult::failure(std::string("Invalid parameters: ") + error.what());
    } catch (const std::exception& error) {
        LOG_ERROR("Command %s failed: %s", entry.name.c_str(), error.what());
        return CommandResult::failure(std::string("The command failed: ") + error.what());
    }
}

// The id is created before the job is queued, so the job has a request to complete however soon it
// runs.
CommandResult CommandDispatcher::startAsync(const CommandSpec& entry, std::shared_ptr<CommandContext> context)
{
    AsyncRequests& requests = mServer.asyncRequests();
    const Session::State state = context->session().state();
    // The prefixes keep the two kinds of owner apart: a user named "7" is "user:7", connection 7
    // is "connection:7".
    const std::string owner = state.user ? "user:" + state.user->name
                                         : "connection:" + std::to_string(context->session().connectionId());
    const uint64_t id = requests.create(context->session().connectionId(), context->session().loginKey());
    if (id == 0)
        return CommandResult::failure("Too many requests of this login are still running; wait for their results first.");
    // The job shares the context, which keeps session and parameters alive. It holds entry by
    // reference, which relies on the registry keeping its entries in place.
    const bool queued = mWorkers.submit(owner, [this, &entry, context, id] {
        const CommandResult result = runCommand(entry, *context);
        mServer.asyncRequests().complete(id, result.success, responseText(result));
    });
    if (!queued) {
        // The request already exists, so it is completed as failed; otherwise it would stay
        // running with no job behind it.
        requests.complete(id, false, responseText(CommandResult::failure("The server is shutting down.")));
        return CommandResult::failure("The server is shutting down.");
    }
    return CommandResult::ok([id](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("requestId");
        writer.Uint64(id);
        writer.EndObject();
    });
}

void CommandDispatcher::applyTestDelay(const std::string& command)
{
    const auto& delays = mServer.options().commandDelays;
    const auto found = delays.find(command);
    if (found == delays.end())
        return;
    mServer.waitForStopRequest(std::chrono::milliseconds(found->second));
}

// Calls are counted per command from 1, and a numbered entry wins over the plain name. With "x@2"
// and "x" configured, the second call of x gets the first text and the other calls get the second.
std::optional<CommandResult> CommandDispatcher::injectedFailure(const std::string& command)
{
    const auto& failures = mServer.options().commandFailures;
    if (failures.empty())
        return std::nullopt;
    uint64_t call = 0;
    {
        // Direct commands and worker jobs may count at the same time; the lock covers just the
        // counter, as the lookups below only read options.
        std::lock_guard<std::mutex> guard(mCallCountLock);
        call = ++mCallCounts[command];
    }
    auto found = failures.find(command + "@" + std::to_string(call));
    if (found == failures.end())
        found = failures.find(command);
    if (found == failures.end())
        return std::nullopt;
    const auto& types = mServer.options().commandFailureTypes;
    const auto type = types.find(command);
    if (type != types.end())
        return CommandResult::failure(found->second, type->second);
    return CommandResult::failure(found->second);
}
