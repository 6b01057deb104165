/*
 * Moves the command name and parameters into the context, so they outlive the request text, and
 * checks both stop conditions afresh on every abandoned() call.
 */
#include "server/commandcontext.h"

#include "server/serverstate.h"
#include "server/session.h"

CommandContext::CommandContext(ServerState& server, std::shared_ptr<Session> session, std::string command,
                               qv::JsonNode parameters)
    : mServer(server), mSession(std::move(session)), mCommand(std::move(command)), mParameters(std::move(parameters))
{
}

bool CommandContext::abandoned() const
{
    return mSession->connectionEnded() || mServer.stopRequested();
}
