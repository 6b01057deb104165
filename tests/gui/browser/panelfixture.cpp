/*
 * Brings up the surroundings of a location panel in dependency order and takes them down in
 * reverse. The constructor moves HOME and the settings path into a temporary folder, starts the
 * embedded server, creates the singletons on top of it, then starts the remote server and adds it
 * as a location. A step that fails sets mError and returns early, so mReady stays false. makePanel
 * leans on the LocalServer singleton created here.
 */
#include "panelfixture.h"

#include "core/browser/connection/apiselectionmodel.h"
#include "core/common/embeddedserverlaunch.h"
#include "core/common/localserver.h"
#include "core/locations/locationmodel.h"
#include "core/locations/locationproxymodel.h"
#include "ui/browser/panel/locationpanel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTest>
#include <QThread>

#include <cstdlib>

namespace panel_test {

PanelEnvironment::PanelEnvironment(browser_test::BrowserServer::Options remoteOptions)
{
    mOldHome = qgetenv("HOME");
    mHome = mDir.filePath(QStringLiteral("home"));
    QDir().mkpath(mHome);
    qputenv("HOME", mHome.toUtf8());
    // Set before any server or model is created, so that settings opened later under the user
    // scope come from the temporary folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mDir.filePath(QStringLiteral("settings")));

    EmbeddedServerSettings settings;
    settings.fileDriver = "raw";
    settings.appDataDir = mDir.filePath(QStringLiteral("app")).toStdString();
    settings.serverLogPath = mDir.filePath(QStringLiteral("server.log")).toStdString();
    const char* bin = std::getenv("VELMORANT_BIN_DIR");
    if (!launchEmbeddedServer(mEmbedded, bin ? bin : "bin", mClientEnd, settings)) {
        mError = "the embedded server did not start";
        return;
    }
    // The three objects are held by no member; the destructor reaches them through their
    // sSingleton pointers.
    LocalServer::sSingleton = new LocalServer(mClientEnd);
    new LocationModel;
    new LocationProxyModel;

    mRemote = std::make_unique<browser_test::BrowserServer>(std::move(remoteOptions));
    if (!mRemote->started()) {
        mError = mRemote->error();
        return;
    }
    const Location remote = remoteLocation(QStringLiteral("Remote"), *mRemote);
    mRemoteId = remote.mId;
    LocationModel::sSingleton->appendLocation(remote);
    mReady = true;
}

PanelEnvironment::~PanelEnvironment()
{
    // The proxy goes before its model, and both before LocalServer and the embedded process. After
    // an early return, pointers that are still null make these deletes harmless.
    delete LocationProxyModel::sSingleton;
    delete LocationModel::sSingleton;
    delete LocalServer::sSingleton;
    LocalServer::sSingleton = nullptr;
    stopEmbeddedServer(mEmbedded);
    mRemote.reset();
    qputenv("HOME", mOldHome);
}

Location PanelEnvironment::remoteLocation(const QString& name, browser_test::BrowserServer& server)
{
    Location location;
    location.mId = QUuid::createUuid();
    location.mName = name;
    location.mAddress = QString::fromStdString(server.server().address());
    location.mApiControlPort = server.server().port();
    location.mLogin = browser_test::credentialsOf(browser_test::browserUser());
    // Identity checking is on, so the location carries the server's own certificate to be compared
    // with.
    location.mVerifyHostIdentity = true;
    location.mHostIdentity = QString::fromStdString(server.server().certificatePem());
    location.mNavigation = boost::filesystem::path("/data");
    return location;
}

std::unique_ptr<LocationPanel> makePanel()
{
    auto panel = std::make_unique<LocationPanel>(nullptr);
    panel->connectSignals();
    // The Local Location connects in the next turn.
    if (LocalServer::sSingleton)
        [[maybe_unused]] const bool connected =
            QTest::qWaitFor([&panel] { return panel->registry()->api(Location::sLocalId) != nullptr; }, 30000);
    return panel;
}

} // namespace panel_test
