/*
 * Drives the model against a running server and checks navigation, history, caching and the loss
 * of a connection. The fixture logs in and attaches the connection, but the tree stays empty until
 * a test navigates. Navigation finishes within the call, so rows and history are checked right
 * after it; lost connections and postponed openings are reported later and need the event loop.
 * The cache reads its time from the fixture's counter, which tests move forward instead of
 * waiting.
 */
#include "core/browser/tree/filebrowsermodel.h"

#include "browsertestsupport.h"

#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <thread>

using browser_test::BrowserServer;
using zx::velmorant::RemotePath;

namespace {

// Root folders keep their trailing slash in this form ("/data/"), while folders below them have
// none ("/data/a").
std::vector<std::string> generic(const std::vector<RemotePath>& paths)
{
    std::vector<std::string> texts;
    for (const RemotePath& path : paths)
        texts.push_back(path.genericString());
    return texts;
}

// Sorted, so that expectations do not depend on the order in which the server lists a folder.
std::vector<std::string> topNames(const FileBrowserModel& model)
{
    std::vector<std::string> names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.push_back(model.index(row, 0).data().toString().toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

// An empty text stands for no warning, as last() must not be called on an empty list.
std::string lastWarning(const QSignalSpy& warnings)
{
    return warnings.isEmpty() ? std::string() : warnings.last()[0].value<StatusMessage>().text.toStdString();
}

class Navigation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixture.started()) << fixture.error();
        api = fixture.login();
        ASSERT_TRUE(api);
        ASSERT_TRUE(model.setApi(api, id));
    }

    // The order of these members matters: the model and its tester are destroyed before the
    // connection and the server, and the counter exists before the model whose clock reads it.
    BrowserServer fixture;
    zx::velmorant::SharedApi api;
    QUuid id = QUuid::createUuid();
    int64_t now = 1;
    FileBrowserModel model{nullptr, [this] { return now; }};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(Navigation, ConnectReadsRootsAndVersion)
{
    EXPECT_EQ(model.connectionState(), FileBrowserModel::Connected);
    EXPECT_EQ(generic(model.roots()), (std::vector<std::string>{"/data/", "/home/"}));
    EXPECT_EQ(model.apiVersion(), 70u);
    EXPECT_EQ(model.locationId(), id);
    EXPECT_EQ(model.rowCount(), 0) << "attaching does not touch the tree";
}

TEST_F(Navigation, StartPathBuildsTheClimbFromItsRoot)
{
    QSignalSpy changed(&model, &FileBrowserModel::navigationChanged);
    ASSERT_TRUE(model.setStartPath(RemotePath("/data/a/b")));
    // The history runs from the oldest to the current folder, so back() goes from "/data/a/b" to
    // "/data/a".
    EXPECT_EQ(generic(model.backHistory()), (std::vector<std::string>{"/data/", "/data/a", "/data/a/b"}));
    // The steps of the climb are not announced, only the folder finally reached.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<RemotePath>().genericString(), "/data/a/b");
    model.back();
    EXPECT_EQ(model.currentFolder().genericString(), "/data/a");
    EXPECT_EQ(topNames(model), std::vector<std::string>{"b"});
}

TEST_F(Navigation, UnlistableStartPathFallsBackHome)
{
    // A missing folder is no failure here: the call returns true and ends at home.
    ASSERT_TRUE(model.setStartPath(RemotePath("/data/gone")));
    // Two roots: home is the roots view.
    EXPECT_TRUE(model.currentFolder().empty());
    ASSERT_EQ(model.rowCount(), 2);
    // Rows of the roots view carry type 0x8, and their names are the full root paths.
    EXPECT_EQ(model.index(0, 0).data(FileBrowserModel::FileTypeRole).toInt(), 0x8);
    EXPECT_EQ(topNames(model), (std::vector<std::string>{"/data/", "/home/"}));
}

TEST_F(Navigation, TypedPathRules)
{
    ASSERT_TRUE(model.navigateTo(RemotePath("/data/in")));
    ASSERT_EQ(model.currentFolder().genericString(), "/data/in");
    const struct {
        const char* typed;
        const char* target;
    } cases[] = {
        {"x/../y", "/data/in/y"}, {"/y", "/data/y"},       {"sub", "/data/in/sub"},
        {"../..", "/data/"},      {"/home/q", "/home/q"},   {"\\data\\in\\.\\sub", "/data/in/sub"},
        {"./", "/data/in"},
    };
    for (const auto& c : cases) {
        RemotePath root;
        RemotePath relative;
        ASSERT_TRUE(model.resolveNavigationPath(RemotePath(c.typed), root, relative)) << c.typed;
        EXPECT_EQ((root / relative).genericString(), c.target) << c.typed;
    }
}

TEST_F(Navigation, RootsViewRefusesPathsWithoutARoot)
{
    ASSERT_TRUE(model.navigateTo(RemotePath()));
    ASSERT_TRUE(model.currentFolder().empty());
    // A copy, compared at the end to show that refused paths leave no trace in the history.
    const std::vector<RemotePath> history = model.backHistory();
    QSignalSpy warnings(&model, &FileBrowserModel::statusWarning);
    // A path with a drive letter is refused for that reason, and a plain name because there is no
    // current root to put it under.
    EXPECT_FALSE(model.navigateTo(RemotePath("C:x")));
    EXPECT_EQ(lastWarning(warnings), "C:x: Input path cannot contain a root path (e.g. drive letter).");
    EXPECT_FALSE(model.navigateTo(RemotePath("x")));
    EXPECT_EQ(lastWarning(warnings), "x: Cannot navigate to path. Choose a root folder first.");
    EXPECT_EQ(model.backHistory(), history);
}

TEST_F(Navigation, BackAndForward)
{
    ASSERT_TRUE(model.navigateTo(RemotePath("/data/")));
    ASSERT_TRUE(model.navigateTo(RemotePath("/data/in")));
    ASSERT_TRUE(model.navigateTo(RemotePath("/data/a")));
    model.back();
    model.back();
    EXPECT_EQ(model.currentFolder().genericString(), "/data/");
    // The forward history works as a stack: the folder left last, "/data/in", is at the end and is
    // the one forward() takes.
    EXPECT_EQ(generic(model.forwardHistory()), (std::vector<std::string>{"/data/a", "/data/in"}));
    model.forward();
    EXPECT_EQ(model.currentFolder().genericString(), "/data/in");
    EXPECT_EQ(topNames(model), (std::vector<std::string>{"a.txt", "sub"}));
}

TEST_F(Navigation, SameFolderIsNotReloaded)
{
    ASSERT_TRUE(model.navigateTo(RemotePath("/data/in")));
    QSignalSpy changed(&model, &FileBrowserModel::navigationChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The trailing slash makes no difference to the comparison, so the call succeeds without a
    // signal or a reset.
    EXPECT_TRUE(model.navigateTo(RemotePath("/data/in/")));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(reset.count(), 0);
}

TEST_F(Navigation, FailedListingStepsBackAndEndsLoading)
{
    ASSERT_TRUE(model.navigateTo(RemotePath("/data/in")));
    QSignalSpy changed(&model, &FileBrowserModel::navigationChanged);
    QSignalSpy loads(&model, &FileBrowserModel::filesListLoad);
    QSignalSpy warnings(&model, &FileBrowserModel::statusWarning);
    // Returns true although the listing fails. The outcome shows in the warning and in the current
    // folder, which is "/data/in" again.
    EXPECT_TRUE(model.navigateTo(RemotePath("/data/missing")));
    EXPECT_EQ(model.currentFolder().genericString(), "/data/in");
    // The missing folder is never announced; the one signal names the folder stepped back to.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<RemotePath>().genericString(), "/data/in");
    EXPECT_EQ(generic(model.backHistory()).back(), "/data/in");
    EXPECT_NE(lastWarning(warnings).find("Unable to retrieve file listing for '/data/missing':"), std::string::npos)
        << lastWarning(warnings);
    // Every loading state that began has ended.
    int open = 0;
    // A start adds one and an end sets the count to zero, so a single end closes every start
    // before it.
    for (const QList<QVariant>& load : loads)
        open = load[0].toBool() ? open + 1 : 0;
    EXPECT_EQ(open, 0);
    EXPECT_FALSE(loads.last()[0].toBool());
}

TEST_F(Navigation, CacheServesForSixtySecondsAndRefreshBypassesIt)
{
    ASSERT_TRUE(model.navigateTo(RemotePath("/data/in")));
    browser_test::writeFile(fixture.local("in/new.txt"));
    // At 59 s the cached listing is still served and new.txt is absent; 2 s later it has expired
    // and the folder is read again.
    now += 59000000;
    ASSERT_TRUE(model.loadCurrentDirectory(false));
    EXPECT_EQ(topNames(model), (std::vector<std::string>{"a.txt", "sub"}));
    now += 2000000;
    ASSERT_TRUE(model.loadCurrentDirectory(false));
    EXPECT_EQ(topNames(model), (std::vector<std::string>{"a.txt", "new.txt", "sub"}));

    browser_test::writeFile(fixture.local("in/newer.txt"));
    // The clock has not moved since the last read, so newer.txt can appear only because refresh()
    // skips the cache.
    model.refresh();
    EXPECT_EQ(topNames(model), (std::vector<std::string>{"a.txt", "new.txt", "newer.txt", "sub"}));
}

TEST_F(Navigation, ExpandingAndRefreshingAFolderRow)
{
    ASSERT_TRUE(model.navigateTo(RemotePath("/data/")));
    // The row is looked up by name because the order of the listing is not fixed.
    int in = -1;
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.index(row, 0).data().toString() == "in")
            in = row;
    ASSERT_GE(in, 0);
    const QModelIndex folder = model.index(in, 0);
    // The placeholder gives way to the two visible entries, a.txt and sub; .profile stays hidden.
    model.fetchMore(folder);
    ASSERT_EQ(model.rowCount(folder), 2);
    // The full path starts at the root, the relative one at the current folder "/data/". Only the
    // prefixes are compared, as either child may come first.
    EXPECT_EQ(model.index(0, 0, folder).data(FileBrowserModel::FilePathRole).toString().left(9), "/data/in/");
    EXPECT_EQ(model.index(0, 0, folder).data(FileBrowserModel::RelativePathRole).toString().left(4), "/in/");

    browser_test::writeFile(fixture.local("in/c.txt"));
    // Lists this one row again. Its index is used afterwards, so the refresh must keep the row and
    // replace just its children.
    model.refresh(folder);
    EXPECT_EQ(model.rowCount(folder), 3);
    EXPECT_FALSE(model.isBusy());
}

TEST_F(Navigation, LostConnectionIsReportedOnce)
{
    // The delay holds back the answer to the listing, which leaves time to cut the connection
    // while the command is under way.
    BrowserServer slow({"127.0.0.1", false, 4, {"--test-delay", "lsAsync=5000"}});
    ASSERT_TRUE(slow.started()) << slow.error();
    FileBrowserModel lost;
    ASSERT_TRUE(lost.setApi(slow.login(), id));
    QSignalSpy disconnected(&lost, &FileBrowserModel::apiDisconnected);
    QSignalSpy loads(&lost, &FileBrowserModel::filesListLoad);
    // Started before the listing, because this thread is then blocked in it and could not drop
    // anything itself.
    slow.dropConnectionsWhenLogged("Command lsAsync");
    std::vector<zx::velmorant::FileEntry> entries;
    EXPECT_FALSE(lost.listDirectory(RemotePath("/data/in"), entries));
    slow.joinDropper();
    EXPECT_FALSE(loads.last()[0].toBool());
    EXPECT_EQ(disconnected.count(), 0) << "reported after the current work";
    // A second failure on the same lost connection must not lead to a second report.
    EXPECT_FALSE(lost.listDirectory(RemotePath("/data/in"), entries));
    EXPECT_FALSE(lost.loadCurrentDirectory(false) && lost.rowCount() > 0);
    ASSERT_TRUE(waitFor([&] { return (disconnected.count()) == (1); }, 10000));
    // One more round of events gives a duplicate report the chance to arrive before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_EQ(disconnected[0][0].toUuid(), id);
    EXPECT_FALSE(disconnected[0][1].toString().isEmpty());

    // Detaching clears the tree and the state.
    EXPECT_FALSE(lost.setApi(nullptr, QUuid()));
    EXPECT_EQ(lost.connectionState(), FileBrowserModel::Disconnected);
}

// A folder opened while another command waits on a slow server is listed once the wait is over;
// when the connection goes during the wait, the user is told it could not be opened.
TEST_F(Navigation, AFolderOpenedDuringAWaitOpensAfterItOrSaysWhy)
{
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "connection lost" : "slow answer");
        BrowserServer slow({"127.0.0.1", false, 4, {"--test-delay", "lsAsync=1500"}});
        ASSERT_TRUE(slow.started()) << slow.error();
        FileBrowserModel stalled;
        ASSERT_TRUE(stalled.setApi(slow.login(), id));
        ASSERT_TRUE(stalled.navigateTo(RemotePath("/data/")));
        QModelIndex in;
        for (int row = 0; row < stalled.rowCount(); ++row) {
            if (stalled.index(row, 0).data().toString() == "in")
                in = stalled.index(row, 0);
        }
        ASSERT_TRUE(in.isValid());
        // Events run while the model waits and may change rows, so the folder is held by an index
        // that follows them.
        const QPersistentModelIndex folder(in);
        QSignalSpy warnings(&stalled, &FileBrowserModel::statusWarning);
        bool openedWhileWaiting = false;
        // Fires inside the wait of listDirectory below. The times have to stay in this order:
        // opened at 300 ms, dropped at 700 ms, answered after 1500.
        QTimer::singleShot(300, &stalled, [&] {
            openedWhileWaiting = stalled.isWaiting();
            stalled.fetchMore(folder);
        });
        // The server goes away in the middle of the wait, after the folder was opened.
        std::thread dropper([&] {
            // The thread exists in both rounds and returns at once in the slow one, so the join
            // needs no condition.
            if (!dropped)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            slow.server().dropConnections();
        });
        std::vector<zx::velmorant::FileEntry> entries;
        // The listing serves only to make the model wait, so its result is not looked at.
        stalled.listDirectory(RemotePath("/data/a"), entries);
        // Joined before the next assertion, which could leave the test while the thread was still
        // joinable and so end the program.
        dropper.join();
        ASSERT_TRUE(openedWhileWaiting);
        if (!dropped) {
            // Two rows are a.txt and sub; the placeholder alone would count as one.
            EXPECT_TRUE(QTest::qWaitFor([&] { return stalled.rowCount(folder) == 2; }, 10000))
                << stalled.rowCount(folder);
            continue;
        }
        const QString told = "'/data/in' could not be opened: the connection to the server was lost while it "
                             "waited. Open it again.";
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The whole list is searched, as the lost connection may bring other warnings
                // before or after this one.
                for (const QList<QVariant>& call : warnings) {
                    if (call[0].value<StatusMessage>().text == told)
                        return true;
                }
                return false;
            },
            10000))
            << lastWarning(warnings);
    }
}

TEST(NavigationOneRoot, HomeIsTheOnlyRoot)
{
    BrowserServer fixture({"127.0.0.1", false, 3, {}});
    ASSERT_TRUE(fixture.started()) << fixture.error();
    FileBrowserModel model;
    QSignalSpy warnings(&model, &FileBrowserModel::statusWarning);
    ASSERT_TRUE(model.setApi(fixture.login(), QUuid::createUuid())) << lastWarning(warnings) << fixture.server().logText();
    QSignalSpy changed(&model, &FileBrowserModel::navigationChanged);
    // With two roots an empty path opens the roots view; with a single one it leads straight into
    // that root.
    ASSERT_TRUE(model.navigateTo(RemotePath()));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<RemotePath>().genericString(), "/data/");
    EXPECT_EQ(topNames(model), (std::vector<std::string>{"a", "in", "x.txt"}));

    // An unknown saved folder with one root goes home as well.
    ASSERT_TRUE(model.setStartPath(RemotePath("/elsewhere/x")));
    EXPECT_EQ(model.currentFolder().genericString(), "/data/");
}

} // namespace
