#pragma once

#include "arch/JsonNode.h"

#include <memory>
#include <string>

class ServerState;
class Session;

// What a command handler gets: its parameters, the session of the connection that sent it and
// the shared server state. Asynchronous handlers run on a worker thread, so the context owns its
// parameters and shares the session.
class CommandContext {
public:
    CommandContext(ServerState& server, std::shared_ptr<Session> session, std::string command,
                   qv::JsonNode parameters);

    ServerState& server() const { return mServer; }
    Session& session() const { return *mSession; }
    const std::shared_ptr<Session>& sharedSession() const { return mSession; }
    const std::string& command() const { return mCommand; }
    const qv::JsonNode& parameters() const { return mParameters; }
    // True once nobody waits for the result: the connection went or the server is stopping.
    // Long work asks now and then and gives up.
    bool abandoned() const;

private:
    ServerState& mServer;
    std::shared_ptr<Session> mSession;
    std::string mCommand;
    qv::JsonNode mParameters;
};
