/*
 * Runs a FilesListRequest against a server started by the fixture and checks the answers it
 * reports. The helper startRequest connects the result signal to a vector owned by the test; the
 * test hands over jobs, lets qWaitFor process events until enough results are in, and ends with
 * stopAndWait. The slot writes into that vector by reference, so the vector must outlive the
 * request.
 */
#include "core/browser/connection/fileslistrequest.h"

#include "browsertestsupport.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

using browser_test::BrowserServer;
using zx::velmorant::CertificateCheck;

namespace {

struct Result {
    bool success = false;
    int command = 0;
    QString message;
    std::shared_ptr<qv::JsonNode> node;
};

// A started request whose results are collected in `results`; it deletes itself once stopped.
QPointer<FilesListRequest> startRequest(BrowserServer& fixture, const test_support::StandInUser& user,
                                        std::vector<Result>& results, bool startNow = true)
{
    auto* request = new FilesListRequest(fixture.server().address(), fixture.server().port(),
                                         browser_test::credentialsOf(user), "", CertificateCheck::Verify);
    // The request is also the context object, so the lambda runs in the thread the request lives
    // in, and results needs no lock. With queued delivery, entries arrive only while the test
    // processes events, as qWaitFor does.
    QObject::connect(request, &FilesListRequest::resultAvailable, request,
                     [&results](bool success, int command, QString message, std::shared_ptr<qv::JsonNode> node) {
                         results.push_back({success, command, message, node});
                     },
                     Qt::QueuedConnection);
    if (startNow)
        request->start();
    return request;
}

// A request that is not running is deleted here; a running one is told to stop and its deletion
// shows as the QPointer turning null. The pointer must not be null on entry.
void stopAndWait(QPointer<FilesListRequest> request)
{
    if (!request->isRunning()) {
        delete request;
        return;
    }
    request->stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return request.isNull(); }, 30000)) << "a stopped request deletes itself";
}

TEST(FilesListRequest, ListsWithChecksums)
{
    BrowserServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    std::vector<Result> results;
    QPointer<FilesListRequest> request = startRequest(fixture, browser_test::browserUser(), results);
    request->requestListing({"/data/in/a.txt"}, true, "s3", 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.empty(); }, 30000));
    ASSERT_TRUE(results[0].success) << results[0].message.toStdString();
    EXPECT_EQ(results[0].command, 2);
    EXPECT_TRUE(results[0].message.isEmpty());
    ASSERT_TRUE(results[0].node);
    EXPECT_EQ(results[0].node->childByKey("lsList")->size(), 1u);

    // With the connection open, a user-data job alone sends its command and reports nothing.
    request->requestUserDataUpdate("no-such-transfer", "integrityCheck", "Pass");
    // This listing acts as a marker: had the user-data job reported anything, that result would
    // take a place in the vector and upset the counts or the command number checked below.
    request->requestListing({"/data/x.txt"}, true, "", 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 2; }, 30000));
    EXPECT_EQ(results[1].command, 3);
    stopAndWait(request);
    EXPECT_EQ(results.size(), 2u);
}

TEST(FilesListRequest, OnlyTheLatestJobRuns)
{
    BrowserServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    std::vector<Result> results;
    // Not started yet, so both jobs are handed over before either can be picked up, and job 2
    // replaces job 1.
    QPointer<FilesListRequest> request = startRequest(fixture, browser_test::browserUser(), results, false);
    request->requestListing({"/data/in/a.txt"}, true, "", 1);
    request->requestListing({"/data/x.txt"}, true, "", 2);
    request->start();
    // A later job's answer follows the first one's, so nothing else came in between.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.empty(); }, 30000));
    request->requestListing({"/data/x.txt"}, true, "", 9);
    // At least two rather than exactly two: a surplus result ends the wait and fails the count
    // check instead of running into the timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() >= 2; }, 30000));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].command, 2);
    EXPECT_EQ(results[1].command, 9);
    stopAndWait(request);
}

TEST(FilesListRequest, RefusalsSayWhy)
{
    const struct {
        const char* version;
        test_support::StandInUser user;
        const char* message;
    } cases[] = {
        {"34", browser_test::browserUser(), "Server does not support checking file integrity."},
        {"35", test_support::plainUser(), "The user has insufficient permissions to list files."},
        {"35", {"browser", "wrong", false, false, false, 0}, "Failed to authenticate user: "},
        {"35", {"", "", false, false, false, 0}, "Missing credentials."},
    };
    for (const auto& c : cases) {
        // The API version is a server argument, so each case needs its own server. Version 34 is
        // refused for the integrity check, while 35 gets past that and fails on the user.
        BrowserServer fixture({"127.0.0.1", false, 3, {"--api-version", c.version}});
        ASSERT_TRUE(fixture.started()) << fixture.error();
        std::vector<Result> results;
        QPointer<FilesListRequest> request = startRequest(fixture, c.user, results);
        request->requestListing({"/data/x.txt"}, true, "", 7);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !results.empty(); }, 30000));
        EXPECT_FALSE(results[0].success);
        EXPECT_EQ(results[0].command, 7);
        EXPECT_TRUE(results[0].message.startsWith(QString::fromUtf8(c.message))) << results[0].message.toStdString();
        EXPECT_FALSE(results[0].node);
        stopAndWait(request);
    }
}

TEST(FilesListRequest, StopWhileWaitingEndsAtOnce)
{
    BrowserServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    std::vector<Result> results;
    QPointer<FilesListRequest> request = startRequest(fixture, browser_test::browserUser(), results);
    // Without this wait stopAndWait could find the request not yet running and simply delete it,
    // leaving stop() untested.
    ASSERT_TRUE(QTest::qWaitFor([&] { return request->isRunning(); }, 30000));
    stopAndWait(request);
    EXPECT_TRUE(results.empty());
}

} // namespace
