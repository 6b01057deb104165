#include "core/browser/connection/apiselectionmodel.h"

#include "browsertestsupport.h"
#include "stallingproxy.h"

#include "arch/Socket.h"
#include "core/browser/connection/apiconnectionthread.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "core/common/asyncapirequest.h"
#include "core/common/localserver.h"
#include "core/locations/locationmodel.h"
#include "core/values/privatestring.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <utility>
#include <vector>

using test_support::StandInServer;
using test_support::StandInUser;

namespace {

// A user whose server folders are mapped into a sandbox, with the browser's rights.
const StandInUser& sandboxedUser()
{
    static const StandInUser sUser{"boxed", "boxed-Pa55word", false, false, true, 0x1b};
    return sUser;
}

// A remote stand-in serving one root "data" to the browser user and the sandboxed user.
class RemoteServer {
public:
    explicit RemoteServer(const std::string& address = "127.0.0.1")
    {
        const std::string data = mDir.path().toStdString() + "/data";
        ::mkdir(data.c_str(), 0700);
        ::mkdir((data + "/in").c_str(), 0700);
        test_support::StandInOptions options;
        options.address = address;
        options.users = {test_support::adminUser(), browser_test::browserUser(), sandboxedUser()};
        options.extraArguments = {"--root", "data=" + data};
        mServer = std::make_unique<StandInServer>(options);
        mStarted = mServer->start(&mError);
    }

    bool started() const { return mStarted; }
    const std::string& error() const { return mError; }
    StandInServer& server() { return *mServer; }

private:
    QTemporaryDir mDir;
    std::unique_ptr<StandInServer> mServer;
    bool mStarted = false;
    std::string mError;
};

// What the registry announced, in order, while the recorder lives.
struct Recorder {
    explicit Recorder(ApiSelectionModel& registry)
    {
        QObject::connect(&registry, &ApiSelectionModel::apiConnectionChanged, &context,
                         [this](Connection state, Location::ID id) { changes.emplace_back(state, id); });
        QObject::connect(&registry, &ApiSelectionModel::statusMessage, &context,
                         [this](const StatusMessage& msg) { messages.append(msg.text); });
        QObject::connect(&registry, &ApiSelectionModel::statusWarning, &context,
                         [this](const StatusMessage& msg) { warnings.append(msg); });
        QObject::connect(&registry, &ApiSelectionModel::expandRootItem, &context, [this] { ++rootExpansions; });
    }

    int count(Connection state, const Location::ID& id) const
    {
        int n = 0;
        for (const auto& [s, i] : changes)
            n += (s == state && i == id) ? 1 : 0;
        return n;
    }
    void clear()
    {
        changes.clear();
        messages.clear();
        warnings.clear();
        rootExpansions = 0;
    }

    QObject context;
    std::vector<std::pair<Connection, Location::ID>> changes;
    QStringList messages;
    QList<StatusMessage> warnings;
    int rootExpansions = 0;
};

// A registry over a Location model whose Local Location is an embedded stand-in reached through
// the connection it was started with, as the desktop client has it.
class ApiSelectionModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mSettingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mSettingsDir.path());
        test_support::StandInOptions local;
        local.inheritedConnection = true;
        mLocalServer = std::make_unique<StandInServer>(local);
        std::string error;
        ASSERT_TRUE(mLocalServer->start(&error)) << error;
        Socket clientEnd(mLocalServer->takeInheritedConnection());
        mLocal = std::make_unique<LocalServer>(clientEnd);
        LocalServer::sSingleton = mLocal.get();
        mModel = std::make_unique<LocationModel>();
    }

    void TearDown() override
    {
        mRegistry.reset();
        // Pairing requests end with their registry; wait for their threads before the servers go.
        AsyncAPIRequest::stopAllAndWait();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mModel.reset();
        mLocal.reset();
        mLocalServer.reset();
    }

    ApiSelectionModel& makeRegistry()
    {
        mRegistry = std::make_unique<ApiSelectionModel>();
        mRegistry->setLocationModel(mModel.get());
        // The Local Location connects in the next turn.
        EXPECT_TRUE(QTest::qWaitFor([this] { return mRegistry->api(Location::sLocalId) != nullptr; }, 30000));
        return *mRegistry;
    }

    // A Location of the server whose login the server refuses.
    Location::ID addRemoteWithWrongPassword(StandInServer& server)
    {
        StandInUser wrong = browser_test::browserUser();
        wrong.password = "not-the-password";
        return addRemote("Remote", server, wrong);
    }

    Location::ID addRemote(const QString& name, StandInServer& server, const StandInUser& user)
    {
        return addRemoteAt(name, server, server.port(), user);
    }

    // A Location of the server reached on another port of its address (a proxy in front of it).
    Location::ID addRemoteAt(const QString& name, StandInServer& server, uint16_t port, const StandInUser& user)
    {
        Location location;
        location.mId = QUuid::createUuid();
        location.mName = name;
        location.mAddress = QString::fromStdString(server.address());
        location.mApiControlPort = port;
        location.mLogin = browser_test::credentialsOf(user);
        // 127.0.0.1 speaks plain frames; elsewhere the stand-in's own certificate is pinned.
        location.mVerifyHostIdentity = server.address() != "127.0.0.1";
        if (location.mVerifyHostIdentity)
            location.mHostIdentity = QString::fromStdString(server.certificatePem());
        mModel->appendLocation(location);
        return location.mId;
    }

    // Connects the Location and waits until the attempt has ended either way.
    bool connectAndWait(const Location::ID& id)
    {
        mRegistry->connectLocation(id);
        return QTest::qWaitFor([&] { return mRegistry->models(id)->state() != connection_state::Connecting; }, 30000)
               && mRegistry->models(id)->state() == connection_state::Connected;
    }

    QTemporaryDir mSettingsDir;
    std::unique_ptr<StandInServer> mLocalServer;
    std::unique_ptr<LocalServer> mLocal;
    std::unique_ptr<LocationModel> mModel;
    std::unique_ptr<ApiSelectionModel> mRegistry;
};

// The local Location's first listings wait in an event loop: they come in the next turn, so that
// building a panel runs no event loop of its own.
TEST_F(ApiSelectionModelTest, PopulateHandsTheLocalLocationTheEmbeddedServersConnectionInTheNextTurn)
{
    RemoteServer remote;
    ASSERT_TRUE(remote.started()) << remote.error();
    const Location::ID id = addRemote("Remote", remote.server(), browser_test::browserUser());

    ApiSelectionModel registry;
    Recorder recorder(registry);
    bool eventsProcessed = false;
    QMetaObject::invokeMethod(&registry, [&eventsProcessed] { eventsProcessed = true; }, Qt::QueuedConnection);
    registry.setLocationModel(mModel.get());
    EXPECT_FALSE(eventsProcessed);
    EXPECT_TRUE(recorder.changes.empty());
    // Asked for meanwhile, the local Location starts no connection attempt of its own.
    registry.connectLocation(Location::sLocalId);
    EXPECT_FALSE(registry.models(Location::sLocalId)->connectionThread());

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return registry.models(Location::sLocalId)->state() == connection_state::Connected; }, 30000));
    EXPECT_TRUE(eventsProcessed);
    EXPECT_TRUE(recorder.changes.empty()) << "not shown, it connects quietly";
    EXPECT_EQ(registry.api(Location::sLocalId), mLocal->connection());
    EXPECT_FALSE(registry.models(Location::sLocalId)->connectionThread());
    EXPECT_EQ(registry.models(id)->state(), connection_state::NotConnected);
    EXPECT_TRUE(registry.selectedId().isNull());
    EXPECT_EQ(registry.state(), connection_state::NotConnected);

    // A Location added later gets its bundle too.
    const Location::ID later = addRemote("Later", remote.server(), browser_test::browserUser());
    ASSERT_TRUE(registry.models(later));
    EXPECT_EQ(registry.models(later)->browserModel()->locationId(), later);
}

TEST_F(ApiSelectionModelTest, ConnectAnnouncesOnceAndASecondConnectEmitsNothing)
{
    RemoteServer remote;
    ASSERT_TRUE(remote.started()) << remote.error();
    const Location::ID id = addRemote("Remote", remote.server(), browser_test::browserUser());
    ApiSelectionModel& registry = makeRegistry();
    ASSERT_TRUE(registry.selectLocation(Location::sLocalId));
    Recorder recorder(registry);

    // Not the selected Location: the change is announced, the registry's own state stays.
    registry.connectLocation(id);
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0], std::make_pair(connection_state::Connecting, id));
    EXPECT_EQ(recorder.messages, QStringList{"'Remote' waiting for connection..."});
    EXPECT_EQ(registry.state(), connection_state::Connected);

    recorder.clear();
    registry.connectLocation(id);
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_TRUE(recorder.messages.isEmpty());

    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.count(connection_state::Connected, id) == 1; }, 30000));
    EXPECT_EQ(recorder.messages, QStringList{"'Remote' connected"});
    EXPECT_EQ(recorder.rootExpansions, 1);
    ASSERT_TRUE(registry.api(id));
    EXPECT_TRUE(registry.api(id)->connected());
    EXPECT_FALSE(registry.models(id)->connectionThread());
    EXPECT_EQ(registry.models(id)->browserModel()->connectionState(), FileBrowserModel::Connected);

    recorder.clear();
    registry.connectLocation(id);
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_TRUE(recorder.messages.isEmpty());
}

TEST_F(ApiSelectionModelTest, AFailedAttemptWarnsWithTheEditLink)
{
    RemoteServer remote;
    ASSERT_TRUE(remote.started()) << remote.error();
    const Location::ID id = addRemoteWithWrongPassword(remote.server());
    ApiSelectionModel& registry = makeRegistry();
    ASSERT_TRUE(registry.selectLocation(id));
    Recorder recorder(registry);

    EXPECT_FALSE(connectAndWait(id));
    ASSERT_EQ(recorder.warnings.size(), 1);
    const StatusMessage& warning = recorder.warnings[0];
    EXPECT_EQ(warning.text, "'Remote' has disconnected: Please confirm that the login credentials (username, "
                            "password) are correct.");
    EXPECT_TRUE(warning.hasLink);
    EXPECT_EQ(warning.linkText, "Click to edit Location");
    EXPECT_EQ(warning.linkTarget, "editLocation:" + id.toString(QUuid::WithBraces));
    EXPECT_EQ(recorder.changes.back(), std::make_pair(connection_state::NotConnected, id));
    EXPECT_EQ(registry.state(), connection_state::NotConnected);
    EXPECT_FALSE(registry.models(id)->connectionThread());

    // Disconnecting what is not connected warns of nothing but still announces the state.
    recorder.clear();
    registry.disconnectLocation(id, "again", false);
    EXPECT_TRUE(recorder.warnings.isEmpty());
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0], std::make_pair(connection_state::NotConnected, id));
}

TEST_F(ApiSelectionModelTest, AChangeOfConnectionDataOnlyDropsTheConnectionWithItsReason)
{
    RemoteServer remote;
    ASSERT_TRUE(remote.started()) << remote.error();
    const Location::ID id = addRemote("Remote", remote.server(), browser_test::browserUser());
    ApiSelectionModel& registry = makeRegistry();
    ASSERT_TRUE(registry.selectLocation(id));
    LocationModel* model = mModel.get();

    const std::vector<std::pair<std::function<void()>, QString>> changes = {
        {[&] { emit model->addressChanged(id, "127.0.0.1"); }, "Server address has changed"},
        {[&] { emit model->apiControlPortChanged(id, 1); }, "API Control Port has changed"},
        {[&] { emit model->loginChanged(id); }, "Login credentials have changed"},
        {[&] { emit model->verifyHostIdentityChanged(id, true); }, "Location identity has changed"},
        {[&] { emit model->hostIdentityChanged(id, "pem"); }, "Location identity has changed"},
    };
    for (const auto& [change, reason] : changes) {
        SCOPED_TRACE(reason.toStdString());
        ASSERT_TRUE(connectAndWait(id));
        Recorder recorder(registry);
        model->findById(id)->mNavigation = "/data/in";
        change();
        ASSERT_EQ(recorder.warnings.size(), 1);
        EXPECT_EQ(recorder.warnings[0].text, "'Remote' has disconnected: " + reason);
        EXPECT_EQ(registry.state(), connection_state::NotConnected);
        EXPECT_FALSE(registry.api(id));
        // Nothing reconnects by itself, and the saved folder stays.
        QTest::qWait(50);
        EXPECT_EQ(recorder.count(connection_state::Connecting, id), 0);
        EXPECT_EQ(model->findById(id)->mNavigation, boost::filesystem::path("/data/in"));
    }

    // A signal for a Location that has since gone is ignored.
    Recorder recorder(registry);
    registry.disconnectIfKnown(QUuid::createUuid(), "gone");
    EXPECT_TRUE(recorder.changes.empty());
}

TEST_F(ApiSelectionModelTest, SelectingSavesAndRestoresTheExpandedFolders)
{
    RemoteServer remote;
    ASSERT_TRUE(remote.started()) << remote.error();
    const Location::ID id = addRemote("Remote", remote.server(), browser_test::browserUser());
    ApiSelectionModel& registry = makeRegistry();
    QList<FileBrowserModel*> selected;
    QList<QStringList> restored;
    QObject::connect(&registry, &ApiSelectionModel::fileBrowserModelSelected, &registry,
                     [&](FileBrowserModel* model) { selected.append(model); });
    QObject::connect(&registry, &ApiSelectionModel::savingExpandState, &registry,
                     [](QStringList& state) { state = QStringList{"/data/in"}; });
    QObject::connect(&registry, &ApiSelectionModel::restoringExpandState, &registry,
                     [&](const QStringList& state) { restored.append(state); });

    ASSERT_TRUE(registry.selectLocation(id));
    ASSERT_TRUE(connectAndWait(id));
    Recorder recorder(registry);
    ASSERT_TRUE(registry.selectLocation(Location::sLocalId));
    EXPECT_EQ(recorder.rootExpansions, 1); // Local was never left before
    EXPECT_EQ(selected.back(), registry.fileBrowserModel(Location::sLocalId));
    // Both are connected: the registry's state does not change.
    EXPECT_TRUE(recorder.changes.empty());

    ASSERT_TRUE(registry.selectLocation(id));
    EXPECT_EQ(restored, QList<QStringList>{QStringList{"/data/in"}});
    EXPECT_EQ(recorder.rootExpansions, 1);

    recorder.clear();
    const int selections = selected.size();
    EXPECT_FALSE(registry.selectLocation(id));
    EXPECT_EQ(selected.size(), selections);
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_TRUE(recorder.messages.isEmpty());

    // The browser's navigation of the selected Location is stored in its record.
    FileBrowserModel* browser = registry.fileBrowserModel(id);
    ASSERT_TRUE(browser->navigateTo("/data/in"));
    EXPECT_EQ(pathToText(mModel->findById(id)->mNavigation).toStdString(), browser->currentFolder().genericString());
    EXPECT_NE(browser->currentFolder().genericString().find("/data/in"), std::string::npos);
}

TEST_F(ApiSelectionModelTest, ALostConnectionOfTheSelectedLocationIsRetriedOncePerTickAtMostTwelveTimes)
{
    RemoteServer remote;
    ASSERT_TRUE(remote.started()) << remote.error();
    const Location::ID id = addRemote("Remote", remote.server(), browser_test::browserUser());
    ApiSelectionModel& registry = makeRegistry();
    registry.setReconnectInterval(40);
    ASSERT_TRUE(registry.selectLocation(id));
    ASSERT_TRUE(connectAndWait(id));
    const zx::velmorant::SharedApi first = registry.api(id);

    // The server drops the connection: the next tick reconnects.
    Recorder recorder(registry);
    remote.server().dropConnections();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.count(connection_state::Connected, id) == 1; }, 30000));
    EXPECT_EQ(recorder.count(connection_state::Connecting, id), 1);
    ASSERT_FALSE(recorder.warnings.isEmpty());
    EXPECT_EQ(recorder.warnings[0].text, "'Remote' has disconnected: Reconnect requested");
    ASSERT_TRUE(registry.api(id));
    EXPECT_NE(registry.api(id), first);
    QTest::qWait(200);
    EXPECT_EQ(recorder.count(connection_state::Connecting, id), 1);

    // The server is gone: twelve attempts, one per tick, then none.
    recorder.clear();
    remote.server().stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.count(connection_state::Connecting, id) == 12; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return registry.state() == connection_state::NotConnected; }, 30000));
    QTest::qWait(40 * 20);
    EXPECT_EQ(recorder.count(connection_state::Connecting, id), 12);
    EXPECT_EQ(recorder.count(connection_state::Connected, id), 0);
    EXPECT_EQ(registry.state(), connection_state::NotConnected);
    // Each attempt was one tick's: it had ended before the next began.
    int running = 0;
    for (const auto& [state, changed] : recorder.changes) {
        running += state == connection_state::Connecting ? 1 : (state == connection_state::NotConnected ? -1 : 0);
        EXPECT_LE(running, 1);
        running = std::max(running, 0);
    }
}

TEST_F(ApiSelectionModelTest, TheLocalLocationIsNeverReconnectedByTheTimer)
{
    ApiSelectionModel& registry = makeRegistry();
    registry.setReconnectInterval(20);
    ASSERT_TRUE(registry.selectLocation(Location::sLocalId));
    Recorder recorder(registry);
    mLocalServer->dropConnections();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mLocal->connection()->connected(); }, 10000));
    QTest::qWait(20 * 20);
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_EQ(registry.state(), connection_state::Connected);
}

TEST_F(ApiSelectionModelTest, ASandboxChangeDropsTheServersSandboxedLocationsAndReconnectsOnlyTheSelectedOne)
{
    RemoteServer remote;
    RemoteServer other;
    ASSERT_TRUE(remote.started()) << remote.error();
    ASSERT_TRUE(other.started()) << other.error();
    const Location::ID selected = addRemote("Selected", remote.server(), sandboxedUser());
    const Location::ID boxed = addRemote("Boxed", remote.server(), sandboxedUser());
    const Location::ID free = addRemote("Free", remote.server(), browser_test::browserUser());
    const Location::ID elsewhere = addRemote("Elsewhere", other.server(), sandboxedUser());
    ApiSelectionModel& registry = makeRegistry();
    for (const Location::ID& id : {boxed, free, elsewhere, selected})
        ASSERT_TRUE(connectAndWait(id));
    ASSERT_TRUE(registry.selectLocation(selected));
    ASSERT_TRUE(registry.models(selected)->sandboxed());
    ASSERT_FALSE(registry.models(free)->sandboxed());
    const std::string serverUid = registry.models(selected)->serverUid();
    ASSERT_FALSE(serverUid.empty());
    ASSERT_NE(registry.models(elsewhere)->serverUid(), serverUid);
    for (const Location::ID& id : {boxed, free, elsewhere})
        mModel->findById(id)->mNavigation = "/data/in";

    Recorder recorder(registry);
    emit mModel->locationSandboxMappingUpdated(selected, serverUid);

    QStringList warned;
    for (const StatusMessage& warning : std::as_const(recorder.warnings))
        warned.append(warning.text);
    warned.sort();
    EXPECT_EQ(warned, (QStringList{"'Boxed' has disconnected: Location sandbox mapping has changed",
                                   "'Selected' has disconnected: Location sandbox mapping has changed"}));
    EXPECT_EQ(registry.models(boxed)->state(), connection_state::NotConnected);
    EXPECT_TRUE(mModel->findById(boxed)->mNavigation.empty());
    EXPECT_EQ(registry.models(free)->state(), connection_state::Connected);
    EXPECT_EQ(registry.models(elsewhere)->state(), connection_state::Connected);
    EXPECT_EQ(mModel->findById(free)->mNavigation, boost::filesystem::path("/data/in"));
    EXPECT_EQ(recorder.count(connection_state::Connecting, selected), 1);
    EXPECT_EQ(recorder.count(connection_state::Connecting, boxed), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return registry.state() == connection_state::Connected; }, 30000));

    // The changed Location itself is dropped even when its user is not sandboxed.
    recorder.clear();
    emit mModel->locationSandboxMappingUpdated(free, "another server");
    EXPECT_EQ(registry.models(free)->state(), connection_state::NotConnected);
    EXPECT_TRUE(mModel->findById(free)->mNavigation.empty());
    EXPECT_EQ(registry.models(selected)->state(), connection_state::Connected);
    EXPECT_EQ(recorder.count(connection_state::Connecting, free), 0);
}

// The connection of an attempt that was given up arrives queued after the attempt: deleting the
// Location processes events, and that connection must neither be adopted nor paired.
TEST_F(ApiSelectionModelTest, AConnectionFromAnAttemptGivenUpIsNotAdoptedForADeletedLocation)
{
    RemoteServer remote;
    ASSERT_TRUE(remote.started()) << remote.error();
    const Location::ID id = addRemote("Remote", remote.server(), browser_test::browserUser());
    ApiSelectionModel& registry = makeRegistry();
    ASSERT_TRUE(registry.selectLocation(id));
    Recorder recorder(registry);
    LogCapture log;

    registry.connectLocation(id);
    // The attempt ends and queues its connection, which is not delivered yet.
    ASSERT_TRUE(registry.models(id)->connectionThread()->wait(30000));
    ASSERT_TRUE(mModel->removeRows(mModel->indexById(id, 0).row(), 1));

    EXPECT_EQ(recorder.count(connection_state::Connected, id), 0);
    EXPECT_FALSE(registry.hasPairRequest(id, 0));
    EXPECT_FALSE(registry.models(id));
    EXPECT_EQ(registry.selectedId(), Location::sLocalId);
    EXPECT_EQ(registry.state(), connection_state::Connected);
    EXPECT_TRUE(log.hasLineStartingWith("Discarding a connection to location"));
    // The unpairing the deletion started still runs and logs: it ends before the capture does.
    AsyncAPIRequest::stopAllAndWait();
}

// A failure report of an attempt that was given up must not end the attempt that replaced it.
TEST_F(ApiSelectionModelTest, AFailureFromAnAttemptGivenUpDoesNotEndTheNextAttempt)
{
    RemoteServer remote;
    ASSERT_TRUE(remote.started()) << remote.error();
    const Location::ID id = addRemoteWithWrongPassword(remote.server());
    ApiSelectionModel& registry = makeRegistry();
    Recorder recorder(registry);

    registry.connectLocation(id);
    ASSERT_TRUE(registry.models(id)->connectionThread()->wait(30000));
    registry.disconnectLocation(id, "given up", false);
    mModel->findById(id)->mLogin = browser_test::credentialsOf(browser_test::browserUser());
    registry.connectLocation(id);

    ASSERT_TRUE(QTest::qWaitFor([&] { return registry.models(id)->state() != connection_state::Connecting; }, 30000));
    EXPECT_EQ(registry.models(id)->state(), connection_state::Connected);
    for (const StatusMessage& warning : std::as_const(recorder.warnings))
        EXPECT_FALSE(warning.text.contains("login credentials")) << warning.text.toStdString();
}

// Pairing lets the remote server reach this machine: it is asked for only where the connection
// checked the server's identity or cannot leave this machine (a loopback address, pinned or not;
// the unchecked remote case is in PairingTrust).
TEST_F(ApiSelectionModelTest, OnlyAServerWhoseIdentityIsCheckedIsPaired)
{
    RemoteServer plain;
    RemoteServer tls("127.0.0.2");
    ASSERT_TRUE(plain.started()) << plain.error();
    ASSERT_TRUE(tls.started()) << tls.error();
    const Location::ID loopback = addRemote("Loopback", plain.server(), browser_test::browserUser());
    const Location::ID pinned = addRemote("Pinned", tls.server(), browser_test::browserUser());
    const Location::ID unchecked = addRemote("Unchecked", tls.server(), browser_test::browserUser());
    Location* uncheckedLocation = mModel->findById(unchecked);
    uncheckedLocation->mVerifyHostIdentity = false;
    uncheckedLocation->mHostIdentity.clear();
    ApiSelectionModel& registry = makeRegistry();
    LogCapture log;

    // Looked at right after the connection was adopted, before a pairing request can end.
    std::map<Location::ID, bool> pairing;
    QObject::connect(
        &registry, &ApiSelectionModel::apiConnectionChanged, &registry,
        [&](Connection state, Location::ID id) {
            if (state == connection_state::Connected)
                pairing[id] = registry.hasPairRequest(id, 0);
        },
        Qt::QueuedConnection);
    for (const Location::ID& id : {loopback, pinned, unchecked})
        ASSERT_TRUE(connectAndWait(id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pairing.size() == 3; }, 10000));

    EXPECT_TRUE(pairing[loopback]);
    EXPECT_TRUE(pairing[pinned]);
    EXPECT_TRUE(pairing[unchecked]) << "127.0.0.2 is this machine, whether its identity is pinned or not";
    EXPECT_FALSE(log.hasLineStartingWith("Not pairing with Pinned"));
    EXPECT_FALSE(log.hasLineStartingWith("Not pairing with Unchecked"));
}

TEST_F(ApiSelectionModelTest, DeletingALocationUnpairsItUnlessAnotherPointsAtTheSameServer)
{
    RemoteServer remote;
    ASSERT_TRUE(remote.started()) << remote.error();
    const Location::ID first = addRemote("First", remote.server(), browser_test::browserUser());
    const Location::ID second = addRemote("Second", remote.server(), browser_test::browserUser());
    ApiSelectionModel& registry = makeRegistry();
    LogCapture log;

    ASSERT_TRUE(mModel->removeRows(mModel->indexById(first, 0).row(), 1));
    EXPECT_TRUE(log.hasLineStartingWith("Not unpairing from First: another location still points at the same server."));
    EXPECT_FALSE(registry.models(first));

    // The last Location of that server: the embedded server withdraws its registration there.
    ASSERT_TRUE(mModel->removeRows(mModel->indexById(second, 0).row(), 1));
    EXPECT_FALSE(log.hasLineStartingWith("Not unpairing from Second"));
    EXPECT_FALSE(registry.models(second));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return log.hasLineStartingWith("Unpaired from Second")
                   || log.hasLineStartingWith("No registration with " + remote.server().address());
        },
        30000));
}

// A server that stops in the middle of a reply: the window keeps answering while the browser
// waits, and a connection lost that way (cut, or ended by the client's own receive time-out)
// comes back by itself once the server answers again. The user's own Disconnect stays final.
class StalledServer : public ApiSelectionModelTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StalledServer, NeverStopsTheWindowAndTheLocationComesBack)
{
    const bool cut = GetParam();
    RemoteServer remote;
    ASSERT_TRUE(remote.started()) << remote.error();
    browser_test::StallingProxy proxy(remote.server().port());
    ASSERT_TRUE(proxy.listening());
    const Location::ID id = addRemoteAt("Remote", remote.server(), proxy.port(), browser_test::browserUser());
    ApiSelectionModel& registry = makeRegistry();
    registry.setReconnectInterval(50);
    ASSERT_TRUE(registry.selectLocation(id));
    ASSERT_TRUE(connectAndWait(id));
    // The pairing request's own connection goes through the proxy too; let it end first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !registry.hasPairRequest(id, 0); }, 30000));
    FileBrowserModel* browser = registry.fileBrowserModel(id);
    const int connections = proxy.accepted();

    // A timer of the test's thread keeps firing while the listing waits for the stalled reply.
    int ticksWhileStalled = 0;
    bool busyWhileStalled = false;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!proxy.stalled())
            return;
        busyWhileStalled = browser->isBusy();
        if (++ticksWhileStalled == 10 && cut)
            proxy.dropStalled();
    });
    ticker.start();
    proxy.stallNextReply();
    std::vector<zx::velmorant::FileEntry> entries;
    EXPECT_FALSE(browser->listDirectory(zx::velmorant::RemotePath("/data/"), entries));
    ticker.stop();
    EXPECT_GE(ticksWhileStalled, 10);
    EXPECT_TRUE(busyWhileStalled);

    // The server answers again: the ticks reconnect the Location through the proxy.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return registry.state() == connection_state::Connected && proxy.accepted() > connections; }, 30000));
    EXPECT_TRUE(registry.api(id)->connected());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !registry.hasPairRequest(id, 0); }, 30000));

    // The user's own Disconnect is final: later ticks leave the Location alone.
    const int reconnected = proxy.accepted();
    registry.disconnectIfKnown(id, QStringLiteral("Requested by user."));
    for (int tick = 0; tick < 3; ++tick)
        registry.onReconnectTimer();
    EXPECT_EQ(registry.state(), connection_state::NotConnected);
    EXPECT_FALSE(registry.models(id)->connectionThread());
    EXPECT_EQ(proxy.accepted(), reconnected);
}

INSTANTIATE_TEST_SUITE_P(LostBy, StalledServer, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Cut") : std::string("ReceiveTimeOut");
                         });

} // namespace
