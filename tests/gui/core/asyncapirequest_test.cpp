#include "core/common/asyncapirequest.h"

#include "arch/Logger.h"
#include "core/values/privatestring.h"

#include "support/logcapture.h"
#include "support/stalledlistener.h"
#include "support/standinserver.h"

#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

using zx::velmorant::API;
using zx::velmorant::CertificateCheck;

// Does no work of its own in a pass, so the outcome of a test comes from the base class: its
// connecting, login, retries and stopping.
class CountingRequest : public AsyncAPIRequest {
public:
    CountingRequest(uint16_t port, LoginCredentials credentials, bool repeat)
        : AsyncAPIRequest("test", "127.0.0.1", port, credentials, "", CertificateCheck::Verify)
    {
        mRepeat = repeat;
    }
    // Atomic, so that it can be read while a request is still running. It stays 0 when no
    // connection is made, because request() is then not reached.
    std::atomic<int> passes{0};
    bool authorizedInPass = false;

protected:
    void request(API&) override
    {
        // Taken inside the pass, to show the login state that the pass itself ran with.
        authorizedInPass = mAuthorized;
        ++passes;
    }
};

// A port on which nothing listens.
uint16_t closedPort()
{
    // Port 0 makes the system choose a free port. The server closes when the function returns, so
    // a connection to that port is then refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

LoginCredentials userLogin(const std::string& password)
{
    // The false marks a login by user name. An empty password counts as a missing one, which
    // MissingCredentialsSendNoCommand uses.
    return LoginCredentials(false, "alice", "", PrivateString::encryptString(password));
}

using RequestPtr = std::shared_ptr<CountingRequest>;

RequestPtr makeRequest(uint16_t port, LoginCredentials credentials, bool repeat)
{
    // The custom deleter replaces a plain delete, so dropping the last reference to a running
    // request cancels it first; DroppingTheLastReference checks this.
    return RequestPtr(new CountingRequest(port, std::move(credentials), repeat), AsyncAPIRequest::Deleter());
}

TEST(AsyncAPIRequest, BackoffSequence)
{
    // The callback gets a bound n and returns a number below it. Half the bound lands in the
    // middle of the range and so gives the plain doubling sequence, capped at 30000.
    auto noJitter = [](uint32_t n) { return n / 2; };
    const int expected[] = {2000, 4000, 8000, 16000, 30000, 30000, 30000};
    for (int step = 0; step < 7; ++step)
        EXPECT_EQ(AsyncAPIRequest::backoffDelayMs(step, noJitter), expected[step]) << step;
    // The lowest and highest draws show the spread of a quarter either way: 1500 is 2000 less a
    // quarter, and 37500 is 30000 plus a quarter.
    EXPECT_EQ(AsyncAPIRequest::backoffDelayMs(0, [](uint32_t) { return 0u; }), 1500);
    EXPECT_EQ(AsyncAPIRequest::backoffDelayMs(4, [](uint32_t n) { return n - 1; }), 37500);
}

TEST(AsyncAPIRequest, Address)
{
    // Port 8886 counts as the standard one and is left out of the address; another port is
    // appended.
    CountingRequest standard(8886, {}, false);
    CountingRequest other(9000, {}, false);
    EXPECT_EQ(standard.address(), "127.0.0.1");
    EXPECT_EQ(other.address(), "127.0.0.1:9000");
}

TEST(AsyncAPIRequest, OnceRequestToClosedPortFailsAfterOneAttempt)
{
    // Made before the request starts, so that the line of the first failure is caught.
    LogCapture log;
    RequestPtr request = makeRequest(closedPort(), userLogin("pw"), false);
    QSignalSpy completed(request.get(), &AsyncAPIRequest::completed);
    ASSERT_TRUE(request->startOnce());
    // A second start is refused while the first is still under way.
    EXPECT_FALSE(request->startOnce());
    ASSERT_TRUE(waitFor([&] { return (completed.size()) == (1); }, 30000));
    EXPECT_EQ(completed.at(0).at(0).toInt(), AsyncAPIRequest::Failed);
    // The connection failed before any pass, and one log line means one attempt. The line still
    // says 10 retries left, since a request that does not repeat uses none of them.
    EXPECT_EQ(request->passes, 0);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("[test] - Velmorant command error: Failed to establish network connection."),
              std::string::npos);
    EXPECT_NE(log.lines()[0].find("Retries left: 10"), std::string::npos);
}

TEST(AsyncAPIRequest, MissingCredentialsSendNoCommand)
{
    // A user-name login without a password, and a token login without its token.
    for (const LoginCredentials& credentials : {userLogin(""), LoginCredentials(true, "", "", {})}) {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        RequestPtr request = makeRequest(server.serverPort(), credentials, false);
        QSignalSpy completed(request.get(), &AsyncAPIRequest::completed);
        request->startOnce();
        ASSERT_TRUE(waitFor([&] { return (completed.size()) == (1); }, 30000));
        EXPECT_EQ(completed.at(0).at(0).toInt(), AsyncAPIRequest::Failed);
        EXPECT_EQ(request->message(), "Cannot authorize: missing credentials.");
        // Unlike with the closed port, the connection is made here, so the pass does run, but
        // without being authorized.
        EXPECT_EQ(request->passes, 1);
        EXPECT_FALSE(request->authorizedInPass);

        // Pending connections are checked first, because waitForNewConnection waits for a further
        // one and would time out if the client had already been taken in.
        ASSERT_TRUE(server.hasPendingConnections() || server.waitForNewConnection(10000));
        QTcpSocket* peer = server.nextPendingConnection();
        // Expected to time out; it gives bytes sent by mistake 100 ms to arrive before the count
        // is checked.
        peer->waitForReadyRead(100);
        EXPECT_EQ(peer->bytesAvailable(), 0);
    }
}

TEST(AsyncAPIRequest, StopDuringBackoffEndsAtOnce)
{
    LogCapture log;
    RequestPtr request = makeRequest(closedPort(), userLogin("pw"), true);
    QSignalSpy completed(request.get(), &AsyncAPIRequest::completed);
    request->startOnce();
    // The first attempt failed (one line); the request now waits 1.5 s or more before the next.
    ASSERT_TRUE(waitFor([&] { return (log.lines().size()) == (size_t(1)); }, 10000));
    request->stop();
    ASSERT_TRUE(waitFor([&] { return (completed.size()) == (1); }, 30000));
    EXPECT_EQ(completed.at(0).at(0).toInt(), AsyncAPIRequest::Cancelled);
    // Ended by the stop, not by the end of the wait: no second attempt was made.
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(AsyncAPIRequest, StopBeforeTheWaitIsNotLost)
{
    LogCapture log;
    RequestPtr request = makeRequest(closedPort(), userLogin("pw"), true);
    QSignalSpy completed(request.get(), &AsyncAPIRequest::completed);
    // Stopped before it is started, so the stop has to be remembered. If it were lost, this
    // repeating request would still be backing off when the 30 seconds end: its first five waits
    // alone take at least 45 seconds.
    request->stop();
    request->startOnce();
    ASSERT_TRUE(waitFor([&] { return (completed.size()) == (1); }, 30000));
    EXPECT_EQ(completed.at(0).at(0).toInt(), AsyncAPIRequest::Cancelled);
}

TEST(AsyncAPIRequest, DroppingTheLastReference)
{
    LogCapture log;
    QPointer<CountingRequest> idle = new CountingRequest(closedPort(), {}, false);
    // The request was never started, so dropping it has nothing to cancel and leads straight to
    // deletion.
    RequestPtr(idle.data(), AsyncAPIRequest::Deleter()).reset();
    // The deletion is deferred and no event loop is running here, so the event is delivered by
    // hand. The QPointer then turns null by itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(idle.isNull());

    QPointer<CountingRequest> running = new CountingRequest(closedPort(), userLogin("pw"), true);
    // The spy is attached through the raw pointer, as the owning reference is given up while the
    // request still has to report its end.
    QSignalSpy completed(running.data(), &AsyncAPIRequest::completed);
    RequestPtr owner(running.data(), AsyncAPIRequest::Deleter());
    owner->startOnce();
    ASSERT_TRUE(waitFor([&] { return (log.lines().size()) == (size_t(1)); }, 10000));
    // Dropped during the back-off wait. The object has to outlive its owner until completed is
    // emitted, and is deleted after that.
    owner.reset();
    ASSERT_TRUE(waitFor([&] { return (completed.size()) == (1); }, 30000));
    EXPECT_EQ(completed.at(0).at(0).toInt(), AsyncAPIRequest::Cancelled);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(running.isNull());
}

// A request blocked on a server that never answers is cut short when all are stopped, instead of
// being waited for until its receive limit.
TEST(AsyncAPIRequest, StopAllCutsShortARequestWaitingOnASilentServer)
{
    test_support::StalledListener silent(0x7F000001);
    ASSERT_TRUE(silent.valid());
    RequestPtr request = makeRequest(silent.port(), userLogin("secret"), false);
    ASSERT_TRUE(request->startOnce());
    // Waits until the listener has taken the connection, so that the stop meets a request already
    // talking to the server and not one still about to connect.
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.acceptWaiting() > 0; }, 30000));
    // True means that everything ended within the 5 seconds given.
    EXPECT_TRUE(AsyncAPIRequest::stopAllAndWait(QDeadlineTimer(5000)));
}

TEST(AsyncAPIRequest, RetriesRunOutWithFailed)
{
    LogCapture log;
    CountingRequest* raw = new CountingRequest(closedPort(), userLogin("pw"), true);
    RequestPtr request(raw, AsyncAPIRequest::Deleter());
    QSignalSpy completed(raw, &AsyncAPIRequest::completed);
    // Each wake cuts a back-off wait short, so the ten attempts run at once.
    request->startOnce();
    QElapsedTimer timer;
    timer.start();
    // The wake is repeated because one that comes while an attempt is running may cut no wait
    // short. Left alone, the nine waits between ten attempts would take about 180 seconds: 2, 4, 8
    // and 16, then five of 30.
    while (completed.isEmpty() && timer.elapsed() < 30000) {
        request->wake();
        QTest::qWait(5);
    }
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(completed.at(0).at(0).toInt(), AsyncAPIRequest::Failed);
    // One line for each failed attempt shows that the limit is ten attempts in all, the first
    // included.
    EXPECT_EQ(log.lines().size(), 10u);
}

// Logins against a real stand-in instance that serves one folder.
class AsyncLogin : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::StandInOptions options;
        // Serves the temporary folder under the name data, which is why the token test can share
        // the path /data.
        options.extraArguments = {"--root", "data=" + mData.path().toStdString()};
        mServer = std::make_unique<test_support::StandInServer>(options);
        std::string error;
        // A fatal failure in SetUp keeps the test body from running without a server.
        ASSERT_TRUE(mServer->start(&error)) << error;
    }

    // Runs one pass with these credentials and waits for it to end.
    RequestPtr runOnce(LoginCredentials credentials)
    {
        RequestPtr request = makeRequest(mServer->port(), std::move(credentials), false);
        QSignalSpy completed(request.get(), &AsyncAPIRequest::completed);
        request->startOnce();
        // Not fatal, because an ASSERT can be used only in a function that returns nothing. After
        // a timeout the request is still returned and the caller's checks fail as well.
        EXPECT_TRUE(completed.wait(30000));
        return request;
    }

    // Declared before the server, so it is destroyed after it and the served folder exists as long
    // as the server does.
    QTemporaryDir mData;
    std::unique_ptr<test_support::StandInServer> mServer;
};

TEST_F(AsyncLogin, UserAndPassword)
{
    const test_support::StandInUser& user = test_support::plainUser();
    RequestPtr request = runOnce(LoginCredentials(false, user.name, "", PrivateString::encryptString(user.password)));
    EXPECT_EQ(request->result(), AsyncAPIRequest::Success);
    EXPECT_TRUE(request->authorizedInPass);
    EXPECT_EQ(request->passes, 1);
}

TEST_F(AsyncLogin, WrongPasswordGivesTheServersMessage)
{
    LogCapture log;
    const test_support::StandInUser& user = test_support::plainUser();
    RequestPtr request = runOnce(LoginCredentials(false, user.name, "", PrivateString::encryptString("wrong")));
    EXPECT_EQ(request->result(), AsyncAPIRequest::Failed);
    EXPECT_EQ(request->message(), "Invalid user name or password.");
    EXPECT_FALSE(request->authorizedInPass);
}

TEST_F(AsyncLogin, TokenWithPassphrase)
{
    const test_support::StandInUser& owner = test_support::plainUser();
    // A separate connection, logged in as the owner, creates the token; the request under test
    // then logs in with nothing but the token and its passphrase.
    zx::velmorant::SharedApi api = mServer->connect();
    ASSERT_TRUE(api->login(owner.name, owner.password));
    const std::string path = "/data";
    const std::string passphrase = "link-Pa55";
    zx::velmorant::APIResponse created;
    ASSERT_TRUE(api->createAPIToken(&path, &passphrase, nullptr, nullptr, nullptr, &created)) << created.message;
    const std::string token(created.returnValue.child("token").asString());

    // With true as the first argument the token takes the place of the user name and the
    // passphrase that of the password.
    RequestPtr request = runOnce(LoginCredentials(true, token, "", PrivateString::encryptString(passphrase)));
    EXPECT_EQ(request->result(), AsyncAPIRequest::Success);
    EXPECT_TRUE(request->authorizedInPass);

    LogCapture log;
    // The same valid token with another passphrase, so the failure can come from the passphrase
    // alone.
    RequestPtr wrong = runOnce(LoginCredentials(true, token, "", PrivateString::encryptString("not it")));
    EXPECT_EQ(wrong->result(), AsyncAPIRequest::Failed);
    EXPECT_EQ(wrong->message(), "Invalid passphrase for this link.");
}

} // namespace
