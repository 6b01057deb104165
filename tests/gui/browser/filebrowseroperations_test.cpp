/*
 * Checks the file operations of FileBrowserModel twice over: by what changes on the disk behind a
 * test server, and by the signals the model emits. The shared fixture logs in and opens /data/in
 * before each of its tests, so rows are looked up by name and paths compared with the server's
 * local folder. Cases that need a cut connection or the exact text of a request set up their own
 * server or scripted peer. A closing table checks how paths are written for the user.
 */
#include "core/browser/tree/filebrowsermodel.h"
#include "core/browser/tree/filebrowserproxymodel.h"
#include "core/values/shownpath.h"

#include "browsertestsupport.h"
#include "commandpeer.h"

#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using browser_test::BrowserServer;
using zx::velmorant::RemotePath;

namespace {

bool exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Compares the shown text with case, so "b.txt" does not find "B.TXT". The result -1 is what tests
// check for an absent row.
int rowNamed(const FileBrowserModel& model, const QString& name, const QModelIndex& parent = QModelIndex())
{
    for (int row = 0; row < model.rowCount(parent); ++row)
        if (model.index(row, 0, parent).data().toString() == name)
            return row;
    return -1;
}

// Gives the latest warning and an empty text when there was none, so "no warning" can be compared
// like any other expected text. Tests that look for a new warning clear the spy first.
QString warningText(const QSignalSpy& warnings)
{
    return warnings.isEmpty() ? QString() : warnings.last()[0].value<StatusMessage>().text;
}

class Operations : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a model
        // without a connection or a folder.
        ASSERT_TRUE(fixture.started()) << fixture.error();
        ASSERT_TRUE(model.setApi(fixture.login(), QUuid::createUuid()));
        ASSERT_TRUE(model.navigateTo(RemotePath("/data/in")));
    }
    // Looks the row up on each call, because a refresh makes earlier indexes invalid.
    QModelIndex row(const QString& name) { return model.index(rowNamed(model, name), 0); }

    // Members are destroyed in reverse order: the spies go first, then the model, and the server
    // last, so the model never outlives the server it is logged in to.
    BrowserServer fixture;
    FileBrowserModel model;
    QSignalSpy infos{&model, &FileBrowserModel::pathInfo};
    QSignalSpy errors{&model, &FileBrowserModel::pathError};
    QSignalSpy warnings{&model, &FileBrowserModel::statusWarning};
};

TEST_F(Operations, MakeDirectory)
{
    ASSERT_TRUE(model.makeDirectory(QModelIndex(), RemotePath("/data/in"), "made"));
    EXPECT_TRUE(exists(fixture.local("in/made")));
    EXPECT_GE(rowNamed(model, "made"), 0);
    ASSERT_EQ(infos.count(), 1);
    EXPECT_EQ(infos[0][0].value<RemotePath>().genericString(), "/data/in/made");
    EXPECT_EQ(infos[0][1].toString(), "Folder created");

    // The folder now exists, so the same call must fail. The error signal carries the full path, a
    // fixed title and a reason.
    EXPECT_FALSE(model.makeDirectory(QModelIndex(), RemotePath("/data/in"), "made"));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors[0][0].value<RemotePath>().genericString(), "/data/in/made");
    EXPECT_EQ(errors[0][1].toString(), "Unable to create folder");
    // The reason's wording is not fixed here. It is required to be non-empty and then used to
    // build the expected warning.
    const QString why = errors[0][2].toString();
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(warningText(warnings), ("Unable to create folder: " + why).simplified()) << "two texts, not run together";
}

TEST_F(Operations, MakeDirectoryInAnUnlistedFolderAddsNoRow)
{
    // The folder has not been expanded yet. If makeDirectory added a row and the later listing
    // added it again, the count below would be 2.
    const QModelIndex sub = row("sub");
    ASSERT_TRUE(model.makeDirectory(sub, RemotePath("/data/in/sub"), "inner"));
    model.fetchMore(sub);
    EXPECT_EQ(model.rowCount(sub), 1) << "listed once, on expansion";
}

TEST_F(Operations, RenameRefusesNamesASiblingHasInAnyCase)
{
    // Written straight to the disk, so the model learns of it through the refresh.
    browser_test::writeFile(fixture.local("in/B.TXT"));
    model.refresh();
    QSignalSpy renamed(&model, &FileBrowserModel::pathRenamed);
    const struct {
        const char* name;
        const char* warning;
    } cases[] = {
        {"A.txt", "File rename: Unable to rename. \"A.txt\" already exists."},
        {"b.txt", "File rename: Unable to rename. \"b.txt\" already exists."},
        {"a.txt", ""},
        {"", ""},
    };
    // "A.txt" differs from the row's own name in case alone and is refused, as is "b.txt" beside
    // "B.TXT". The unchanged name and the empty one end quietly, with neither a rename nor a
    // warning.
    for (const auto& c : cases) {
        warnings.clear();
        model.renameChecked(row("a.txt"), QString::fromUtf8(c.name));
        EXPECT_EQ(warningText(warnings).toStdString(), c.warning) << c.name;
    }
    EXPECT_EQ(renamed.count(), 0);
    EXPECT_TRUE(exists(fixture.local("in/a.txt")));

    model.renameChecked(row("a.txt"), QStringLiteral("c.txt"));
    EXPECT_EQ(renamed.count(), 1);
    EXPECT_TRUE(exists(fixture.local("in/c.txt")));
    EXPECT_FALSE(exists(fixture.local("in/a.txt")));
    EXPECT_EQ(row("c.txt").data(FileBrowserModel::FilePathRole).toString(), "/data/in/c.txt");
    EXPECT_EQ(infos.last()[1].toString(), "Path renamed");
}

TEST_F(Operations, FailedRenameIsReportedTwice)
{
    ::unlink(fixture.local("in/a.txt").c_str());
    // The file is gone from the disk but its row is still there, so the server refuses the move.
    // The new name is given without a folder, and the error still names /data/in/z.txt, in the
    // folder of the row.
    EXPECT_FALSE(model.renamePath(row("a.txt"), RemotePath("z.txt")));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors[0][0].value<RemotePath>().genericString(), "/data/in/z.txt");
    EXPECT_EQ(errors[0][1].toString(), "Unable to rename path");
    EXPECT_TRUE(warningText(warnings).startsWith("Unable to rename path: "));
}

TEST_F(Operations, RemoveThenTakeTheRowOut)
{
    ::unlink(fixture.local("in/a.txt").c_str());
    EXPECT_FALSE(model.removePath(row("a.txt")));
    EXPECT_EQ(errors.count(), 1);
    EXPECT_GE(rowNamed(model, "a.txt"), 0) << "a failed delete leaves the row";

    ASSERT_TRUE(model.removePath(row("sub")));
    EXPECT_FALSE(exists(fixture.local("in/sub")));
    // Deleting on the server and taking out the row are two calls, and the row is looked up again
    // for the second.
    model.removeItem(row("sub"));
    EXPECT_EQ(rowNamed(model, "sub"), -1);
    EXPECT_EQ(infos.last()[0].value<RemotePath>().genericString(), "/data/in/sub");
    EXPECT_EQ(infos.last()[1].toString(), "Path removed");
}

TEST_F(Operations, MoveOntoNoTargetMovesIntoTheCurrentFolder)
{
    // The file must exist before fetchMore lists the folder, or there is no row to move.
    browser_test::writeFile(fixture.local("in/sub/s.txt"));
    const QModelIndex sub = row("sub");
    model.fetchMore(sub);
    ASSERT_EQ(model.rowCount(sub), 1);
    const QPersistentModelIndex source(model.index(0, 0, sub));
    // An invalid target stands for the current folder, here /data/in. The info signal names the
    // path the file had before the move.
    ASSERT_TRUE(model.movePath(source, QPersistentModelIndex()));
    EXPECT_TRUE(exists(fixture.local("in/s.txt")));
    EXPECT_EQ(infos.last()[0].value<RemotePath>().genericString(), "/data/in/sub/s.txt");
    EXPECT_EQ(infos.last()[1].toString(), "Path moved");
}

TEST_F(Operations, RowsHeldAcrossARefreshAreCheckedAgain)
{
    // A refresh resets the model, which invalidates even persistent indexes. The move must then be
    // refused without touching the disk or reporting success.
    const QPersistentModelIndex held(row("a.txt"));
    model.refresh();
    EXPECT_FALSE(held.isValid());
    EXPECT_FALSE(model.movePath(held, QPersistentModelIndex(row("sub"))));
    EXPECT_TRUE(exists(fixture.local("in/a.txt")));
    EXPECT_TRUE(infos.isEmpty());
}

TEST_F(Operations, DirectorySizeAndItsError)
{
    const QPersistentModelIndex sub(row("sub"));
    // 2048 bytes are 2 × 1024, shown as "2.00 K" in column 1.
    model.storeDirectorySize(sub, 2048);
    EXPECT_EQ(model.index(sub.row(), 1).data().toString(), "2.00 K");
    model.reportDirectorySizeError(sub);
    EXPECT_EQ(warningText(warnings), "/data/in/sub: Directory size is unavailable.");
    warnings.clear();
    model.refresh();
    model.reportDirectorySizeError(sub);
    EXPECT_TRUE(warnings.isEmpty()) << "the row is gone; the answer is dropped";
}

TEST(OperationsLostConnection, IsReportedAsADisconnect)
{
    // The delay holds the folder command on the server long enough for the connection to be cut
    // while the model waits for the answer.
    BrowserServer slow({"127.0.0.1", false, 4, {"--test-delay", "mkdirAsync=5000"}});
    ASSERT_TRUE(slow.started()) << slow.error();
    FileBrowserModel model;
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(model.setApi(slow.login(), id));
    QSignalSpy disconnected(&model, &FileBrowserModel::apiDisconnected);
    // Has to be armed before makeDirectory, which does not return until the command has ended or
    // failed.
    slow.dropConnectionsWhenLogged("Command mkdirAsync");
    EXPECT_FALSE(model.makeDirectory(QModelIndex(), RemotePath("/data/"), "late"));
    slow.joinDropper();
    ASSERT_TRUE(waitFor([&] { return (disconnected.count()) == (1); }, 10000));
    // The signal carries the id given to setApi, which tells a listener whose connection was lost.
    EXPECT_EQ(disconnected[0][0].toUuid(), id);
}

// A recording server answering just enough for a browser on the roots "/d/" and "C:/".
std::string answer(const std::string& request, uint32_t apiVersion, std::string& pending)
{
    // Commands run in two steps: the first request gets a request id, and getRequestResult then
    // fetches the outcome. The pending text remembers between the calls which command that outcome
    // belongs to.
    const std::string command = commandOf(request);
    const std::string ok = R"({"success": true, "message": "", "return": )";
    if (command == "getServerInfo")
        return ok + R"({"apiVersion": )" + std::to_string(apiVersion) + "}}";
    if (command != "getRequestResult") {
        // The suffix keeps a listing of "C:/" apart from one of "/d/", which would otherwise both
        // be "lsAsync".
        pending = command + (request.find("C:/") != std::string::npos ? "C" : "");
        return ok + R"({"requestId": 1}})";
    }
    if (pending == "lsRootsAsync")
        return ok + R"({"lsRoots": {"path": "", "files": [{"name": "/d/", "type": 2, "access": 7},
                                                         {"name": "C:/", "type": 2, "access": 7}]}}})";
    if (pending == "lsAsync")
        return ok + R"({"ls": {"path": "/d/", "files": [{"name": "old", "type": 2, "access": 7},
                                                       {"name": "f.txt", "type": 4, "access": 7}]}}})";
    if (pending == "lsAsyncC")
        return ok + R"({"ls": {"path": "C:/", "files": [{"name": "x", "type": 2, "access": 7}]}}})";
    return ok + "{}}";
}

// A sort by name after a rename places the row by its new name, also in a folder large enough for
// the proxy to rank its names ahead.
TEST_F(Operations, SortByNameFollowsARename)
{
    // Names run from f1000 to f2199, all of one length, so text order equals number order. With
    // a.txt and sub that makes 1202 rows.
    for (int i = 0; i < 1200; ++i)
        browser_test::writeFile(fixture.local("in/f" + std::to_string(1000 + i)));
    model.refresh();
    FileBrowserProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.sort(0, Qt::AscendingOrder);
    ASSERT_EQ(proxy.rowCount(), 1202);

    ASSERT_TRUE(model.renamePath(row("f1000"), RemotePath("zz")));
    // Descending order puts files ahead of folders, so the renamed "zz" leads and f2199 follows. A
    // rank kept from the old name f1000 would place it near the end.
    proxy.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(proxy.index(0, 0).data().toString(), "zz");
    EXPECT_EQ(proxy.index(1, 0).data().toString(), "f2199");
}

// The path and newPath of the last move.
std::pair<std::string, std::string> renameTexts(uint32_t apiVersion, const char* folder, const char* from,
                                                const char* to)
{
    // Declared before the peer because the peer's handler keeps a reference to it.
    std::string pending;
    CommandPeer peer([&](const std::string& request) { return answer(request, apiVersion, pending); });
    FileBrowserModel model;
    // The peer owns its connection.
    EXPECT_TRUE(model.setApi(zx::velmorant::SharedApi(&peer.api(), [](zx::velmorant::API*) {}), QUuid()));
    EXPECT_TRUE(model.navigateTo(RemotePath(folder)));
    // Drops the requests of the login and the listing, so the loop below sees those of the rename.
    peer.takeRequests();
    EXPECT_TRUE(model.renamePath(model.index(rowNamed(model, from), 0), RemotePath(to)));
    for (const std::string& request : peer.takeRequests()) {
        if (commandOf(request) != "mvAsync")
            continue;
        auto value = [&](const std::string& key) {
            // Searches for the key with both quotes and the colon, hence the 3 added to its
            // length. The opening quote also keeps "path" from matching inside "newPath".
            const size_t start = request.find("\"" + key + "\":") + key.size() + 3;
            const size_t open = request.find('"', start) + 1;
            return request.substr(open, request.find('"', open) - open);
        };
        return {value("path"), value("newPath")};
    }
    // With no move sent the texts are empty and the caller's comparison fails.
    return {};
}

TEST(RenameTexts, FollowTheServersVersion)
{
    using Texts = std::pair<std::string, std::string>;
    // From version 26 on a folder is sent with a closing slash in both paths, while a file has
    // none in either version.
    EXPECT_EQ(renameTexts(25, "/d/", "old", "new"), (Texts{"/d/old", "/d/new"}));
    EXPECT_EQ(renameTexts(26, "/d/", "old", "new"), (Texts{"/d/old/", "/d/new/"}));
    EXPECT_EQ(renameTexts(25, "/d/", "f.txt", "g.txt"), (Texts{"/d/f.txt", "/d/g.txt"}));
    EXPECT_EQ(renameTexts(26, "/d/", "f.txt", "g.txt"), (Texts{"/d/f.txt", "/d/g.txt"}));
    EXPECT_EQ(renameTexts(26, "C:/", "x", "y"), (Texts{"C:/x/", "C:/y/"}));
}

} // namespace

// Paths in the status line read as the server's own system writes them.
TEST(ShownPath, FollowsTheFormOfThePath)
{
    // A single leading slash gives forward slashes. A drive letter or a double leading slash gives
    // backslashes, and mixed separators are made alike in both directions.
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"/files/", "/files/"},
        {"/data\\in", "/data/in"},
        {"C:/files/", "C:\\files\\"},
        {"C:\\files/sub", "C:\\files\\sub"},
        {"//server/share/x", "\\\\server\\share\\x"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shownPath(RemotePath(c.path)).toStdString(), c.shown) << c.path;
}
