#include "core/browser/connection/apiconnectionthread.h"

#include "browsertestsupport.h"

#include "core/values/privatestring.h"

#include "support/logcapture.h"
#include "support/stalledlistener.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QStringList>
#include <QTest>

using browser_test::BrowserServer;
using zx::velmorant::CertificateCheck;

namespace {

// An attempt fills either the connection fields or reason. If both connected is false and reason
// is empty, no usable signal came before the time-out.
struct Outcome {
    bool connected = false;
    std::string serverUid;
    bool sandboxed = false;
    zx::velmorant::SharedApi api;
    QString reason;
};

// Runs one attempt against the server and waits for its one signal.
Outcome attempt(test_support::StandInServer& server, const LoginCredentials& credentials, int minimumVersion = 43)
{
    ApiConnectionThread thread;
    const QUuid id = QUuid::createUuid();
    thread.setLocationId(id);
    thread.setHost(QString::fromStdString(server.address()));
    thread.setPort(server.port());
    thread.setCredentials(credentials);
    thread.setMinimumApiVersion(minimumVersion);
    thread.setTrustedIdentity(QString::fromStdString(server.certificatePem()), CertificateCheck::Verify);
    Outcome outcome;
    // Taken where they are emitted: on the thread that made the attempt, this one.
    QObject::connect(
        &thread, &ApiConnectionThread::connected, &thread,
        [&](QUuid got, std::string uid, bool sandboxed, zx::velmorant::SharedApi api) {
            // A direct connection runs this handler on whichever thread emits, so the check fails
            // if the worker emits the signal itself. Emission on the owner's thread is also what
            // lets outcome be written without a lock.
            EXPECT_EQ(QThread::currentThread(), thread.thread());
            EXPECT_EQ(got, id);
            outcome.connected = true;
            outcome.serverUid = uid;
            outcome.sandboxed = sandboxed;
            outcome.api = api;
        },
        Qt::DirectConnection);
    QObject::connect(
        &thread, &ApiConnectionThread::disconnected, &thread,
        [&](QUuid got, QString reason) {
            EXPECT_EQ(QThread::currentThread(), thread.thread());
            EXPECT_EQ(got, id);
            outcome.reason = reason;
        },
        Qt::DirectConnection);
    thread.start();
    // Signals arrive through this thread's event loop, so the wait has to process events. A
    // disconnect with an empty reason would not end it: the wait would run its full 30 seconds and
    // fail.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.connected || !outcome.reason.isEmpty(); }, 30000));
    // The handlers hold references to locals of this function, so the thread is stopped before any
    // of them goes away.
    thread.stop();
    return outcome;
}

class ApiConnectionThreadTransports : public ::testing::TestWithParam<const char*> {};

TEST_P(ApiConnectionThreadTransports, LogsInAndHandsTheConnectionOver)
{
    BrowserServer fixture({GetParam(), true, 3, {}});
    ASSERT_TRUE(fixture.started()) << fixture.error();

    const Outcome user = attempt(fixture.server(), browser_test::credentialsOf(test_support::plainUser()));
    ASSERT_TRUE(user.connected) << user.reason.toStdString();
    EXPECT_FALSE(user.serverUid.empty());
    EXPECT_TRUE(user.sandboxed);
    ASSERT_TRUE(user.api);
    // The attempt's thread object is already destroyed here, so this shows that the connection
    // handed over lives on without it.
    EXPECT_TRUE(user.api->connected());
    EXPECT_TRUE(user.api->getServerInfo());

    const Outcome admin = attempt(fixture.server(), browser_test::credentialsOf(test_support::adminUser()));
    ASSERT_TRUE(admin.connected) << admin.reason.toStdString();
    EXPECT_FALSE(admin.sandboxed);
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, ApiConnectionThreadTransports, ::testing::Values("127.0.0.1", "127.0.0.2"));

TEST(ApiConnectionThread, WithoutMinimumVersionSkipsServerInfoBeforeLogin)
{
    BrowserServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    const Outcome outcome = attempt(fixture.server(), browser_test::credentialsOf(browser_test::browserUser()), 0);
    ASSERT_TRUE(outcome.connected) << outcome.reason.toStdString();
    // The uid comes from the server info asked for before login. A minimum of 0 skips that
    // request, so the uid stays empty although the login succeeds.
    EXPECT_TRUE(outcome.serverUid.empty());
}

TEST(ApiConnectionThread, OldServerIsRefusedBeforeAnyLogin)
{
    // The server reports version 42 while attempt() asks for at least 43 by default, so the
    // version check fails.
    BrowserServer fixture({"127.0.0.1", false, 4, {"--api-version", "42"}});
    ASSERT_TRUE(fixture.started()) << fixture.error();
    const Outcome outcome = attempt(fixture.server(), browser_test::credentialsOf(browser_test::browserUser()));
    EXPECT_FALSE(outcome.connected);
    std::string gate;
    // The expected text comes from the version check itself, so a change of its wording does not
    // break this test.
    zx::velmorant::checkServerApiVersion(42, &gate);
    EXPECT_EQ(outcome.reason.toStdString(), gate);
    const std::string log = fixture.server().logText();
    EXPECT_NE(log.find("Command getServerInfo"), std::string::npos);
    // The info request reached the server but no login command did, so the credentials were never
    // sent.
    EXPECT_EQ(log.find("authAsync"), std::string::npos);
}

TEST(ApiConnectionThread, LoginFailuresSayWhy)
{
    BrowserServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    const std::string user = browser_test::browserUser().name;
    const QByteArray wrong = PrivateString::encryptString("wrong");
    // The first flag selects a token instead of a user name. The first three cases lack a name, a
    // token and a password in turn; the last two are complete and are refused by the server. A
    // token without a password counts as complete.
    const struct {
        LoginCredentials credentials;
        const char* reason;
    } cases[] = {
        {LoginCredentials(false, "", "", wrong), "Missing credentials."},
        {LoginCredentials(true, "", "", {}), "Missing credentials."},
        {LoginCredentials(false, user, "", {}), "Missing credentials."},
        {LoginCredentials(false, user, "", wrong),
         "Please confirm that the login credentials (username, password) are correct."},
        {LoginCredentials(true, "no-such-token", "", {}),
         "Please confirm that the login credentials (token string, password) are correct."},
    };
    for (const auto& c : cases) {
        const Outcome outcome = attempt(fixture.server(), c.credentials);
        EXPECT_FALSE(outcome.connected);
        EXPECT_EQ(outcome.reason.toStdString(), c.reason);
    }
}

TEST(ApiConnectionThread, UnreachableServerEndsInDisconnected)
{
    BrowserServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    // The port is read while the server runs; after stop() nothing is left there to answer.
    const uint16_t port = fixture.server().port();
    fixture.server().stop();
    ApiConnectionThread thread;
    thread.setHost("127.0.0.1");
    thread.setPort(port);
    thread.setCredentials(browser_test::credentialsOf(browser_test::browserUser()));
    // Queued to this thread: a refusal can come before a spy's wait() would start, and a spy
    // records on the emitting thread.
    QObject receiver;
    QStringList reasons;
    QObject::connect(&thread, &ApiConnectionThread::disconnected, &receiver,
                     [&reasons](const Location::ID&, const QString& reason) { reasons << reason; });
    thread.start();
    ASSERT_TRUE(QTest::qWaitFor([&reasons] { return !reasons.isEmpty(); }, 30000));
    EXPECT_FALSE(reasons[0].isEmpty());
    thread.stop();
}

TEST(ApiConnectionThread, StopEndsAThreadBlockedInARead)
{
    // The server holds its answer far longer than the test waits; stop() must not wait for it.
    BrowserServer fixture({"127.0.0.1", false, 4, {"--test-delay", "getServerInfo=600000"}});
    ASSERT_TRUE(fixture.started()) << fixture.error();
    auto thread = std::make_unique<ApiConnectionThread>();
    thread->setHost("127.0.0.1");
    thread->setPort(fixture.server().port());
    // A minimum version makes the thread send getServerInfo, the request whose answer the server
    // delays.
    thread->setMinimumApiVersion(43);
    thread->setCredentials(browser_test::credentialsOf(browser_test::browserUser()));
    QSignalSpy connected(thread.get(), &ApiConnectionThread::connected);
    QSignalSpy disconnected(thread.get(), &ApiConnectionThread::disconnected);
    thread->start();
    // Once the server has logged the command, the client is waiting for the reply, so stop() meets
    // a blocked read and not a thread that is still starting.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return fixture.server().logText().find("Command getServerInfo") != std::string::npos; }, 30000));

    thread->stop();
    EXPECT_TRUE(thread->isFinished());
    // Delivers whatever was queued for this thread, so that the zero counts mean nothing was
    // reported, not that it is still to come.
    QCoreApplication::processEvents();
    EXPECT_EQ(connected.count(), 0);
    EXPECT_EQ(disconnected.count(), 0);
}

// Disconnecting, editing or deleting a Location while it shows "Connecting..." returns at once:
// stop() interrupts a connect that waits for a server whose accept queue is full, and one that
// waits for a server that accepted and never answers the handshake.
TEST(ApiConnectionThread, StopEndsAThreadStillConnecting)
{
    test_support::StalledListener full(0x7F000001, 0);
    ASSERT_TRUE(full.valid());
    ASSERT_TRUE(full.fillAcceptQueue());
    test_support::StalledListener silent(0x7F000002);
    ASSERT_TRUE(silent.valid());
    for (test_support::StalledListener* listener : {&full, &silent}) {
        LogCapture log;
        ApiConnectionThread thread;
        thread.setHost(QString::fromStdString(listener->host()));
        thread.setPort(listener->port());
        thread.setCredentials(browser_test::credentialsOf(browser_test::browserUser()));
        thread.setTrustedIdentity(QString(), CertificateCheck::Skip);
        QSignalSpy disconnected(&thread, &ApiConnectionThread::disconnected);
        thread.start();
        // Only the silent listener can show that the client has arrived; with a full accept queue
        // there is no such sign to wait for.
        if (listener == &silent) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return silent.acceptWaiting() > 0; }, 30000));
        }
        thread.stop();
        EXPECT_TRUE(thread.isFinished());
        EXPECT_TRUE(log.hasLineStartingWith("ApiConnectionThread (" + listener->host()
                                            + "): stopped: The connection was interrupted."))
            << "the connect was cut short, not timed out";
        QCoreApplication::processEvents();
        EXPECT_EQ(disconnected.count(), 0);
    }

    // The owner's way: no wait at all, the thread is gone.
    auto* thread = new ApiConnectionThread;
    thread->setHost(QString::fromStdString(full.host()));
    thread->setPort(full.port());
    QPointer<ApiConnectionThread> watched(thread);
    thread->start();
    ApiConnectionThread::dispose(thread);
    // No events were processed since dispose(), so the object was deleted within the call and not
    // by a deferred delete. The raw pointer must not be used after it.
    EXPECT_TRUE(watched.isNull());
}

TEST(ApiConnectionThread, DestroyingARunningThreadLogsAndStopsIt)
{
    BrowserServer fixture({"127.0.0.1", false, 4, {"--test-delay", "getServerInfo=600000"}});
    ASSERT_TRUE(fixture.started()) << fixture.error();
    auto thread = std::make_unique<ApiConnectionThread>();
    thread->setHost("127.0.0.1");
    thread->setPort(fixture.server().port());
    thread->setMinimumApiVersion(43);
    // No credentials are needed, as the thread stalls in getServerInfo, before the login.
    thread->start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return fixture.server().logText().find("Command getServerInfo") != std::string::npos; }, 30000));
    LogCapture log;
    // QThread aborts the program if it is destroyed while running, so getting past this line shows
    // that the thread was ended first.
    thread.reset();
    bool logged = false;
    for (const std::string& line : log.lines())
        logged = logged || line.find("ApiConnectionThread (127.0.0.1): destroyed without first calling stop().") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(ApiConnectionThread, StopOfAThreadNeverStartedReturns)
{
    ApiConnectionThread thread;
    // With no run to interrupt or wait for, stop() must simply return.
    thread.stop();
    EXPECT_FALSE(thread.isRunning());
}

} // namespace
