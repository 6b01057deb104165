#include "configdialogserver.h"

#include "arch/JsonReader.h"
#include "core/values/privatestring.h"

#include <QUuid>

#include <sstream>

ConfigDialogServer::ConfigDialogServer(std::vector<std::string> arguments)
{
    test_support::StandInOptions options;
    options.commandLog = true;
    options.logLevel = 4;
    options.users = {test_support::adminUser(), test_support::plainUser(),
                     {"ann", "ann-Pa55word", false, false, true, 0}};
    // mRoot is declared before mServer, so the served folder is removed only after the server
    // object is gone.
    options.extraArguments = {"--root", "data=" + mRoot.path().toStdString()};
    options.extraArguments.insert(options.extraArguments.end(), arguments.begin(), arguments.end());
    mServer = std::make_unique<test_support::StandInServer>(options);
    mStarted = mServer->start(&mError);
}

Location ConfigDialogServer::location() const
{
    const test_support::StandInUser& admin = test_support::adminUser();
    Location location;
    // Each call makes a new id, so two results name the same server but differ as locations.
    location.mId = QUuid::createUuid();
    location.mName = QStringLiteral("Config Server");
    location.mAddress = QString::fromStdString(mServer->address());
    location.mApiControlPort = mServer->port();
    location.mLogin = LoginCredentials(false, admin.name, "", PrivateString::encryptString(admin.password));
    return location;
}

std::vector<ConfigDialogServer::Command> ConfigDialogServer::configCommands() const
{
    std::vector<Command> commands;
    std::istringstream lines(mServer->commandLog());
    std::string line;
    while (std::getline(lines, line)) {
        JsonReader reader;
        reader.parse(line);
        // Starts with an empty node, so a command logged without parameters still has a non-null
        // pointer.
        Command command{{}, std::make_shared<qv::JsonNode>()};
        reader.root()->get("request", command.name);
        if (command.name == "authAsync" || command.name == "getRequestResult" || command.name == "superuser"
            || command.name == "getServerInfo")
            continue;
        // The contents are copied because the reader lasts only for this pass.
        if (const qv::JsonNode* parameters = reader.root()->childByKey("parameters"))
            *command.parameters = *parameters;
        commands.push_back(std::move(command));
    }
    return commands;
}

std::vector<std::string> ConfigDialogServer::configCommandNames() const
{
    std::vector<std::string> names;
    for (const Command& command : configCommands())
        names.push_back(command.name);
    return names;
}
