#include "startfixture.h"

#include "core/locations/locationmodel.h"
#include "core/values/privatestring.h"

#include "apiclient/API.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace start_test {

namespace {

// Address, port and certificate are read from the server, so it has to be started already. The
// certificate becomes the expected host identity, which lets verification stay switched on.
Location::ID registerRemote(LocationModel& model, const test_support::StandInServer& server)
{
    Location remote;
    remote.mName = QStringLiteral("Remote");
    remote.mAddress = QString::fromStdString(server.address());
    remote.mApiControlPort = server.port();
    remote.mLogin = LoginCredentials(false, test_support::adminUser().name, "",
                                     PrivateString::encryptString(test_support::adminUser().password));
    remote.mVerifyHostIdentity = true;
    remote.mHostIdentity = QString::fromStdString(server.certificatePem());
    model.appendLocation(remote);
    return remote.mId;
}

std::unique_ptr<test_support::StandInServer> startInstance(const std::string& address, const QTemporaryDir& root,
                                                            const std::vector<std::string>& arguments,
                                                            std::string* error)
{
    test_support::StandInOptions options;
    options.address = address;
    options.commandLog = true;
    // Publishes the temporary folder under the name "data": <root>/out/a.txt on disk is
    // /data/out/a.txt in a request.
    options.extraArguments = {"--root", "data=" + root.path().toStdString()};
    options.extraArguments.insert(options.extraArguments.end(), arguments.begin(), arguments.end());
    auto server = std::make_unique<test_support::StandInServer>(options);
    if (!server->start(error))
        return nullptr;
    return server;
}

} // namespace

// Each log line is parsed as a JSON object of its own. A line that does not parse gives an empty
// object and so a Command with an empty name, which an unfiltered call keeps and a filter drops
// unless it lists "".
std::vector<Command> commands(const test_support::StandInServer& server, const std::vector<std::string>& names)
{
    std::vector<Command> list;
    std::istringstream lines(server.commandLog());
    std::string line;
    while (std::getline(lines, line)) {
        const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        Command command{object.value(QStringLiteral("request")).toString().toStdString(),
                        object.value(QStringLiteral("parameters")).toObject()};
        if (names.empty() || std::find(names.begin(), names.end(), command.name) != names.end())
            list.push_back(std::move(command));
    }
    return list;
}

std::vector<std::string> commandNames(const std::vector<Command>& list)
{
    std::vector<std::string> names;
    for (const Command& command : list)
        names.push_back(command.name);
    return names;
}

StartEnvironment::StartEnvironment(const Options& options)
{
    // The path holds for the whole process and affects only QSettings objects made later, so it is
    // set before the model exists.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mSettings.path());
    mLocal = startInstance("127.0.0.1", mLocalRoot, options.localArguments, &mError);
    if (!mLocal)
        return;
    mRemote = startInstance("127.0.0.2", mRemoteRoot, options.remoteArguments, &mError);
    if (!mRemote)
        return;
    mModel = std::make_unique<LocationModel>();
    // A reference to the model's own record: port and login are changed in place. It relies on the
    // model having its local Location from construction on.
    Location& local = *mModel->findById(Location::sLocalId);
    local.mApiControlPort = mLocal->port();
    local.mLogin = LoginCredentials(false, test_support::adminUser().name, "",
                                    PrivateString::encryptString(test_support::adminUser().password));
    mRemoteId = registerRemote(*mModel, *mRemote);
    mReady = true;
}

// Defined here, where LocationModel is a complete type, as the unique_ptr needs. The model goes
// first, while both servers still exist.
StartEnvironment::~StartEnvironment()
{
    mModel.reset();
}

Location::ID StartEnvironment::localId() const
{
    return Location::sLocalId;
}

Location& StartEnvironment::location(const Location::ID& id)
{
    return *mModel->findById(id);
}

StartTransferRequestPtr StartEnvironment::makeRequest(const Location::ID& sourceId)
{
    return makeStartTransferRequest(location(sourceId));
}

int StartEnvironment::run(const StartTransferRequestPtr& request)
{
    // -1 means "not finished" to the wait below, so only a code of 0 or more ends it early. The
    // connection is tied to context, so leaving this function cuts it and a late signal cannot
    // write to the dead result.
    int result = -1;
    QObject context;
    QObject::connect(request.get(), &AsyncAPIRequest::completed, &context, [&result](int code) { result = code; });
    request->startOnce();
    waitFor([&result] { return result >= 0; });
    return result;
}

std::string StartEnvironment::waitForTransfer(test_support::StandInServer& sender, const std::string& transferId)
{
    zx::velmorant::SharedApi api = sender.connect();
    if (!api->login(test_support::adminUser().name, test_support::adminUser().password))
        return "no login";
    std::string status;
    // 1200 rounds with 50 ms of sleep give the transfer at least 60 seconds. Besides the two
    // outcomes, a refused login returns "no login" and running out of rounds returns the last
    // status seen.
    for (int round = 0; round < 1200; ++round) {
        zx::velmorant::APIResponse item;
        api->sendGetTransfer(transferId, nullptr, &item);
        item.returnValue.get("status", status);
        if (status == "complete")
            return status;
        if (status == "error") {
            std::string message;
            item.returnValue.get("errorMessage", message);
            return "error: " + message;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "timed out in " + status;
}

void writeText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Binary mode keeps "\n" as one byte, so comparisons are exact. The temporary stream closes at
    // the end of the statement, and the file is complete on return.
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path)
{
    // A missing file reads as "", the same as an empty one.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The type is a plain file; a test that drops a folder changes it to DirectoryType afterwards.
FilesData dropped(const std::string& path, const std::string& destination)
{
    FilesData file;
    file.path = path;
    file.logicalPath = destination;
    file.type = FilesData::FileType;
    return file;
}

} // namespace start_test
