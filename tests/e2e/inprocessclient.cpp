#include "inprocessclient.h"

#include "apisocket/ApiSecurityContext.h"
#include "app/application.h"
#include "core/browser/connection/apiselectionmodel.h"
#include "core/common/embeddedserverlaunch.h"
#include "core/locations/locationmodel.h"
#include "core/values/privatestring.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/mainwindow/navbarwidget.h"
#include "ui/sendreceive/sendreceivewidget.h"

#include "support/clientrun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QResource>
#include <QTest>
#include <QThread>

#include <boost/filesystem/path.hpp>

namespace e2e {

namespace {

// The variable applies to the whole process and stays set after the client is gone; a later client
// in the same process replaces it with its own folder.
void setFolderVariable(const char* name, const QString& folder)
{
    QDir().mkpath(folder);
    qputenv(name, folder.toUtf8());
}

} // namespace

InProcessClient::InProcessClient(const QString& root)
{
    if (root.isEmpty()) {
        // The temporary folder is removed together with this object. A root that was passed in is
        // left in place, so that a later client can start from it.
        mOwnRoot = std::make_unique<QTemporaryDir>();
        mRootPath = mOwnRoot->path();
    } else {
        mRootPath = root;
    }
    // Set ahead of the server launch and the application object, so that folders looked up from
    // here on lie under the root.
    setFolderVariable("HOME", mRootPath + "/home");
    setFolderVariable("XDG_CONFIG_HOME", mRootPath + "/config");
    setFolderVariable("XDG_DATA_HOME", mRootPath + "/data");
    setFolderVariable("XDG_CACHE_HOME", mRootPath + "/cache");
    setFolderVariable("XDG_RUNTIME_DIR", mRootPath + "/run");

    const boost::filesystem::path bin = boost::filesystem::path(test_support::ClientRun::clientProgram()).parent_path();
    EmbeddedServerSettings settings;
    settings.fileDriver = "raw";
    settings.appDataDir = (mRootPath + "/data/server").toStdString();
    settings.serverLogPath = (mRootPath + "/server.log").toStdString();
    // A successful launch fills in both the process, which the destructor stops, and the client
    // end of the socket, which the application object gets below.
    if (!launchEmbeddedServer(mEmbedded, bin, mClientEnd, settings)) {
        mError = "the embedded server did not start";
        return;
    }
    // A stand-in of the test may have set it up already.
    if (!ApiSecurityContext::isInitialized())
        ApiSecurityContext::initialize();
    const QString resources = QString::fromStdString((bin / ".." / "Resources").string());
    QResource::registerResource(resources + "/velmorant.rc");
    // Qt's application classes keep references to argc and argv, so these are members declared
    // before mApp and outlive it.
    mApp = std::make_unique<VelmorantApplication>(mArgc, mArgv, resources, mClientEnd);
    if (!mApp->ready()) {
        mError = "the application object found no server";
        return;
    }
    mWindow = std::make_unique<MainWindow>();
    QObject::connect(mWindow.get(), &MainWindow::closedToTray, mApp.get(), &VelmorantApplication::trimMemory);
    mWindow->resize(1280, 800);
    mWindow->show();
    mWindow->navBar()->showSendReceivePage();
    // The Local Location connects in a turn of its own.
    SendReceiveWidget& shown = page();
    // Waits up to 30 seconds and runs the event loop meanwhile, which the connection needs to make
    // progress. Both panels are asked because each has its own registry.
    if (!QTest::qWaitFor(
            [&shown] {
                return shown.leftPanel()->registry()->api(Location::sLocalId)
                       && shown.rightPanel()->registry()->api(Location::sLocalId);
            },
            30000)) {
        mError = "the Local Location did not connect";
        return;
    }
    mReady = true;
}

InProcessClient::~InProcessClient()
{
    // The window goes first because widgets must not outlive the application object, then the
    // application before its socket is closed, and the server last. After a failed start the
    // pointers may be empty, and resetting them does nothing.
    mWindow.reset();
    mApp.reset();
    mClientEnd.close();
    stopEmbeddedServer(mEmbedded);
}

// Needs the main window, so it can be used from the moment the constructor has made it.
SendReceiveWidget& InProcessClient::page()
{
    return *mWindow->navBar()->sendReceiveWidget();
}

Location::ID InProcessClient::addRemote(const QString& name, const test_support::StandInServer& server,
                                        const test_support::StandInUser& user)
{
    Location location;
    location.mId = QUuid::createUuid();
    location.mName = name;
    location.mAddress = QString::fromStdString(server.address());
    location.mApiControlPort = server.port();
    location.mLogin = LoginCredentials(false, user.name, "", PrivateString::encryptString(user.password));
    location.mHostIdentity = QString::fromStdString(server.certificatePem());
    // The client opens at "/data", the root that remoteOptions sets up.
    location.mNavigation = boost::filesystem::path("/data");
    LocationModel::sSingleton->appendLocation(location);
    return location.mId;
}

test_support::StandInOptions remoteOptions(const std::string& folder, const test_support::StandInUser& user)
{
    QDir().mkpath(QString::fromStdString(folder + "/data"));
    test_support::StandInOptions options;
    options.address = "127.0.0.2";
    options.users = {user};
    // With the folder "/tmp/x" this gives "data=/tmp/x/data", so the server's "/data/out/a.txt" is
    // the file "/tmp/x/data/out/a.txt". The folder is created above, before a server can be
    // started on it.
    options.extraArguments = {"--root", "data=" + folder + "/data"};
    return options;
}

} // namespace e2e
