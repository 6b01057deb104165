// The connection test against this machine's embedded server and stand-in instances.
#include "diagnosticsfixture.h"

#include "core/common/localserver.h"
#include "core/diagnostics/connectiontest.h"
#include "core/diagnostics/reachability.h"
#include "core/diagnostics/serverdetails.h"
#include "core/diagnostics/testtransfercleanup.h"
#include "core/diagnostics/testtransferrunner.h"
#include "core/values/tokenmask.h"
#include "core/values/privatestring.h"

#include "arch/JsonReader.h"
#include "support/logcapture.h"
#include "support/stalledlistener.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTimer>

using connection_test::Stage;
using namespace diagnostics_test;

namespace {

// The tests share one LocalMachine and with it this machine's embedded server, so what a test
// registers or creates there has to be gone before the next one. The remote ends are servers that
// belong to the single test.
class ConnectionTestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(LocalMachine::instance().ready()) << LocalMachine::instance().error();
    }

    // Opens a second connection beside the one under test, so a test can look at the server or
    // prepare it from outside the run.
    static zx::velmorant::SharedApi loggedIn(RemoteServer& remote, const test_support::StandInUser& user)
    {
        zx::velmorant::SharedApi api = remote.server().connect();
        api->login(user.name, user.password);
        return api;
    }
};

// A port on loopback that nobody listens on.
uint16_t closedPort()
{
    // Port 0 lets the system pick a free port. The listener closes when the function returns, so a
    // connection to the number handed back is refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Returns the node by value because the reader that holds the tree ends with this function. A text
// that does not parse is a mistake in the test's own data.
qv::JsonNode parse(const std::string& text)
{
    JsonReader reader;
    EXPECT_TRUE(reader.parse(text));
    return *reader.root();
}

TEST_F(ConnectionTestTest, ClosedPortFailsConnectivityAndEndsTheChain)
{
    Location location;
    location.mName = QStringLiteral("Nobody");
    location.mAddress = QStringLiteral("127.0.0.1");
    location.mApiControlPort = closedPort();
    const TestRun run = runTest(location);
    ASSERT_TRUE(run.finished);
    // After a failed connection the later stages report nothing at all, not even that they were
    // skipped.
    ASSERT_EQ(run.results.size(), 1u);
    EXPECT_FALSE(run.at(Stage::Connectivity).passed);
    EXPECT_EQ(run.at(Stage::Connectivity).details, QStringLiteral("Failed to establish network connection."));
    EXPECT_TRUE(run.log.endsWith(QStringLiteral("<h3>Network Connection</h3>Establish connection to 127.0.0.1..."
                                                "Failed to establish network connection.<br>")))
        << run.log.toStdString();
    EXPECT_EQ(run.locationName, QStringLiteral("Nobody"));
    // The system overview comes first, with this machine's Linux form.
    EXPECT_TRUE(run.log.startsWith(QStringLiteral("<h3>System Overview</h3>")));
    EXPECT_TRUE(run.log.contains(QStringLiteral("<p>OS:"))) << run.log.left(600).toStdString();
    EXPECT_TRUE(run.log.contains(QStringLiteral("<br>arch: Linux_x64")));
    // The facts about this machine are gathered before the network stage, so they are in the log
    // even if the remote server cannot be reached.
    EXPECT_TRUE(run.log.contains(QStringLiteral("<h3>Embedded Server</h3>API version: ")));
}

TEST_F(ConnectionTestTest, ServerApiVersionGate)
{
    struct Case {
        const char* version;
        bool passes;
        const char* details;
    };
    // The two versions lie on either side of the limit: 42 is the highest that is refused and 43
    // the lowest that is accepted.
    const Case cases[] = {
        {"42", false,
         "This client is not compatible with the server's API version. Client requires version 43 or higher. Server "
         "reports version 42."},
        {"43", true, "Client app is compatible with this server. Server API version: 43. Client requires 43 or higher."},
    };
    for (const Case& c : cases) {
        RemoteServer remote({"--api-version", c.version});
        ASSERT_TRUE(remote.started()) << remote.error();
        // The download plays no part in the version check, so it is skipped with a reason instead
        // of being run.
        const TestRun full = runTest(remote.location(QStringLiteral("Old"), fullUser()),
                                 [](ConnectionTest& test) { test.setDownloadSkipReason(QStringLiteral("not here")); });
        ASSERT_TRUE(full.has(Stage::ServerInfo)) << c.version;
        EXPECT_EQ(full.at(Stage::ServerInfo).passed, c.passes) << c.version;
        EXPECT_EQ(full.at(Stage::ServerInfo).details, QString::fromLatin1(c.details));
        // The login is tried only once the version has been accepted, so the presence of this
        // stage shows whether the chain went on.
        EXPECT_EQ(full.has(Stage::Credentials), c.passes);
        if (!c.passes) {
            EXPECT_TRUE(full.log.endsWith(QStringLiteral("<br>") + QString::fromLatin1(c.details)));
        }
    }
}

TEST_F(ConnectionTestTest, ServerDetailsReportLines)
{
    struct Case {
        const char* info;
        const char* expected;
    };
    // 125,000,000 bytes are 1,000,000,000 bits, which a 1 Gb/s line fills in 1000 ms. If both port
    // fields are given the list wins and the single port 9 is dropped. Without a receiver the port
    // line stays but is empty. The server name comes from the other side and is escaped, because
    // the report is HTML.
    const Case cases[] = {
        {R"({"receiver": {"socketSendBufferSize": 4096, "socketRecvBufferSize": 125000000}})",
         "recv=125,000,000 bytes (that machine's OS ceiling; ~1000 ms of absorption at 1 Gb/s)"},
        {R"({"receiver": {"socketSendBufferSize": 4096}})", "<br>socket buffer sizes: send=4,096 bytes; recv=not reported"},
        {R"({"receiver": {"receiverPort": 7001}})", "<br>receiver port(s): 7001 <br>"},
        {R"({"receiver": {"receiverPorts": [7001, 7002], "receiverPort": 9}})", "<br>receiver port(s): 7001 7002 <br>"},
        {R"({})", "<br>receiver port(s): <br>"},
        {R"({"serverName": "<b>evil</b>"})", "server name: &lt;b&gt;evil&lt;/b&gt;"},
    };
    // The commas between thousands come from the default locale, so it is fixed here. Otherwise
    // the expected texts would depend on the machine's language.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const Case& c : cases) {
        // A new object for each case, so that a value left from the case before cannot hide one
        // that was not set.
        ServerDetails details;
        parseServerDetails(parse(c.info), details);
        const QString text = serverDetailsReport(details, 43);
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.expected))) << c.info << "\n" << text.toStdString();
    }
    // A value of the wrong kind ends the stage as an error.
    ServerDetails details;
    EXPECT_ANY_THROW(parseServerDetails(parse(R"({"apiVersion": "high"})"), details));
    // 70000 does not fit in 16 bits. It has to be an error, because cutting it off would silently
    // give port 4464.
    EXPECT_ANY_THROW(parseServerDetails(parse(R"({"receiver": {"receiverPorts": [70000]}})"), details));
}

TEST_F(ConnectionTestTest, DiscoveryTexts)
{
    struct Case {
        const char* receiver;
        const char* report;
        const char* details;
    };
    // Registrations may come as a list or as an object with keys. The second entry has the right
    // address but no registered flag, which counts as not established. The third differs only in
    // its port, 8887 instead of 8886, and so belongs to some other server.
    const Case cases[] = {
        {R"({"registrations": [{"address": "10.0.0.5:8886", "registered": true}]})",
         "This machine holds a registration with A&amp;B, so it can be reached from there even behind a NAT.<br>",
         "Reachable from A&B by reverse dial."},
        {R"({"registrations": {"x": {"address": "10.0.0.5:8886"}}})",
         "A registration with A&amp;B is configured but not currently established. It retries in the background.<br>",
         "Registration with A&B is not established yet; transfers from it will only work if it can reach this machine "
         "directly."},
        {R"({"registrations": [{"address": "10.0.0.5:8887", "registered": true}]})",
         "No registration with A&amp;B. Transfers from it will be sent directly to 127.0.0.1, which requires that "
         "address to be routable from there.<br>",
         "No registration with A&B; transfers from it will be dialled directly."},
    };
    for (const Case& c : cases) {
        const qv::JsonNode receiver = parse(c.receiver);
        const Reachability reach = reachabilityOf(&receiver, QStringLiteral("10.0.0.5:8886"), QStringLiteral("A&B"),
                                                  "127.0.0.1");
        // The report is HTML and carries the name as A&amp;B, while the details are plain text and
        // keep A&B.
        EXPECT_EQ(reach.report, QString::fromLatin1(c.report));
        EXPECT_EQ(reach.details, QString::fromLatin1(c.details));
    }
}

// The demo's user gets through the whole test: no row is skipped for want of a right.
TEST_F(ConnectionTestTest, TheDemoUsersRightsRunEveryStage)
{
    RemoteServer remote;
    ASSERT_TRUE(remote.started()) << remote.error();
    const TestRun run = runTest(remote.location(QStringLiteral("Demo plain"), demoUser()));
    ASSERT_TRUE(run.finished);
    // Stages are numbered from 0 up to Max and results are filed under that number, so the loop
    // also finds a stage that never reported.
    for (int stage = 0; stage < static_cast<int>(Stage::Max); ++stage) {
        ASSERT_TRUE(run.results.count(stage)) << stage << "\n" << run.log.toStdString();
        EXPECT_TRUE(run.results.at(stage).passed) << stage << ": " << run.results.at(stage).details.toStdString();
        // A skipped stage counts as passed, so the check above would not notice one.
        EXPECT_FALSE(run.results.at(stage).skipped) << stage << ": " << run.results.at(stage).details.toStdString();
    }
}

TEST_F(ConnectionTestTest, FullRunPassesAndLeavesNothingBehind)
{
    RemoteServer remote;
    ASSERT_TRUE(remote.started()) << remote.error();
    const TestRun run = runTest(remote.location(QStringLiteral("Remote"), fullUser()));
    ASSERT_TRUE(run.finished);
    for (int stage = 0; stage < static_cast<int>(Stage::Max); ++stage) {
        ASSERT_TRUE(run.results.count(stage)) << stage << "\n" << run.log.toStdString();
        EXPECT_TRUE(run.results.at(stage).passed) << stage << ": " << run.results.at(stage).details.toStdString()
                                                  << "\n" << run.log.toStdString();
        EXPECT_FALSE(run.results.at(stage).skipped);
    }
    EXPECT_EQ(run.at(Stage::Credentials).details, QStringLiteral("Successful login with user 'tester'."));
    EXPECT_EQ(run.at(Stage::Ping).details, QStringLiteral("Received response from remote server."));
    EXPECT_EQ(run.at(Stage::Upload).details, QStringLiteral("Upload test: pass"));
    EXPECT_EQ(run.at(Stage::Download).details, QStringLiteral("Download test: pass"));
    // One transfer for the upload and one for the download.
    EXPECT_EQ(run.log.count(QStringLiteral("Transfer finished.")), 2);
    // The mask is printed with all 16 hex digits, and a user who is not a superuser still passes
    // every stage with it.
    EXPECT_TRUE(run.log.contains(QStringLiteral("<br>superuser: no<br>permissions: 0x4fffffffffffffff")));
    EXPECT_TRUE(run.log.contains(QStringLiteral("No registration with Remote.")));

    // The remote side is inspected through a login made after the run.
    const zx::velmorant::SharedApi remoteApi = loggedIn(remote, fullUser());
    // The receivers forget a test's transfer just after its end.
    waitFor([&] { return leftoversOf(*remoteApi).total() + leftoversOf(*LocalServer::sSingleton->connection()).total() == 0; },
              10000);
    // Counted afresh, since the outcome of the wait is not looked at. If it ran out, the numbers
    // printed here tell which kind of object was left and on which server.
    const Leftovers remoteLeft = leftoversOf(*remoteApi);
    EXPECT_EQ(remoteLeft.total(), 0u) << remoteLeft.destinations << " " << remoteLeft.manifests << " "
                                      << remoteLeft.transfers << " " << remoteLeft.incoming;
    const Leftovers localLeft = leftoversOf(*LocalServer::sSingleton->connection());
    EXPECT_EQ(localLeft.total(), 0u) << localLeft.destinations << " " << localLeft.manifests << " "
                                     << localLeft.transfers << " " << localLeft.incoming;
    // The download's login to this machine's server is gone again.
    zx::velmorant::APIResponse tokens;
    ASSERT_TRUE(LocalServer::sSingleton->connection()->getAPITokens(&tokens));
    EXPECT_EQ(tokens.returnValue.size(), 0u);
}

// A server reached elsewhere than at 127.0.0.1 sends to this machine by reverse dial, as a real
// download does: the Download row passes only while this machine is registered there.
TEST_F(ConnectionTestTest, DownloadFromAFarServerTakesTheReverseDial)
{
    RemoteServer remote({}, false, "127.0.0.2");
    ASSERT_TRUE(remote.started()) << remote.error();
    const Location location = remote.location(QStringLiteral("Far"), fullUser());

    // Without a registration the two directions differ: this machine can dial out for the upload,
    // but the far server has no way back for the download.
    const TestRun unpaired = runTest(location);
    ASSERT_TRUE(unpaired.has(Stage::Download)) << unpaired.log.toStdString();
    EXPECT_TRUE(unpaired.at(Stage::Upload).passed) << unpaired.log.toStdString();
    EXPECT_FALSE(unpaired.at(Stage::Download).passed);
    EXPECT_EQ(unpaired.at(Stage::Download).details, QStringLiteral("Download test: fail (see log for details)"));
    EXPECT_TRUE(unpaired.log.contains(QStringLiteral(
        "This machine only has a private address (127.0.0.1), so &quot;Far&quot; must reach it by reverse dial")))
        << unpaired.log.toStdString();

    // Paired as the client pairs a Location: the far server authorises this machine's key, and
    // this machine's server registers there.
    zx::velmorant::API& local = *LocalServer::sSingleton->connection();
    // The local server names its own public key in its server info, and the far server is given
    // exactly that key.
    zx::velmorant::APIResponse info;
    ASSERT_TRUE(local.getServerInfo(&info));
    std::string localKey;
    info.returnValue.get("publicKey", localKey);
    const zx::velmorant::SharedApi remoteApi = loggedIn(remote, fullUser());
    // Done before the registration, so that the far server already knows the key when this machine
    // registers with it.
    ASSERT_TRUE(remoteApi->sendAuthorizeReverseReceiver(localKey));
    const std::string hostPort = "127.0.0.2:" + std::to_string(remote.server().port());
    ASSERT_TRUE(local.recvAddRegistration(hostPort));

    const TestRun paired = runTest(location);
    // Removed right after the run and before the next ASSERT, which could leave the test early.
    // The local server is shared, and a registration left on it would change what later tests see.
    local.recvRemoveRegistration(hostPort);
    ASSERT_TRUE(paired.has(Stage::Download)) << paired.log.toStdString();
    EXPECT_TRUE(paired.at(Stage::Download).passed) << paired.log.toStdString();
    EXPECT_EQ(paired.at(Stage::Download).details, QStringLiteral("Download test: pass"));
}

TEST_F(ConnectionTestTest, PermissionsDecideWhatIsSkipped)
{
    RemoteServer remote;
    ASSERT_TRUE(remote.started()) << remote.error();
    const TestRun noUpload = runTest(remote.location(QStringLiteral("Remote"), noUploadUser()));
    ASSERT_TRUE(noUpload.has(Stage::Upload)) << noUpload.log.toStdString();
    EXPECT_TRUE(noUpload.at(Stage::Upload).skipped);
    // Skipping for want of a right is not a failure, so the stage is marked both skipped and
    // passed.
    EXPECT_TRUE(noUpload.at(Stage::Upload).passed);
    EXPECT_EQ(noUpload.at(Stage::Upload).details, QStringLiteral("Not permitted to run upload test."));
    // A skipped stage leaves no heading in the log, and its reason is found in the result's
    // details.
    EXPECT_FALSE(noUpload.log.contains(QStringLiteral("<h3>Upload</h3>")));
    ASSERT_TRUE(noUpload.has(Stage::Download));
    EXPECT_TRUE(noUpload.at(Stage::Download).passed) << noUpload.log.toStdString();
    // The missing upload right must not affect the other direction.
    EXPECT_FALSE(noUpload.at(Stage::Download).skipped);

    const QString reason = QStringLiteral("Not run: the link server's identity is not verified.");
    // Here the user has all the rights needed, so the skip comes from the reason set on the test
    // alone. That text must appear unchanged in the details.
    const TestRun unverified = runTest(remote.location(QStringLiteral("Remote"), fullUser()),
                                       [&reason](ConnectionTest& test) { test.setDownloadSkipReason(reason); });
    ASSERT_TRUE(unverified.has(Stage::Download));
    EXPECT_TRUE(unverified.at(Stage::Download).skipped);
    EXPECT_EQ(unverified.at(Stage::Download).details, reason);
    EXPECT_FALSE(unverified.log.contains(QStringLiteral("<h3>Download</h3>")));
    EXPECT_TRUE(unverified.at(Stage::Upload).passed);

    const TestRun narrow = runTest(remote.location(QStringLiteral("Remote"), narrowUser()));
    // A single right is set, and it covers none of the three stages below. The login itself still
    // works, or the permissions would not be in the log.
    EXPECT_TRUE(narrow.log.contains(QStringLiteral("<br>permissions: 0x0000000000000200")));
    for (const Stage stage : {Stage::Ping, Stage::Upload, Stage::Download}) {
        ASSERT_TRUE(narrow.has(stage));
        EXPECT_TRUE(narrow.at(stage).skipped);
    }
}

TEST_F(ConnectionTestTest, ReceiverWithoutPortsFailsTheTransferStages)
{
    // Starts the remote server with no receiver port to offer, while the rest of it works as
    // usual.
    RemoteServer remote({"--test-receiver-ports", "none"});
    ASSERT_TRUE(remote.started()) << remote.error();
    const TestRun run = runTest(remote.location(QStringLiteral("Portless"), fullUser()));
    ASSERT_TRUE(run.has(Stage::Upload)) << run.log.toStdString();
    EXPECT_FALSE(run.at(Stage::Upload).passed);
    // The result holds just a short verdict, and the cause has to be looked up in the log, as the
    // next check does.
    EXPECT_EQ(run.at(Stage::Upload).details, QStringLiteral("Upload test: fail (see log for details)"));
    EXPECT_TRUE(run.log.contains(QStringLiteral("The receiving server reports no receiver port")));
    EXPECT_TRUE(run.log.contains(QStringLiteral("<br>receiver port(s): <br>")));
    // The other direction has this machine's ports and still runs.
    EXPECT_TRUE(run.at(Stage::Download).passed);
}

TEST_F(ConnectionTestTest, PingPollEndsAfterItsBoundAndOnCancel)
{
    RemoteServer remote({"--test-delay", "send.schedulePingAsync=4000"}, true);
    ASSERT_TRUE(remote.started()) << remote.error();
    // The server holds the ping back for 4000, far beyond the limits of 300 and 50 set here, so
    // the poll runs out long before an answer could come.
    const TestRun slow = runTest(remote.location(QStringLiteral("Slow"), fullUser()),
                             [](ConnectionTest& test) { test.setPingLimits(300, 50); });
    ASSERT_TRUE(slow.has(Stage::Ping));
    EXPECT_FALSE(slow.at(Stage::Ping).passed);
    EXPECT_EQ(slow.at(Stage::Ping).details, QStringLiteral("Ping timed out."));
    // The later stages still run.
    EXPECT_TRUE(slow.has(Stage::Upload));

    // A cancel while the ping is pending ends its poll, and no later stage starts. The cancel
    // comes from this thread once the server holds this run's ping, as a user's would.
    const auto pings = [&] {
        const std::string log = remote.server().commandLog();
        size_t count = 0;
        // Starts each search one character after the last hit, so each entry is counted once and
        // the loop ends when no more are found.
        for (size_t at = log.find("send.schedulePingAsync"); at != std::string::npos;
             at = log.find("send.schedulePingAsync", at + 1))
            ++count;
        return count;
    };
    // The first run's ping is already in the log. Without this count the second run would be
    // cancelled at once, before its own ping had been sent.
    const size_t pingsBefore = pings();
    QTimer watch;
    const TestRun cancelled = runTest(remote.location(QStringLiteral("Slow"), fullUser()), [&](ConnectionTest& test) {
        // The test object is the context of the connection, so the connection ends with it even
        // though the timer lives on. The timer fires on this thread while runTest waits for the
        // run to end.
        QObject::connect(&watch, &QTimer::timeout, &test, [&] {
            if (pings() > pingsBefore)
                test.requestInterruption();
        });
        // A short interval against the server's delay of 4000, so the cancel falls well within the
        // time the ping is pending.
        watch.start(20);
    });
    // The stage before the ping had finished normally, so the cancel did not come too early.
    EXPECT_TRUE(cancelled.has(Stage::Discovery));
    ASSERT_TRUE(cancelled.has(Stage::Ping));
    EXPECT_FALSE(cancelled.at(Stage::Ping).passed);
    EXPECT_EQ(cancelled.at(Stage::Ping).details, QStringLiteral("Ping cancelled."));
    EXPECT_FALSE(cancelled.has(Stage::Upload));
    EXPECT_FALSE(cancelled.has(Stage::Download));
    EXPECT_TRUE(cancelled.log.endsWith(QStringLiteral("Ping cancelled.<br>")))
        << cancelled.log.right(200).toStdString();
}

TEST_F(ConnectionTestTest, CancelDuringPingPollStopsLaterStages)
{
    // The ping limits are left alone here and the answer is held back for 20000, so the details
    // must name the cancel and not a timeout.
    RemoteServer remote({"--test-delay", "send.schedulePingAsync=20000"});
    ASSERT_TRUE(remote.started()) << remote.error();
    ConnectionTest* running = nullptr;
    // Lives on this thread, which makes it the place where the results are delivered.
    QObject guard;
    const TestRun run = runTest(remote.location(QStringLiteral("Slow"), fullUser()), [&](ConnectionTest& test) {
        running = &test;
        // Discovery comes before the ping, so its result is the signal that the ping is about to
        // start or has started.
        QObject::connect(&test, &ConnectionTest::resultAvailable, &guard, [&](const connection_test::ResultRef& r) {
            // Queued to this thread while the ping polls on the test thread.
            if (r->stage == static_cast<int>(Stage::Discovery))
                running->requestInterruption();
        });
    });
    ASSERT_TRUE(run.has(Stage::Ping));
    EXPECT_EQ(run.at(Stage::Ping).details, QStringLiteral("Ping cancelled."));
    EXPECT_FALSE(run.has(Stage::Upload));
    EXPECT_FALSE(run.has(Stage::Download));
}

TEST_F(ConnectionTestTest, TokenLoginIsMaskedEverywhere)
{
    // A short token is hidden completely, because its last four characters would give most of it
    // away. A longer one shows its last four behind eight stars.
    EXPECT_EQ(maskedToken("short"), QStringLiteral("********"));
    EXPECT_EQ(maskedToken("0123456789abcdefWXYZ"), QStringLiteral("********WXYZ"));

    RemoteServer remote;
    ASSERT_TRUE(remote.started()) << remote.error();
    Location location = remote.location(QStringLiteral("Token"), fullUser());
    // The server does not know this token, so the login fails, and the masking has to hold in the
    // failure texts too.
    const std::string token = "Tq7Rz2LmN8vB4xC6kP0sD3fG5hJ9wQ1e";
    location.mLogin = LoginCredentials(true, token, std::string(), QByteArray());
    const TestRun run = runTest(location);
    ASSERT_TRUE(run.has(Stage::Credentials));
    EXPECT_FALSE(run.at(Stage::Credentials).passed);
    EXPECT_FALSE(run.log.contains(QString::fromStdString(token)));
    // The ending wQ1e is what remains visible, enough to tell tokens apart.
    EXPECT_TRUE(run.log.contains(QStringLiteral("user name: ********wQ1e")));
    EXPECT_TRUE(run.log.contains(QStringLiteral("Authorizing token '********")));
}

// Without a receiver port there is nothing to ping or send to: both fail with the reason and send
// nothing.
TEST_F(ConnectionTestTest, RunnerRefusesAReceiverWithoutPorts)
{
    RemoteServer remote({}, true);
    ASSERT_TRUE(remote.started()) << remote.error();
    const zx::velmorant::SharedApi api = loggedIn(remote, fullUser());
    QString report;
    TestTransferRunner runner(report, [] { return false; });
    // An address is given, so the missing ports are the one reason left for the refusal.
    ReceiverInfo portless;
    portless.addresses = {"127.0.0.1"};
    QString details;
    EXPECT_FALSE(runner.ping(*api, portless, &details));
    EXPECT_EQ(details, QStringLiteral("This machine's server reports no receiver port to ping."));
    // Empty credentials will do, because the run has to stop before anything is sent.
    EXPECT_FALSE(runner.runTransferTest(*api, LoginCredentials(), portless));
    EXPECT_TRUE(report.contains(QStringLiteral("The receiving server reports no receiver port")));
    // The login above went over this server too, so the log is searched for send commands and need
    // not be empty.
    EXPECT_EQ(remote.server().commandLog().find("send."), std::string::npos);
}

// The data ports a server offers, as the connection test reads them.
std::vector<uint16_t> receiverPortsOf(zx::velmorant::API& api)
{
    zx::velmorant::APIResponse info;
    EXPECT_TRUE(api.getServerInfo(&info));
    std::vector<uint16_t> ports;
    readReceiverPorts(info.returnValue.childByKey("receiver"), ports);
    return ports;
}

// The first port's transfer completes, the second one's receiver refuses the login: the run
// fails with the server's status and reason, and both ports' objects are removed from the sender.
TEST_F(ConnectionTestTest, ATransferThatDoesNotCompleteFailsAndEverythingIsRemoved)
{
    RemoteServer sender;
    RemoteServer receiver;
    // Plays the receiver that fails: it runs and has ports, but it refuses the login.
    test_support::StandInServer stranger; // does not know the tested user
    ASSERT_TRUE(sender.started()) << sender.error();
    ASSERT_TRUE(receiver.started()) << receiver.error();
    std::string error;
    ASSERT_TRUE(stranger.start(&error)) << error;
    const zx::velmorant::SharedApi senderApi = loggedIn(sender, fullUser());
    const zx::velmorant::SharedApi receiverApi = loggedIn(receiver, fullUser());
    const zx::velmorant::SharedApi strangerApi = stranger.connect();
    ReceiverInfo target;
    target.addresses = {"127.0.0.1"};
    // One address with two ports that belong to different servers. Each port gets a transfer of
    // its own, so the first can succeed while the second is refused.
    target.ports = {receiverPortsOf(*receiverApi).front(), receiverPortsOf(*strangerApi).front()};

    QString report;
    TestTransferRunner runner(report, [] { return false; });
    const LoginCredentials credentials(false, fullUser().name, "", PrivateString::encryptString(fullUser().password));
    EXPECT_FALSE(runner.runTransferTest(*senderApi, credentials, target));
    EXPECT_TRUE(report.contains(QStringLiteral("Transfer failed. Status: "))) << report.toStdString();
    // The failure has to be reported with a status other than complete, although the first port's
    // transfer did complete.
    EXPECT_FALSE(report.contains(QStringLiteral("Status: complete"))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("Transfer finished."))) << report.toStdString();
    // Asked on the sender, which is where the destinations, manifests and transfers for both ports
    // were created.
    const Leftovers left = leftoversOf(*senderApi);
    EXPECT_EQ(left.destinations, 0u);
    EXPECT_EQ(left.manifests, 0u);
    EXPECT_EQ(left.transfers, 0u);
}

// Each removal is tried on its own: a connection that fails every one still gets all three tried.
TEST_F(ConnectionTestTest, CleanupTriesEveryRemoval)
{
    RemoteServer remote;
    ASSERT_TRUE(remote.started()) << remote.error();
    const zx::velmorant::SharedApi api = loggedIn(remote, fullUser());
    LogCapture log;
    {
        // The removals run when this object is destroyed. The inner scope makes that happen while
        // the log is still being captured and before it is read.
        TestTransferCleanup cleanup(*api);
        cleanup.destinationId = "D1";
        cleanup.manifestId = "M1";
        cleanup.transferId = "X1";
        // Interrupted before the scope ends, so that all three removals meet a connection that
        // fails.
        api->interrupt();
    }
    // The lines are joined, so the checks do not depend on the order of the removals or on how the
    // messages are split into lines.
    const std::string text = [&] {
        std::string all;
        for (const std::string& line : log.lines())
            all += line;
        return all;
    }();
    EXPECT_NE(text.find("removing the transfer failed"), std::string::npos) << text;
    EXPECT_NE(text.find("removing the manifest failed"), std::string::npos) << text;
    EXPECT_NE(text.find("removing the destination failed"), std::string::npos) << text;
}

} // namespace
