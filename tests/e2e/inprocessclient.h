#pragma once

#include "arch/Process.h"
#include "arch/Socket.h"
#include "core/locations/location.h"

#include "support/standinserver.h"
#include "support/waitfor.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

class MainWindow;
class SendReceiveWidget;
class VelmorantApplication;

namespace e2e {

// The client in this process, started as the program starts itself: its own HOME and XDG
// folders, the embedded server launched beside it, the application object and the main window,
// shown on the send and receive page. A root folder from an earlier run starts the program again
// with that run's settings and data; without one the client gets a new temporary folder.
class InProcessClient {
public:
    explicit InProcessClient(const QString& root = QString());
    ~InProcessClient();
    InProcessClient(const InProcessClient&) = delete;
    InProcessClient& operator=(const InProcessClient&) = delete;

    bool ready() const { return mReady; }
    const std::string& error() const { return mError; }
    const QString& root() const { return mRootPath; }

    VelmorantApplication& app() { return *mApp; }
    MainWindow& window() { return *mWindow; }
    SendReceiveWidget& page();

    // Adds a Location for the stand-in (pinned to its certificate) and returns its id.
    Location::ID addRemote(const QString& name, const test_support::StandInServer& server,
                           const test_support::StandInUser& user);

private:
    std::unique_ptr<QTemporaryDir> mOwnRoot;
    QString mRootPath;
    Process mEmbedded;
    Socket mClientEnd;
    int mArgc = 1;
    char mName[10] = "velmorant";
    char* mArgv[2] = {mName, nullptr};
    std::unique_ptr<VelmorantApplication> mApp;
    std::unique_ptr<MainWindow> mWindow;
    bool mReady = false;
    std::string mError;
};

// The user's standard folder roots on a remote stand-in: "data" at <folder>/data.
test_support::StandInOptions remoteOptions(const std::string& folder, const test_support::StandInUser& user);

} // namespace e2e
