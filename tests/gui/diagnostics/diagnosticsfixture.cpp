#include "diagnosticsfixture.h"

#include "core/common/embeddedserverlaunch.h"
#include "core/common/localserver.h"
#include "core/diagnostics/connectiontest.h"
#include "core/locations/locationmodel.h"
#include "core/values/privatestring.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QSettings>
#include <QThread>

#include <cstdlib>

namespace diagnostics_test {

LocalMachine& LocalMachine::instance()
{
    // Built on the first call and destroyed at normal process exit.
    static LocalMachine machine;
    return machine;
}

LocalMachine::LocalMachine()
{
    // Qt needs the type registered by name before it can carry it through a queued signal.
    qRegisterMetaType<connection_test::ResultRef>("connection_test::ResultRef");
    mOldHome = qgetenv("HOME");
    const QString home = mDir.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    // HOME and the settings path are switched before the server and the client objects are
    // created, so that these start with the temporary folders.
    qputenv("HOME", home.toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mDir.filePath(QStringLiteral("settings")));

    EmbeddedServerSettings settings;
    settings.fileDriver = "raw";
    settings.appDataDir = mDir.filePath(QStringLiteral("app")).toStdString();
    settings.serverLogPath = mDir.filePath(QStringLiteral("server.log")).toStdString();
    const char* bin = std::getenv("VELMORANT_BIN_DIR");
    // On failure mReady stays false and neither client object is created, so callers check ready()
    // before going on.
    if (!launchEmbeddedServer(mEmbedded, bin ? bin : "bin", mClientEnd, settings)) {
        mError = "the embedded server did not start";
        return;
    }
    LocalServer::sSingleton = new LocalServer(mClientEnd);
    new LocationModel;
    mReady = true;
}

LocalMachine::~LocalMachine()
{
    // Teardown runs against the order of creation: model, server object, then process. After a
    // failed start the deletes meet null pointers, which is harmless.
    delete LocationModel::sSingleton;
    delete LocalServer::sSingleton;
    LocalServer::sSingleton = nullptr;
    stopEmbeddedServer(mEmbedded);
    qputenv("HOME", mOldHome);
}

const test_support::StandInUser& fullUser()
{
    // The shift binds tighter than the OR: bits 0 to 59 are set, then bit 62 is added.
    // noUploadUser has the same value without bit 62.
    static const test_support::StandInUser sUser{"tester", "tester-Pa55word", false, false, true, ~uint64_t(0) >> 4 | (uint64_t(1) << 62)};
    return sUser;
}

const test_support::StandInUser& noUploadUser()
{
    static const test_support::StandInUser sUser{"noupload", "noupload-Pa55word", false, false, true,
                                                 ~uint64_t(0) >> 4};
    return sUser;
}

const test_support::StandInUser& narrowUser()
{
    static const test_support::StandInUser sUser{"narrow", "narrow-Pa55word", false, false, true, 0x200};
    return sUser;
}

const test_support::StandInUser& demoUser()
{
    // New folders, listing, rename, delete, download and upload links; watch folders; the
    // connection test's ping, download and upload stages.
    constexpr uint64_t kBasic = (1u << 0) | (1u << 1) | (1u << 3) | (1u << 4) | (1u << 17) | (1u << 21);
    // Bits 5 to 8 and 30 to 33, so the constant needs a 64-bit type.
    constexpr uint64_t kWatchFolders = 0x3c00001e0;
    constexpr uint64_t kPing = 0x28000200;
    constexpr uint64_t kDownload = 0x8006260;
    constexpr uint64_t kUpload = uint64_t(1) << 62;
    // The groups overlap, for instance 0x200 is in both kPing and kDownload. They must be joined
    // with OR, since adding them would carry into other bits.
    static const test_support::StandInUser sUser{"demo", "demo-Pa55word", false, false, true,
                                                 kBasic | kWatchFolders | kPing | kDownload | kUpload};
    return sUser;
}

RemoteServer::RemoteServer(std::vector<std::string> extraArguments, bool commandLog, const std::string& address)
{
    QDir().mkpath(mDir.filePath(QStringLiteral("data")));
    test_support::StandInOptions options;
    options.address = address;
    options.users = {fullUser(), noUploadUser(), narrowUser(), demoUser()};
    options.commandLog = commandLog;
    options.extraArguments = {"--root", "data=" + mDir.filePath(QStringLiteral("data")).toStdString()};
    // The caller's arguments come after the default root.
    options.extraArguments.insert(options.extraArguments.end(), extraArguments.begin(), extraArguments.end());
    mServer = std::make_unique<test_support::StandInServer>(options);
    // A failed start is recorded, not reported here; check started() before using the server.
    mStarted = mServer->start(&mError);
}

Location RemoteServer::location(const QString& name, const test_support::StandInUser& user) const
{
    Location location;
    // Each call makes a new id, so two Locations of the same server count as different ones.
    location.mId = QUuid::createUuid();
    location.mName = name;
    location.mAddress = QString::fromStdString(mServer->address());
    location.mApiControlPort = mServer->port();
    location.mLogin = LoginCredentials(false, user.name, std::string(), PrivateString::encryptString(user.password));
    location.mVerifyHostIdentity = false;
    return location;
}

TestRun runTest(const Location& location, const std::function<void(ConnectionTest&)>& prepare)
{
    TestRun run;
    // Context object for both connections. It is destroyed when the function returns, which
    // disconnects the lambdas that hold run by reference.
    QObject receiver;
    auto* test = new ConnectionTest;
    // Results are keyed by stage, so a second result for a stage replaces the first.
    QObject::connect(test, &ConnectionTest::resultAvailable, &receiver,
                     [&run](const connection_test::ResultRef& result) { run.results[result->stage] = *result; });
    QObject::connect(test, &ConnectionTest::testFinished, &receiver, [&run](const QString& log, const QString& name) {
        run.log = log;
        run.locationName = name;
        run.finished = true;
    });
    // Set before prepare is called, so that prepare can still change what the Location brought in.
    test->setLocation(location);
    if (prepare)
        prepare(*test);
    // Becomes null once the test is destroyed, where the raw pointer would dangle. It has to be
    // taken before the start.
    QPointer<ConnectionTest> watch(test);
    test->start();
    // If the wait runs out, run comes back with finished still false and the stages reported so
    // far.
    waitFor([&run] { return run.finished; }, 180000);
    // The test deletes itself once it has reported.
    waitFor([&watch] { return watch.isNull(); }, 10000);
    return run;
}

Leftovers leftoversOf(zx::velmorant::API& api)
{
    // A request that fails leaves its count at 0.
    Leftovers left;
    zx::velmorant::APIResponse response;
    if (api.sendGetDestinations(&response))
        left.destinations = response.returnValue.size();
    if (api.sendGetManifests(nullptr, &response))
        left.manifests = response.returnValue.size();
    if (api.sendGetTransfers(&response))
        left.transfers = response.returnValue.size();
    uint64_t requestId = 0;
    // Incoming transfers take two calls: the first yields a request id, the second fetches the
    // result for it and is skipped if the first fails.
    if (api.recvGetTransfersAsync(nullptr, requestId, &response) && api.getRequestResult(requestId, &response))
        left.incoming = response.returnValue.child("transfers").size();
    return left;
}

} // namespace diagnostics_test
