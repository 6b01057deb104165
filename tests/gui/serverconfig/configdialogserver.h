#pragma once

#include "arch/JsonNode.h"
#include "core/locations/location.h"
#include "support/standinserver.h"

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

// A stand-in server for the configuration windows: an administrator, two more users, one root,
// and the record of every command it received.
class ConfigDialogServer {
public:
    struct Command {
        std::string name;
        std::shared_ptr<qv::JsonNode> parameters;
    };

    explicit ConfigDialogServer(std::vector<std::string> arguments = {});

    bool started() const { return mStarted; }
    const std::string& error() const { return mError; }
    test_support::StandInServer& server() { return *mServer; }
    // The folder the server serves, for mappings it accepts.
    std::string rootPath() const { return mRoot.path().toStdString(); }
    // A Location of this server logged in as the administrator.
    Location location() const;

    // The commands that change or read the configuration, without logins and server information.
    std::vector<Command> configCommands() const;
    std::vector<std::string> configCommandNames() const;

private:
    QTemporaryDir mRoot;
    std::unique_ptr<test_support::StandInServer> mServer;
    bool mStarted = false;
    std::string mError;
};
