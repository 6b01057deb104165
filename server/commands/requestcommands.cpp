// Status and results of asynchronous commands.

#include "server/commands/allcommands.h"

#include "server/commandcontext.h"
#include "server/commandregistry.h"
#include "server/serverstate.h"
#include "server/session.h"

#include "arch/JsonWriter.h"

namespace {

const char kNoSuchRequest[] = "No such request.";

CommandResult getRequestResult(CommandContext& context)
{
    uint64_t id = 0;
    if (!context.parameters().getRequired("requestId", id))
        return CommandResult::failure("Missing \"requestId\".");
    std::optional<std::string> response =
        context.server().asyncRequests().waitForResult(id, context.session().connectionId());
    if (!response)
        return CommandResult::failure(context.server().stopRequested() ? "The server is shutting down." : kNoSuchRequest);
    // The finished command's own envelope, exactly as it was made.
    return CommandResult::raw(std::move(*response), true);
}

CommandResult getRequestStatus(CommandContext& context)
{
    uint64_t id = 0;
    if (!context.parameters().getRequired("requestId", id))
        return CommandResult::failure("Missing \"requestId\".");
    const AsyncRequests::Status status = context.server().asyncRequests().status(id, context.session().connectionId());
    if (status == AsyncRequests::Status::Unknown)
        return CommandResult::failure(kNoSuchRequest);
    const char* text = status == AsyncRequests::Status::Pending ? "pending"
        : status == AsyncRequests::Status::Complete             ? "complete"
                                                                : "error";
    return CommandResult::ok([text](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("status");
        writer.String(text);
        writer.EndObject();
    });
}

} // namespace

void registerRequestCommands(CommandRegistry& registry)
{
    // Open before login: the result of the login itself comes this way. A request is visible only
    // to the connection that started it.
    registry.add({"getRequestResult", CommandAccess::Anyone, false, getRequestResult});
    registry.add({"getRequestStatus", CommandAccess::Anyone, false, getRequestStatus});
}
