#pragma once

#include "core/sendreceive/starttransferrequest.h"
#include "core/locations/location.h"

#include "support/standinserver.h"
#include "support/waitfor.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class LocationModel;

namespace start_test {

// One command as a stand-in's command log recorded it.
struct Command {
    std::string name;
    QJsonObject parameters;
};

// The commands of a log, in the order they arrived; only those named when names is not empty.
std::vector<Command> commands(const test_support::StandInServer& server, const std::vector<std::string>& names = {});
std::vector<std::string> commandNames(const std::vector<Command>& list);

// Two stand-in instances that really transfer, each serving a "data" root of its own and keeping
// a command log, known to a Location model of the test's own: the instance on 127.0.0.1 is the
// Local Location, the one on 127.0.0.2 (TLS, identity pinned) the Location "Remote". Both log in
// as the admin user.
class StartEnvironment {
public:
    struct Options {
        std::vector<std::string> localArguments;
        std::vector<std::string> remoteArguments;
    };

    explicit StartEnvironment(const Options& options = {});
    ~StartEnvironment();

    bool ready() const { return mReady; }
    const std::string& error() const { return mError; }

    test_support::StandInServer& local() { return *mLocal; }
    test_support::StandInServer& remote() { return *mRemote; }
    // The folders behind the "data" roots; on the wire they are "/data".
    std::string localRoot() const { return mLocalRoot.path().toStdString(); }
    std::string remoteRoot() const { return mRemoteRoot.path().toStdString(); }
    Location::ID localId() const;
    const Location::ID& remoteId() const { return mRemoteId; }
    // The model's record, to change before a request is filled.
    Location& location(const Location::ID& id);

    // A request for the sending Location, not yet filled.
    StartTransferRequestPtr makeRequest(const Location::ID& sourceId);
    // Starts the request and waits for its completed signal; its result code, or -1.
    int run(const StartTransferRequestPtr& request);

    // Waits on the sending instance until the transfer ended: "complete" or "error: ...".
    std::string waitForTransfer(test_support::StandInServer& sender, const std::string& transferId);

private:
    QTemporaryDir mSettings;
    QTemporaryDir mLocalRoot;
    QTemporaryDir mRemoteRoot;
    std::unique_ptr<test_support::StandInServer> mLocal;
    std::unique_ptr<test_support::StandInServer> mRemote;
    std::unique_ptr<LocationModel> mModel;
    Location::ID mRemoteId;
    bool mReady = false;
    std::string mError;
};

// Writes a file below folder (made as needed) with the given text.
void writeText(const std::string& path, const std::string& text);
std::string readText(const std::string& path);

// A dropped file: its path on the sender and its destination path on the receiver.
FilesData dropped(const std::string& path, const std::string& destination);

} // namespace start_test
