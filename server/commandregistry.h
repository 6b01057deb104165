#pragma once

#include "server/commandresult.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class CommandContext;

// Who may run a command.
enum class CommandAccess {
    Anyone,    // also before login
    LoggedIn,  // a logged-in user (the inherited connection always is)
    Superuser, // a session that took the superuser role
};

struct CommandSpec {
    using Handler = std::function<CommandResult(CommandContext&)>;

    std::string name;
    CommandAccess access = CommandAccess::LoggedIn;
    // Runs in the background: the sender gets a request id at once and the result through
    // getRequestResult.
    bool async = false;
    Handler handler;
};

// Every command the server knows, one handler each. Each area of commands registers its own
// (see commands/allcommands.h); the table is filled before the first connection and only read
// afterwards.
class CommandRegistry {
public:
    void add(CommandSpec entry);
    const CommandSpec* find(const std::string& name) const;
    size_t size() const { return mCommands.size(); }
    // Every command name, in order.
    std::vector<std::string> names() const;

private:
    std::map<std::string, CommandSpec> mCommands;
};
