#include "core/asyncapirequest.h"

#include "arch/Logger.h"
#include "values/privatestring.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QPointer>

#include <memory>
#include <vector>

namespace {

using zx::velmorant::API;
using zx::velmorant::CertificateCheck;

class CountingRequest : public AsyncAPIRequest {
public:
    CountingRequest(uint16_t port, LoginCredentials credentials, bool repeat)
        : AsyncAPIRequest("test", "127.0.0.1", port, credentials, "", CertificateCheck::Verify)
    {
        mRepeat = repeat;
    }
    std::atomic<int> passes{0};
    bool authorizedInPass = false;

protected:
    void request(API&) override
    {
        authorizedInPass = mAuthorized;
        ++passes;
    }
};

// A port on which nothing listens.
uint16_t closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

LoginCredentials userLogin(const std::string& password)
{
    return LoginCredentials(false, "alice", "", PrivateString::encryptString(password));
}

using RequestPtr = std::shared_ptr<CountingRequest>;

RequestPtr makeRequest(uint16_t port, LoginCredentials credentials, bool repeat)
{
    return RequestPtr(new CountingRequest(port, std::move(credentials), repeat), AsyncAPIRequest::Deleter());
}

TEST(AsyncAPIRequest, BackoffSequence)
{
    auto noJitter = [](uint32_t n) { return n / 2; };
    const int expected[] = {2000, 4000, 8000, 16000, 30000, 30000, 30000};
    for (int step = 0; step < 7; ++step)
        EXPECT_EQ(AsyncAPIRequest::backoffDelayMs(step, noJitter), expected[step]) << step;
    EXPECT_EQ(AsyncAPIRequest::backoffDelayMs(0, [](uint32_t) { return 0u; }), 1500);
    EXPECT_EQ(AsyncAPIRequest::backoffDelayMs(4, [](uint32_t n) { return n - 1; }), 37500);
}

TEST(AsyncAPIRequest, Address)
{
    CountingRequest standard(8886, {}, false);
    CountingRequest other(9000, {}, false);
    EXPECT_EQ(standard.address(), "127.0.0.1");
    EXPECT_EQ(other.address(), "127.0.0.1:9000");
}

TEST(AsyncAPIRequest, OnceRequestToClosedPortFailsAfterOneAttempt)
{
    LogCapture log;
    RequestPtr request = makeRequest(closedPort(), userLogin("pw"), false);
    QSignalSpy completed(request.get(), &AsyncAPIRequest::completed);
    ASSERT_TRUE(request->startOnce());
    EXPECT_FALSE(request->startOnce());
    ASSERT_TRUE(completed.wait(5000));
    EXPECT_EQ(completed.at(0).at(0).toInt(), AsyncAPIRequest::Failed);
    EXPECT_EQ(request->passes, 0);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("[test] - Velmorant command error: Failed to establish network connection."),
              std::string::npos);
    EXPECT_NE(log.lines()[0].find("Retries left: 10"), std::string::npos);
}

TEST(AsyncAPIRequest, MissingPasswordSendsNoCommand)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    RequestPtr request = makeRequest(server.serverPort(), userLogin(""), false);
    QSignalSpy completed(request.get(), &AsyncAPIRequest::completed);
    request->startOnce();
    ASSERT_TRUE(completed.wait(5000));
    EXPECT_EQ(completed.at(0).at(0).toInt(), AsyncAPIRequest::Failed);
    EXPECT_EQ(request->message(), "Cannot authorize: missing credentials.");
    EXPECT_EQ(request->passes, 1);
    EXPECT_FALSE(request->authorizedInPass);

    ASSERT_TRUE(server.hasPendingConnections() || server.waitForNewConnection(1000));
    QTcpSocket* peer = server.nextPendingConnection();
    peer->waitForReadyRead(100);
    EXPECT_EQ(peer->bytesAvailable(), 0);
}

TEST(AsyncAPIRequest, StopDuringBackoffEndsAtOnce)
{
    LogCapture log;
    RequestPtr request = makeRequest(closedPort(), userLogin("pw"), true);
    QSignalSpy completed(request.get(), &AsyncAPIRequest::completed);
    request->startOnce();
    QTest::qWait(300); // first attempt failed; now inside the back-off wait
    QElapsedTimer timer;
    timer.start();
    request->stop();
    ASSERT_TRUE(completed.wait(1000));
    EXPECT_LT(timer.elapsed(), 100);
    EXPECT_EQ(completed.at(0).at(0).toInt(), AsyncAPIRequest::Cancelled);
}

TEST(AsyncAPIRequest, StopBeforeTheWaitIsNotLost)
{
    LogCapture log;
    RequestPtr request = makeRequest(closedPort(), userLogin("pw"), true);
    QSignalSpy completed(request.get(), &AsyncAPIRequest::completed);
    request->stop();
    request->startOnce();
    ASSERT_TRUE(completed.wait(1000));
    EXPECT_EQ(completed.at(0).at(0).toInt(), AsyncAPIRequest::Cancelled);
}

TEST(AsyncAPIRequest, DroppingTheLastReference)
{
    LogCapture log;
    QPointer<CountingRequest> idle = new CountingRequest(closedPort(), {}, false);
    RequestPtr(idle.data(), AsyncAPIRequest::Deleter()).reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(idle.isNull());

    QPointer<CountingRequest> running = new CountingRequest(closedPort(), userLogin("pw"), true);
    QSignalSpy completed(running.data(), &AsyncAPIRequest::completed);
    RequestPtr owner(running.data(), AsyncAPIRequest::Deleter());
    owner->startOnce();
    QTest::qWait(100);
    owner.reset();
    ASSERT_TRUE(completed.wait(1000));
    EXPECT_EQ(completed.at(0).at(0).toInt(), AsyncAPIRequest::Cancelled);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(running.isNull());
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
    while (completed.isEmpty() && timer.elapsed() < 5000) {
        request->wake();
        QTest::qWait(5);
    }
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(completed.at(0).at(0).toInt(), AsyncAPIRequest::Failed);
    EXPECT_EQ(log.lines().size(), 10u);
}

} // namespace
