#include "core/serverconfig/serverconfigrequest.h"

#include "arch/JsonReader.h"
#include "arch/Process.h"
#include "arch/Socket.h"
#include "core/common/embeddedserverlaunch.h"
#include "core/common/localserver.h"
#include "core/values/privatestring.h"
#include "core/watchfolders/syncexpiry.h"
#include "support/logcapture.h"
#include "support/standinserver.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdlib>
#include <sstream>

using test_support::StandInOptions;
using test_support::StandInServer;
using test_support::StandInUser;
using zx::velmorant::SandboxMapping;

namespace {

// Upper bound for one wait. qWaitFor returns as soon as its condition holds, so only a failing
// wait spends the full time.
constexpr int kWaitMs = 30000;

LoginCredentials credentialsOf(const StandInUser& user)
{
    return LoginCredentials(false, user.name, "", PrivateString::encryptString(user.password));
}

// Every signal of a request, in arrival order.
struct Recorder {
    struct Event {
        std::string name;
        // An int rather than a bool, because watchFolderAdded can report 2 for a transport failure
        // besides 0 and 1.
        int success = 0;
        QString message;
        // Null when the signal carries no data. For serverData the first node is the server info
        // and the second the sandbox mappings.
        std::shared_ptr<qv::JsonNode> node;
        std::shared_ptr<qv::JsonNode> secondNode;
    };

    // A test creates the recorder before it enqueues a command or commits, or early signals would
    // be missed. The lambdas hold this, so the recorder must stay where it is; with context as the
    // receiver, the connections are cut when the recorder goes.
    explicit Recorder(ServerConfigRequest* request)
    {
        auto add = [this](std::string name, int success = 1, QString message = {},
                          std::shared_ptr<qv::JsonNode> node = nullptr, std::shared_ptr<qv::JsonNode> second = nullptr) {
            // Sticky: one signal from a foreign thread leaves this false for good. Direct
            // connections make the check meaningful, since the slot runs on the thread that emits.
            onOwnerThread = onOwnerThread && QThread::currentThread() == context.thread();
            events.push_back({std::move(name), success, std::move(message), std::move(node), std::move(second)});
        };
        using R = ServerConfigRequest;
        // Taken where they are emitted: on the thread that made the request, this one.
        const auto direct = Qt::DirectConnection;
        QObject::connect(request, &R::serverDataObtained, &context,
                         [add](bool ok, QString m, auto info, auto mappings) { add("serverData", ok, m, info, mappings); },
                         direct);
        QObject::connect(request, &R::serverStateCommitted, &context,
                         [add](bool ok, QString m) { add("committed", ok, m); }, direct);
        QObject::connect(request, &R::sandboxMappingUpdated, &context, [add] { add("sandboxUpdated"); }, direct);
        QObject::connect(request, &R::wranglersObtained, &context,
                         [add](bool ok, QString m, auto node) { add("wranglers", ok, m, node); }, direct);
        QObject::connect(request, &R::transportRoutesObtained, &context,
                         [add](bool ok, QString m, auto node) { add("routes", ok, m, node); }, direct);
        QObject::connect(request, &R::wranglerAdded, &context, [add] { add("wranglerAdded"); }, direct);
        QObject::connect(request, &R::wranglersDeleted, &context, [add] { add("wranglersDeleted"); }, direct);
        QObject::connect(request, &R::wranglersChangeFailed, &context,
                         [add](QString m) { add("wranglersChangeFailed", 0, m); }, direct);
        QObject::connect(request, &R::watchFolderAdded, &context,
                         [add](uint8_t ok, QString m, WatchFolderEntryPtr) { add("watchFolderAdded", ok, m); }, direct);
        QObject::connect(request, &R::watchFolderDeleted, &context,
                         [add](bool ok, QString m, WatchFolderEntryPtr) { add("watchFolderDeleted", ok, m); }, direct);
        QObject::connect(request, &R::watchFolderReset, &context,
                         [add](bool ok, QString m) { add("watchFolderReset", ok, m); }, direct);
    }

    // count is the total since the recorder was made, not the number of further events. The wait
    // keeps Qt's event loop turning, so results handed over to this thread can arrive, and it also
    // succeeds when more than count are there.
    bool waitFor(size_t count) { return QTest::qWaitFor([&] { return events.size() >= count; }, kWaitMs); }

    std::vector<std::string> names() const
    {
        std::vector<std::string> list;
        for (const Event& event : events)
            list.push_back(event.name);
        return list;
    }

    QObject context;
    std::vector<Event> events;
    bool onOwnerThread = true;
};

struct LoggedCommand {
    std::string name;
    std::string line;
    std::shared_ptr<qv::JsonNode> parameters;
};

// The stand-in's record of the commands it received (exact integers kept).
std::vector<LoggedCommand> loggedCommands(const StandInServer& server)
{
    std::vector<LoggedCommand> list;
    std::istringstream lines(server.commandLog());
    std::string line;
    while (std::getline(lines, line)) {
        JsonReader reader;
        reader.parse(line);
        // parameters starts as an empty node, so a command logged without parameters still gives a
        // pointer that can be used without a check.
        LoggedCommand command{{}, line, std::make_shared<qv::JsonNode>()};
        reader.root()->get("request", command.name);
        // Copied into the command's own node, because the reader that parsed the line goes away at
        // the end of this turn.
        if (const qv::JsonNode* parameters = reader.root()->childByKey("parameters"))
            *command.parameters = *parameters;
        list.push_back(std::move(command));
    }
    return list;
}

// The configuration commands only, without the login.
std::vector<std::string> configCommandNames(const StandInServer& server)
{
    std::vector<std::string> names;
    for (const LoggedCommand& command : loggedCommands(server)) {
        // The filter goes by name, not by position: these three are left out even when they are
        // sent after the login.
        if (command.name != "authAsync" && command.name != "getRequestResult" && command.name != "superuser")
            names.push_back(command.name);
    }
    return names;
}

class ConfigServer {
public:
    explicit ConfigServer(std::vector<std::string> arguments = {})
    {
        StandInOptions options;
        options.commandLog = true;
        options.logLevel = 4;
        options.extraArguments = {"--root", "data=" + mRoot.path().toStdString()};
        options.extraArguments.insert(options.extraArguments.end(), arguments.begin(), arguments.end());
        mServer = std::make_unique<StandInServer>(options);
        mStarted = mServer->start(&mError);
    }

    bool started() const { return mStarted; }
    const std::string& error() const { return mError; }
    StandInServer& server() { return *mServer; }
    std::string rootPath() const { return mRoot.path().toStdString(); }

    // A started request for user; it deletes itself after stop().
    QPointer<ServerConfigRequest> startRequest(const LoginCredentials& credentials)
    {
        // Made without a parent and owned by nobody here: the QPointer returned only watches it
        // and turns null once the request has deleted itself.
        auto* request = new ServerConfigRequest(mServer->address(), mServer->port(), credentials, "");
        request->start();
        return request;
    }

private:
    // Declared before the server, so it is destroyed after it and the data root still exists while
    // the server object is torn down.
    QTemporaryDir mRoot;
    std::unique_ptr<StandInServer> mServer;
    bool mStarted = false;
    std::string mError;
};

// Ends a request and waits until it is gone; a null pointer counts as already gone. Waiting
// matters because the request may still be busy with a command after stop(), and the test's server
// would otherwise disappear under it.
void stopAndWait(QPointer<ServerConfigRequest> request)
{
    if (!request)
        return;
    request->stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return request.isNull(); }, kWaitMs)) << "a stopped request deletes itself";
}

// Users are given by the ids that serve as keys in the wranglers node, not by their names.
ServerConfigRequest::Command wranglerDeletion(std::vector<std::string> users, std::vector<std::string> groups)
{
    ServerConfigRequest::Command command(ServerConfigRequest::DeleteWranglers);
    command.usersToDelete = std::move(users);
    command.groupsToDelete = std::move(groups);
    return command;
}

// direction 0 registers without pull, 1 with pull, and 2 with both pull and sync. duration is in
// seconds from createTime, and 0 means no expiry.
WatchFolderEntryPtr watchEntry(int direction, uint32_t duration, const QString& localFolder)
{
    auto entry = std::make_shared<WatchFolderEntry>();
    entry->direction = direction;
    entry->duration = duration;
    // Fixed, so expiry times can be worked out exactly, and with 123 odd milliseconds, so cutting
    // the time to whole seconds would show.
    entry->createTime = QDateTime::fromMSecsSinceEpoch(1765000000123, Qt::UTC);
    entry->localFolder = localFolder;
    entry->localUserId = QStringLiteral("local-user-id");
    entry->localUserName = QStringLiteral("local-user");
    entry->watchUid = QStringLiteral("watch-uid");
    entry->watchUserId = QStringLiteral("watch-user-id");
    entry->watchUserName = QStringLiteral("watch-user");
    entry->watchFolder = QStringLiteral("/remote/in");
    entry->description = QStringLiteral("nightly");
    return entry;
}

TEST(ServerConfigRequest, EmptyChangeSetCommitsAtOnceAndSendsNothing)
{
    ConfigServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    QPointer<ServerConfigRequest> request = fixture.startRequest(credentialsOf(test_support::adminUser()));
    Recorder recorder(request);
    std::vector<std::pair<bool, QString>> direct;
    QObject::connect(request, &ServerConfigRequest::serverStateCommitted, &recorder.context,
                     [&](bool ok, QString message) { direct.emplace_back(ok, message); }, Qt::DirectConnection);
    request->commitServerState();
    // No event loop runs between the call and this check, so a result that came through the queue
    // would not be here yet.
    ASSERT_EQ(direct.size(), 1u) << "reported on the calling thread before commitServerState returns";
    EXPECT_TRUE(direct[0].first);
    EXPECT_TRUE(direct[0].second.isEmpty());

    // A real command follows so the log has something to show: it must hold getServerInfo alone,
    // with nothing from the empty commit.
    request->enqueue(ServerConfigRequest::Command(ServerConfigRequest::GetServerInfo));
    ASSERT_TRUE(recorder.waitFor(2));
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"committed", "serverData"}));
    EXPECT_TRUE(recorder.events[1].node);
    EXPECT_FALSE(recorder.events[1].secondNode);
    EXPECT_EQ(configCommandNames(fixture.server()), (std::vector<std::string>{"getServerInfo"}));
    stopAndWait(request);
}

TEST(ServerConfigRequest, FullCommitSendsEveryGroupInOrder)
{
    ConfigServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    QPointer<ServerConfigRequest> request = fixture.startRequest(credentialsOf(test_support::adminUser()));
    Recorder recorder(request);
    ServerConfigRequest::ServerStateChanges& pending = request->pendingChanges();
    pending.externalAddressChanged = true;
    pending.externalAddress = "203.0.113.7";
    pending.routesChanged = true;
    pending.routes = {{"10.0.0.0/8", "tcp"}, {"0.0.0.0/0", "udp"}};
    pending.bandwidthChanged = true;
    pending.incomingLimitActive = true;
    pending.incomingRateLimit = 50000.0f;
    pending.incomingMaxConnections = -1;
    pending.schedulerChanged = true;
    // Above the signed 32-bit maximum of 2147483647, so a detour through a 32-bit int on the way
    // to the server would change the number.
    pending.maxConcurrentTransfers = 4000000000u;
    pending.maxWeblinksPerDestination = 3;
    SandboxMapping mapping;
    mapping.userName = "admin";
    mapping.roots.emplace("in", SandboxMapping::Path(fixture.rootPath()));
    pending.sandboxChanges["user"].remove = true; // has no mapping: the refusal counts as done
    // Entered after the removal for "user", yet its setSandboxMapping is expected first in the
    // log, so the order of entry does not decide the order of sending.
    pending.sandboxChanges["admin"].mapping = mapping;
    request->commitServerState();
    ASSERT_TRUE(recorder.waitFor(2));
    // sandboxUpdated comes after committed, and only for a commit that had sandbox changes and
    // succeeded, as the cases of the next test show.
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"committed", "sandboxUpdated"}));
    EXPECT_EQ(recorder.events[0].success, 1) << recorder.events[0].message.toStdString();
    EXPECT_TRUE(recorder.onOwnerThread);

    const std::vector<LoggedCommand> commands = loggedCommands(fixture.server());
    EXPECT_EQ(configCommandNames(fixture.server()),
              (std::vector<std::string>{"setExternalAddress", "setTransportRoutes", "updateBandwidthLimits",
                                        "updateSchedulerParams", "setSandboxMapping", "deleteSandboxMapping"}));
    for (const LoggedCommand& command : commands) {
        if (command.name == "updateBandwidthLimits") {
            uint64_t connections = 0;
            // Read as 64 bits, so -1 and its unsigned form 2^32 - 1 = 4294967295 stay apart.
            EXPECT_TRUE(command.parameters->get("incomingMaxConnections", connections));
            EXPECT_EQ(connections, 4294967295u) << "-1 goes out unsigned";
            // The group goes out whole with seven parameters, though only three of its values were
            // set here.
            EXPECT_EQ(command.parameters->size(), 7u);
        }
        if (command.name == "updateSchedulerParams") {
            int64_t transfers = 0;
            EXPECT_TRUE(command.parameters->get("maxConcurrentTransfers", transfers));
            EXPECT_EQ(transfers, 4000000000);
        }
    }
    stopAndWait(request);
}

TEST(ServerConfigRequest, CommitStopsAtTheFirstRefusal)
{
    // Each case gives the server arguments that make a step fail, if there are such, then the
    // commands that still get through and the signals and message expected.
    const struct {
        std::vector<std::string> arguments;
        bool withSandbox;
        std::vector<std::string> sent;
        std::vector<std::string> emitted;
        QString message; // the refusal, then what was saved and what not
    } cases[] = {
        // A refused step ends the commit; the steps before it stay applied.
        {{"--test-fail", "updateBandwidthLimits=Limits refused."},
         true,
         {"setExternalAddress", "updateBandwidthLimits"},
         {"committed"},
         "Limits refused.\nSaved on the server: the external address.\nNot saved: the bandwidth limits, the removal "
         "of the sandbox mapping of \"nobody\"."},
        // Only "OperationFailed" means the user had no mapping; any other deletion error fails.
        {{"--test-fail", "deleteSandboxMapping=Store is read-only.", "--test-fail-type",
          "deleteSandboxMapping=InsufficientPermissions"},
         true,
         {"setExternalAddress", "updateBandwidthLimits", "deleteSandboxMapping"},
         {"committed"},
         "Store is read-only.\nSaved on the server: the external address, the bandwidth limits.\nNot saved: the "
         "removal of the sandbox mapping of \"nobody\"."},
        {{"--test-fail", "setExternalAddress=Address refused."},
         false,
         {"setExternalAddress"},
         {"committed"},
         "Address refused.\nNothing was saved on the server.\nNot saved: the external address, the bandwidth limits."},
        // Without sandbox changes there is no sandboxMappingUpdated.
        {{}, false, {"setExternalAddress", "updateBandwidthLimits"}, {"committed"}, QString()},
    };
    for (const auto& c : cases) {
        ConfigServer fixture(c.arguments);
        ASSERT_TRUE(fixture.started()) << fixture.error();
        QPointer<ServerConfigRequest> request = fixture.startRequest(credentialsOf(test_support::adminUser()));
        Recorder recorder(request);
        auto& pending = request->pendingChanges();
        pending.externalAddressChanged = true;
        pending.externalAddress = "127.0.0.9";
        pending.bandwidthChanged = true;
        if (c.withSandbox)
            pending.sandboxChanges["nobody"].remove = true;
        request->commitServerState();
        ASSERT_TRUE(recorder.waitFor(1));
        // A marker behind the commit: commands are worked on in order, so this one is sent only
        // when the commit is over. Its event and its log entry are taken off again before the
        // comparisons.
        request->enqueue(ServerConfigRequest::Command(ServerConfigRequest::ResetSyncFolders));
        ASSERT_TRUE(recorder.waitFor(c.emitted.size() + 1));
        recorder.events.pop_back();
        EXPECT_EQ(recorder.names(), c.emitted);
        EXPECT_EQ(recorder.events[0].success, c.arguments.empty() ? 1 : 0);
        EXPECT_EQ(recorder.events[0].message, c.message);
        std::vector<std::string> sent = configCommandNames(fixture.server());
        sent.pop_back(); // resetSyncFolder
        EXPECT_EQ(sent, c.sent);
        stopAndWait(request);
    }
}

// A mapping for a user the server does not have: the limits saved before it are named as saved.
TEST(ServerConfigRequest, AMappingForAnUnknownUserNamesWhatWasSaved)
{
    ConfigServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    QPointer<ServerConfigRequest> request = fixture.startRequest(credentialsOf(test_support::adminUser()));
    Recorder recorder(request);
    auto& pending = request->pendingChanges();
    // Marked without values, so the defaults go out. The group is here to be saved before the
    // mapping is refused.
    pending.bandwidthChanged = true;
    SandboxMapping::Path root;
    root.path = QDir::tempPath().toStdString();
    // operator[] creates the entry for "guest" with remove left at its default, so it counts as a
    // mapping to set.
    pending.sandboxChanges["guest"].mapping.roots["files"] = root;
    request->commitServerState();
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.events[0].success, 0);
    EXPECT_EQ(recorder.events[0].message,
              "No such user: \"guest\".\nSaved on the server: the bandwidth limits.\nNot saved: the sandbox mapping of "
              "\"guest\".");
    stopAndWait(request);
}

TEST(ServerConfigRequest, LoginStageFailuresKeepTheirTexts)
{
    ConfigServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    // authSent tells how far a login gets: a token user or an empty password fails before a
    // command is sent, while a plain user and a wrong password are found out only after authAsync.
    const struct {
        LoginCredentials credentials;
        const char* message;
        bool authSent;
    } cases[] = {
        {LoginCredentials(true, "a-token", "", PrivateString::encryptString("pw")),
         "Token users are not permitted to configure servers.", false},
        {credentialsOf(test_support::plainUser()),
         "Server administration requires elevated (super user) privileges. Contact your administrator for "
         "assistance.",
         true},
        {LoginCredentials(false, "admin", "", PrivateString::encryptString("wrong")), "Failed to authenticate: ", true},
        {LoginCredentials(false, "admin", "", QByteArray()), "Missing credentials.", false},
    };
    for (const auto& c : cases) {
        // The server and its log serve all four cases, so the entries before this index belong to
        // earlier ones.
        const size_t logged = loggedCommands(fixture.server()).size();
        QPointer<ServerConfigRequest> request = fixture.startRequest(c.credentials);
        Recorder recorder(request);
        // Each command makes its own attempt; neither runs on a connection that failed its login.
        request->enqueue(ServerConfigRequest::Command(ServerConfigRequest::GetServerData));
        request->enqueue(ServerConfigRequest::Command(ServerConfigRequest::GetTransportRoutes));
        ASSERT_TRUE(recorder.waitFor(2));
        EXPECT_EQ(recorder.names(), (std::vector<std::string>{"serverData", "routes"}));
        for (const auto& event : recorder.events) {
            EXPECT_EQ(event.success, 0);
            EXPECT_TRUE(event.message.startsWith(QString::fromUtf8(c.message))) << event.message.toStdString();
            EXPECT_FALSE(event.node);
        }
        const std::vector<LoggedCommand> commands = loggedCommands(fixture.server());
        int authSent = 0;
        for (size_t i = logged; i < commands.size(); ++i) {
            EXPECT_NE(commands[i].name, "getServerInfo");
            // Adds 1 for each login sent. Two commands with a login of their own give 2, where a
            // connection kept after its failed login would give 1.
            authSent += commands[i].name == "authAsync";
        }
        EXPECT_EQ(authSent, c.authSent ? 2 : 0) << c.message;
        stopAndWait(request);
    }
}

TEST(ServerConfigRequest, VersionGatesOfRoutesAndWranglers)
{
    // The versions sit on both sides of each border: wranglers need 32 or more, routes need 49 or
    // more.
    const struct {
        const char* version;
        bool routesSent;
        bool wranglersSupported;
    } cases[] = {{"31", false, false}, {"32", false, true}, {"48", false, true}, {"49", true, true}};
    for (const auto& c : cases) {
        ConfigServer fixture({"--api-version", c.version});
        ASSERT_TRUE(fixture.started()) << fixture.error();
        QPointer<ServerConfigRequest> request = fixture.startRequest(credentialsOf(test_support::adminUser()));
        Recorder recorder(request);
        request->enqueue(ServerConfigRequest::Command(ServerConfigRequest::GetTransportRoutes));
        request->enqueue(ServerConfigRequest::Command(ServerConfigRequest::GetWranglers));
        ASSERT_TRUE(recorder.waitFor(2));
        const auto& routes = recorder.events[0];
        // A server that is too old is no failure for routes: success is 1, and the null node says
        // that there is no data. Wranglers below report a failure with a text instead.
        EXPECT_EQ(routes.success, 1) << c.version;
        EXPECT_EQ(bool(routes.node), c.routesSent) << c.version;
        const auto& wranglers = recorder.events[1];
        EXPECT_EQ(wranglers.success, c.wranglersSupported ? 1 : 0) << c.version;
        EXPECT_EQ(bool(wranglers.node), c.wranglersSupported);
        if (!c.wranglersSupported) {
            EXPECT_EQ(wranglers.message, QStringLiteral("Wranglers not supported by this server."));
        }
        const std::vector<std::string> sent = configCommandNames(fixture.server());
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "getTransportRoutes"), c.routesSent ? 1 : 0) << c.version;
        stopAndWait(request);
    }
}

TEST(ServerConfigRequest, WranglerAdditions)
{
    ConfigServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    QPointer<ServerConfigRequest> request = fixture.startRequest(credentialsOf(test_support::adminUser()));
    Recorder recorder(request);
    // Three kinds of name: empty, known to the server, unknown to it. The empty one is reported as
    // added although nothing is sent, so a caller waiting for a signal still gets one.
    for (const char* name : {"", "user", "ghost"}) {
        ServerConfigRequest::Command add(ServerConfigRequest::AddWrangler);
        add.wranglerName = name;
        request->enqueue(std::move(add));
    }
    ASSERT_TRUE(recorder.waitFor(3));
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"wranglerAdded", "wranglerAdded", "wranglersChangeFailed"}));
    EXPECT_TRUE(recorder.events[2].message.startsWith(QStringLiteral("Failed to add \"ghost\": ")))
        << recorder.events[2].message.toStdString();
    const std::vector<std::string> sent = configCommandNames(fixture.server());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "addWranglerAsync"), 2) << "an empty name sends nothing";
    stopAndWait(request);
}

TEST(ServerConfigRequest, OneFailedWranglerDeletionStillReportsTheOthers)
{
    ConfigServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    QPointer<ServerConfigRequest> request = fixture.startRequest(credentialsOf(test_support::adminUser()));
    Recorder recorder(request);
    ServerConfigRequest::Command add(ServerConfigRequest::AddWrangler);
    add.wranglerName = "user";
    request->enqueue(std::move(add));
    ASSERT_TRUE(recorder.waitFor(1));
    request->enqueue(ServerConfigRequest::Command(ServerConfigRequest::GetWranglers));
    ASSERT_TRUE(recorder.waitFor(2));
    ASSERT_TRUE(recorder.events[1].node);
    const qv::JsonNode* users = recorder.events[1].node->childByKey("users");
    // Exactly one user must be there, or begin() below could pick an id other than that of the
    // user just added.
    ASSERT_TRUE(users && users->size() == 1u);
    const std::string userId(users->mapping().begin()->first);

    request->enqueue(wranglerDeletion({userId}, {"no-such-group"}));
    ASSERT_TRUE(recorder.waitFor(4));
    // Two signals for one command: the failure first, then wranglersDeleted for the user that did
    // go.
    EXPECT_EQ(recorder.events[2].name, "wranglersChangeFailed");
    EXPECT_EQ(recorder.events[2].message.count(QLatin1Char('\n')), 0);
    EXPECT_TRUE(recorder.events[2].message.startsWith(QStringLiteral("Failed to delete group \"no-such-group\": ")));
    EXPECT_EQ(recorder.events[3].name, "wranglersDeleted");
    stopAndWait(request);
}

TEST(ServerConfigRequest, StopLetsTheCommandInHandFinish)
{
    // The delay holds the answer back for 800 ms, which leaves time to call stop() while the
    // command is still in hand.
    ConfigServer fixture({"--test-delay", "resetSyncFolder=800"});
    ASSERT_TRUE(fixture.started()) << fixture.error();
    QPointer<ServerConfigRequest> request = fixture.startRequest(credentialsOf(test_support::adminUser()));
    Recorder recorder(request);
    request->enqueue(ServerConfigRequest::Command(ServerConfigRequest::ResetSyncFolders));
    request->enqueue(ServerConfigRequest::Command(ServerConfigRequest::GetServerInfo));
    // stop() must not come before the command has reached the server. Stopped earlier, the request
    // could drop it unsent like the one behind it, and the test would show nothing about a command
    // in hand.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<std::string> sent = configCommandNames(fixture.server());
            return !sent.empty() && sent.back() == "resetSyncFolder";
        },
        kWaitMs));
    stopAndWait(request);
    // Leaves time for a late signal or command to show up before the lists are compared.
    QTest::qWait(100);
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"watchFolderReset"}));
    EXPECT_EQ(configCommandNames(fixture.server()), (std::vector<std::string>{"resetSyncFolder"}));
}

TEST(ServerConfigRequest, UnreachableServerFailsEachCommand)
{
    // Port 0 lets the system pick a free port. Once the probe is closed this test has no listener
    // there, so the connection attempt is expected to fail.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    const uint16_t port = probe.serverPort();
    probe.close();
    auto* request = new ServerConfigRequest("127.0.0.1", port, credentialsOf(test_support::adminUser()), "");
    QPointer<ServerConfigRequest> guard(request);
    Recorder recorder(request);
    // Queued before start(): the commands wait and are then worked on in the order they came, each
    // with its own signal.
    request->enqueue(ServerConfigRequest::Command(ServerConfigRequest::GetServerData));
    request->addWatchFolder(watchEntry(0, 0, QStringLiteral("/tmp")));
    request->enqueue(ServerConfigRequest::Command(ServerConfigRequest::ResetSyncFolders));
    request->start();
    ASSERT_TRUE(recorder.waitFor(3));
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"serverData", "watchFolderAdded", "watchFolderReset"}));
    // 2 separates a lost connection from a refusal by the server, which arrives as 0.
    EXPECT_EQ(recorder.events[1].success, 2) << "a transport failure";
    for (const auto& event : recorder.events) {
        EXPECT_FALSE(event.message.isEmpty());
        EXPECT_EQ(event.message, recorder.events[0].message) << "the connection error each time";
    }
    stopAndWait(guard);
}

TEST(ServerConfigRequest, RegistrationsCarryPairingFlagsAndExpiry)
{
    ConfigServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    QPointer<ServerConfigRequest> request = fixture.startRequest(credentialsOf(test_support::adminUser()));
    Recorder recorder(request);
    // expiry is in microseconds. For the second case, 1765000000123 ms plus 3600 s x 1000 is
    // 1765003600123 ms, and x 1000 gives 1765003600123000.
    const struct {
        int direction;
        uint32_t duration;
        bool pull;
        bool sync;
        uint64_t expiry;
    } cases[] = {
        {0, 0, false, false, 0},
        {1, 3600, true, false, (1765000000123ull + 3600000) * 1000},
        // Both ways pulls on the local server, as pairing registers it.
        {2, 5184000, true, true, (1765000000123ull + 5184000000ull) * 1000},
    };
    for (const auto& c : cases)
        request->addWatchFolder(watchEntry(c.direction, c.duration, QStringLiteral("/data")));
    ASSERT_TRUE(recorder.waitFor(3));
    std::vector<LoggedCommand> registrations;
    for (const LoggedCommand& command : loggedCommands(fixture.server())) {
        if (command.name == "registerSyncFolder")
            registrations.push_back(command);
    }
    // Fatal, because the loop below indexes three registrations.
    ASSERT_EQ(registrations.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(recorder.events[i].success, 1) << recorder.events[i].message.toStdString();
        // The flags start with the opposite of what is expected, and expiry with 1, which no case
        // uses, so a parameter missing from the command fails the check instead of passing by
        // chance.
        bool pull = !cases[i].pull;
        bool sync = !cases[i].sync;
        uint64_t expiry = 1;
        std::string localUser;
        registrations[i].parameters->get("pull", pull);
        registrations[i].parameters->get("sync", sync);
        registrations[i].parameters->get("expiryTime", expiry);
        registrations[i].parameters->get("localUser", localUser);
        EXPECT_EQ(pull, cases[i].pull) << cases[i].direction;
        EXPECT_EQ(sync, cases[i].sync) << cases[i].direction;
        EXPECT_EQ(expiry, cases[i].expiry) << cases[i].direction;
        EXPECT_EQ(localUser, "local-user");
    }
    stopAndWait(request);
}

TEST(ServerConfigRequest, ExpiryTimesAreSixtyFourBitMicroseconds)
{
    // The same instant as createTime in watchEntry, so the two must be changed together.
    const uint64_t createdMs = 1765000000123;
    // Duration 0 gives 0 and not the creation time. The largest duration, 4294967295 s, becomes
    // 4294967295000 ms; with the creation time added and x 1000, the result 6059967295123000 still
    // fits 64 bits.
    const struct {
        uint32_t duration;
        uint64_t expiry;
    } cases[] = {
        {0, 0},
        {3600, (createdMs + 3600000) * 1000},
        // 60 days: duration x 1000 no longer fits 32 bits.
        {5184000, (createdMs + 5184000000ull) * 1000},
        {0xFFFFFFFFu, (createdMs + 4294967295000ull) * 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(syncFolderExpiryTime(*watchEntry(0, c.duration, {})), c.expiry) << c.duration;
}

// The embedded server as the watch-folders page uses it: a new connection to its API port, the
// Local login as superuser, registrations with the pull and sync flags pairing uses.
class EmbeddedConfig : public ::testing::Test {
protected:
    // Starts the embedded server on a data folder of its own and talks to it through mClientEnd. A
    // fatal failure here skips the test body but not TearDown, which therefore has to cope with an
    // empty mLocal and a process that is not running.
    void SetUp() override
    {
        EmbeddedServerSettings settings;
        settings.fileDriver = "raw";
        settings.fileWriteCacheSize = 1 << 20;
        settings.appDataDir = mDataDir.path().toStdString();
        settings.serverLogPath = mDataDir.filePath("server.log").toStdString();
        ASSERT_TRUE(launchEmbeddedServer(mProcess, std::getenv("VELMORANT_BIN_DIR"), mClientEnd, settings));
        mLocal = std::make_unique<LocalServer>(mClientEnd);
    }

    void TearDown() override
    {
        // Cleared first, because SharedConnectionIsUsedAsItIs points it at mLocal and it must not
        // outlive that object. mLocal goes before the process is killed, so the client side is
        // taken down first.
        LocalServer::sSingleton = nullptr;
        mLocal.reset();
        if (mProcess.isRunning())
            mProcess.kill();
    }

    // The constructor with an address opens a connection of its own to the local server's API
    // port, while the one without arguments, used in SharedConnectionIsUsedAsItIs, takes the
    // connection of LocalServer::sSingleton.
    QPointer<ServerConfigRequest> startOwnConnection()
    {
        auto* request = new ServerConfigRequest("127.0.0.1", mLocal->apiControlPort(), mLocal->localCredentials(), "");
        request->start();
        return request;
    }

    QTemporaryDir mDataDir;
    QTemporaryDir mFolder;
    Process mProcess;
    Socket mClientEnd;
    std::unique_ptr<LocalServer> mLocal;
};

TEST_F(EmbeddedConfig, LocalLoginRegistersOverANewConnection)
{
    QPointer<ServerConfigRequest> request = startOwnConnection();
    Recorder recorder(request);
    const QString folder = mFolder.path();
    request->addWatchFolder(watchEntry(2, 3600, folder));
    request->addWatchFolder(watchEntry(0, 0, folder + QStringLiteral("/missing")));
    ASSERT_TRUE(recorder.waitFor(2));
    EXPECT_EQ(recorder.events[0].success, 1) << recorder.events[0].message.toStdString();
    // 0 and not 2, since the server was reached and refused the missing folder itself.
    EXPECT_EQ(recorder.events[1].success, 0);
    EXPECT_TRUE(recorder.events[1].message.endsWith(QStringLiteral(" Path: ") + folder + QStringLiteral("/missing")))
        << recorder.events[1].message.toStdString();
    stopAndWait(request);
}

TEST_F(EmbeddedConfig, SharedConnectionIsUsedAsItIs)
{
    // Set before the request is made, because the constructor without arguments is given no
    // address and depends on this object.
    LocalServer::sSingleton = mLocal.get();
    auto* request = new ServerConfigRequest();
    QPointer<ServerConfigRequest> guard(request);
    Recorder recorder(request);
    request->start();
    request->enqueue(ServerConfigRequest::Command(ServerConfigRequest::GetServerInfo));
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.events[0].success, 1) << recorder.events[0].message.toStdString();
    ASSERT_TRUE(recorder.events[0].node);
    // The request only borrows the connection, so it must still be open after a command.
    EXPECT_TRUE(mLocal->connection()->connected());
    stopAndWait(guard);
}

TEST(ServerConfigRequest, LastEntryReferenceGoesOnTheOwnersThread)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    const uint16_t port = probe.serverPort();
    probe.close();
    auto* request = new ServerConfigRequest("127.0.0.1", port, credentialsOf(test_support::adminUser()), "");
    QPointer<ServerConfigRequest> guard(request);
    // Atomic, because the deleter may run on another thread than this one, which is just what the
    // test has to find out.
    std::atomic<QThread*> releasedOn{nullptr};
    std::atomic<bool> released{false};
    {
        // The custom deleter runs when the last reference goes and records the thread it runs on.
        // released is set after releasedOn, so a true flag means the thread is already stored.
        WatchFolderEntryPtr entry(new WatchFolderEntry, [&](WatchFolderEntry* e) {
            releasedOn = QThread::currentThread();
            released = true;
            delete e;
        });
        // No receiver holds a copy: the command is the last owner.
        request->addWatchFolder(entry);
    }
    // Started only after the block has dropped the test's own reference, so the last one can only
    // go inside the request.
    request->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return released.load(); }, kWaitMs));
    EXPECT_EQ(releasedOn.load(), QThread::currentThread());
    stopAndWait(guard);
}

TEST(ServerConfigRequest, SecretsOfSandboxRootsAreNeverLogged)
{
    ConfigServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    // Created before the request, so the log lines of its login are captured as well.
    LogCapture capture;
    QPointer<ServerConfigRequest> request = fixture.startRequest(credentialsOf(test_support::adminUser()));
    Recorder recorder(request);
    SandboxMapping mapping;
    SandboxMapping::Path bucket;
    bucket.kind = SandboxMapping::S3;
    bucket.path = "/in";
    bucket.s3.bucketName = "media";
    bucket.s3.accessKeyId = "AKIA-visible";
    bucket.s3.secretKey = "S3-secret-key-9f2";
    bucket.s3.proxyPassword = "proxy-secret-77";
    bucket.s3.sessionToken = "session-secret-31";
    mapping.roots.emplace("bucket", bucket);
    request->pendingChanges().sandboxChanges["admin"].mapping = mapping;
    request->commitServerState();
    // Reads the mappings back, so data of the sandbox roots travels in both directions before the
    // logs are searched.
    request->enqueue(ServerConfigRequest::Command(ServerConfigRequest::GetServerData));
    ASSERT_TRUE(recorder.waitFor(3));
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"committed", "sandboxUpdated", "serverData"}));
    ASSERT_TRUE(recorder.events[2].secondNode) << "the mappings reach the owner";
    stopAndWait(request);

    // Collected only after the request is gone, so lines it writes while stopping count too.
    std::string logs;
    for (const std::string& line : capture.lines())
        logs += line;
    logs += fixture.server().logText() + fixture.server().commandLog();
    for (const char* secret : {"S3-secret-key-9f2", "proxy-secret-77", "session-secret-31",
                               test_support::adminUser().password.c_str()})
        EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
}

} // namespace
