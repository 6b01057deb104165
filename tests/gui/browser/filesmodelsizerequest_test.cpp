/*
 * Runs folder-size requests against a local test server and checks that the rows which asked get
 * either a size or an error back. A server test starts the server, builds the request from its
 * address and port, queues folders with one model row apiece, and then starts the worker with
 * startOnce. Results arrive as signals that carry the persistent index of the row, so an answer is
 * matched to its asker by index. What the client really sent is read from the server's log.
 */
#include "core/browser/connection/filesmodelsizerequest.h"

#include "browsertestsupport.h"

#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QThread>

#include <utility>
#include <vector>

using browser_test::BrowserServer;
using zx::velmorant::CertificateCheck;
using zx::velmorant::RemotePath;

namespace {

// Address and port come from the running server, so the tests assert started() before they call
// this.
std::shared_ptr<FilesModelSizeRequest> makeRequest(BrowserServer& fixture)
{
    return makeFilesModelSizeRequest(fixture.server().address(), fixture.server().port(),
                                     browser_test::credentialsOf(browser_test::browserUser()), "",
                                     CertificateCheck::Verify);
}

// The request's answers, taken where they are emitted: on the thread that made the request,
// which is this one.
struct Answers {
    // Direct connections run the lambdas on whichever thread emits. A queued delivery would move
    // them to the receiver's thread and make the thread check below pass whatever the request did.
    // The lambdas capture this, so the object must stay where it was built; as a member, receiver
    // ends the connections when Answers goes.
    explicit Answers(FilesModelSizeRequest& request)
    {
        QObject::connect(
            &request, &FilesModelSizeRequest::directorySize, &receiver,
            [this](const QPersistentModelIndex& index, qulonglong size) {
                onOwnerThread = onOwnerThread && QThread::currentThread() == receiver.thread();
                sizes.push_back({index, size});
            },
            Qt::DirectConnection);
        QObject::connect(
            &request, &FilesModelSizeRequest::error, &receiver,
            [this](const QPersistentModelIndex& index) {
                onOwnerThread = onOwnerThread && QThread::currentThread() == receiver.thread();
                errors.push_back(index);
            },
            Qt::DirectConnection);
    }
    int count() const { return int(sizes.size() + errors.size()); }

    // Belongs to the thread that builds Answers, which makes its thread() the reference for the
    // check.
    QObject receiver;
    // Sticky: one answer from a wrong thread leaves it false, whatever follows.
    bool onOwnerThread = true;
    std::vector<std::pair<QPersistentModelIndex, qulonglong>> sizes;
    std::vector<QPersistentModelIndex> errors;
};

class SizeRequest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int row = 0; row < 4; ++row)
            rows.appendRow(new QStandardItem(QString::number(row)));
    }
    // Valid for n from 0 to 3, the rows that SetUp appends. A row outside the model would give an
    // invalid index.
    QPersistentModelIndex row(int n) { return QPersistentModelIndex(rows.index(n, 0)); }

    QStandardItemModel rows;
};

TEST(FilesModelSizeRequestHash, SeparatorsDoNotMatter)
{
    EXPECT_EQ(FilesModelSizeRequest::pathHash(RemotePath("/a/b")), FilesModelSizeRequest::pathHash(RemotePath("\\a\\b")));
    EXPECT_NE(FilesModelSizeRequest::pathHash(RemotePath("/a/b")), FilesModelSizeRequest::pathHash(RemotePath("/a/c")));
    // FNV-1a 64 of the empty text is its offset basis.
    EXPECT_EQ(FilesModelSizeRequest::pathHash(RemotePath()), 14695981039346656037ull);
}

TEST_F(SizeRequest, EveryRowThatAskedIsAnswered)
{
    BrowserServer fixture({"127.0.0.1", false, 4, {}});
    ASSERT_TRUE(fixture.started()) << fixture.error();
    auto request = makeRequest(fixture);
    Answers answers(*request);
    QSignalSpy added(request.get(), &FilesModelSizeRequest::requestAdded);
    // Rows 0 and 1 name one folder with different separators, and row 2 names a missing one. The
    // three calls raise three requestAdded signals, since a duplicate still counts as a request of
    // its own row.
    request->queueDirectory(RemotePath("/data/in"), row(0));
    request->queueDirectory(RemotePath("\\data\\in"), row(1));
    request->queueDirectory(RemotePath("/data/missing"), row(2));
    EXPECT_EQ(added.count(), 3);
    // Started after the queueing, so the duplicate is already waiting when the worker takes the
    // first folder.
    request->startOnce();
    ASSERT_TRUE(waitFor([&] { return (answers.count()) == (3); }, 30000));
    ASSERT_EQ(answers.sizes.size(), 2u);
    EXPECT_EQ(answers.sizes[0].second, 6u); // a.txt "hello" and .profile "x"
    EXPECT_EQ(answers.sizes[1].second, 6u);
    ASSERT_EQ(answers.errors.size(), 1u);
    EXPECT_EQ(answers.errors[0], row(2));
    // Three rows but two commands are expected: one for /data/in, shared by rows 0 and 1, and one
    // for /data/missing.
    const std::string log = fixture.server().logText();
    size_t count = 0;
    // Searching on from at + 1 steps past the last hit; from at itself the loop would find the
    // same text for ever.
    for (size_t at = log.find("Command duAsync"); at != std::string::npos; at = log.find("Command duAsync", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << "the folder queued twice is sized once";
    EXPECT_TRUE(answers.onOwnerThread);
}

TEST_F(SizeRequest, AnAnswerWithoutSizeIsAnError)
{
    // The extra argument makes the server answer without a size. The row must then get an error,
    // not a size of 0.
    BrowserServer fixture({"127.0.0.1", false, 3, {"--test-du-without-size"}});
    ASSERT_TRUE(fixture.started()) << fixture.error();
    auto request = makeRequest(fixture);
    Answers answers(*request);
    request->queueDirectory(RemotePath("/data/in"), row(0));
    request->startOnce();
    ASSERT_TRUE(waitFor([&] { return (int(answers.errors.size())) == (1); }, 30000));
    EXPECT_TRUE(answers.sizes.empty());
}

TEST_F(SizeRequest, AFailedCycleAnswersItsFolder)
{
    // The delay holds back the answer to duAsync, so that the connection can be cut while the
    // folder is still being sized.
    BrowserServer fixture({"127.0.0.1", false, 4, {"--test-delay", "duAsync=5000"}});
    ASSERT_TRUE(fixture.started()) << fixture.error();
    auto request = makeRequest(fixture);
    Answers answers(*request);
    request->queueDirectory(RemotePath("/data/in"), row(0));
    request->startOnce();
    // The command in the log shows that the worker has taken the folder. Clearing any earlier
    // could remove it from the queue, and then no answer would be due.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return fixture.server().logText().find("Command duAsync") != std::string::npos; }, 30000));
    // A folder being sized is no longer waiting: clearing the queue leaves its answer due.
    request->clear();
    fixture.server().dropConnections();
    ASSERT_TRUE(waitFor([&] { return (int(answers.errors.size())) == (1); }, 30000));
    EXPECT_EQ(answers.errors[0], row(0));
    EXPECT_TRUE(answers.onOwnerThread);
}

TEST_F(SizeRequest, ClearAndStop)
{
    BrowserServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    auto request = makeRequest(fixture);
    QSignalSpy removed(request.get(), &FilesModelSizeRequest::requestRemoved);
    request->queueDirectory(RemotePath("/data/in"), row(0));
    request->queueDirectory(RemotePath("/data/a"), row(1));
    request->clear();
    // One removal is reported for each of the two folders still waiting.
    EXPECT_EQ(removed.count(), 2);

    // A worker waiting on an empty queue ends as soon as it is stopped.
    QSignalSpy completed(request.get(), &AsyncAPIRequest::completed);
    request->startOnce();
    // Waiting for the connection makes sure that stop() meets a worker with nothing to do, not one
    // still logging in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return request->isConnected(); }, 30000));
    request->stop();
    ASSERT_TRUE(waitFor([&] { return (completed.count()) == (1); }, 30000));
    EXPECT_EQ(completed[0][0].toInt(), int(AsyncAPIRequest::Cancelled));
}

} // namespace
