/*
 * Tests the model behind a list of files to send, its sorting proxy, and the two converters that
 * turn dragged rows or local URLs into FilesData. Model tests add items and read the outcome from
 * itemAt, data roles and the totals signals. An item whose logical path lies inside a listed
 * folder keeps its row but leaves the totals, and returns to them when the folder is removed.
 * Converter tests check which inputs become items and which are dropped or throw.
 */
#include "core/browser/dragdrop/browserdragpayload.h"
#include "core/browser/sendlist/filesdatafromurls.h"
#include "core/browser/sendlist/filesmodel.h"
#include "core/browser/sendlist/filesproxymodel.h"
#include "widgets/src/apptheme.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <fstream>

namespace fs = boost::filesystem;

namespace {

// The two paths differ by the /src prefix, so a test can tell which one was used. Without the file
// bit the size stays unset, as for a folder or a bare link.
FilesData item(const std::string& logical, uint16_t type = FilesData::FileType, uint64_t size = 10)
{
    FilesData d;
    d.path = "/src" + logical;
    d.logicalPath = logical;
    d.type = type;
    if (type & FilesData::FileType) {
        d.size = size;
        d.sizeStatus = FilesData::Known;
    }
    return d;
}

FilesData folder(const std::string& logical)
{
    return item(logical, FilesData::DirectoryType);
}

std::set<fs::path> includedIn(const FilesModel& model, int row)
{
    return model.itemAt(row).includedIn;
}

// Records signals from its construction on, so create it after any setup that should not count.
// The accessors need at least one recorded signal, because last() requires a list that is not
// empty.
struct TotalsSpy {
    explicit TotalsSpy(FilesModel& model)
        : size(&model, &FilesModel::sizeChanged), count(&model, &FilesModel::countChanged),
          ready(&model, &FilesModel::ready)
    {
    }
    qulonglong lastSize() const { return size.last().at(0).toULongLong(); }
    qulonglong lastCount() const { return count.last().at(0).toULongLong(); }
    bool lastReady() const { return ready.last().at(0).toBool(); }
    QSignalSpy size;
    QSignalSpy count;
    QSignalSpy ready;
};

class FilesModelTest : public ::testing::Test {
protected:
    FilesModel model;
    // Declared after model, so it is built on a finished model and destroyed first. It checks the
    // model's structure and signals on changes and aborts the run at a violation.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(FilesModelTest, FolderAddedFirstContainsLaterItem)
{
    TotalsSpy totals(model);
    model.addItem(folder("/a"));
    model.addItem(item("/a/b"));
    EXPECT_EQ(includedIn(model, 1), std::set<fs::path>{"/a"});
    EXPECT_TRUE(includedIn(model, 0).empty());
    EXPECT_EQ(totals.lastCount(), 1u);
    EXPECT_TRUE(model.data(model.index(1, 0), FilesModel::IncludedRole).toBool());
}

TEST_F(FilesModelTest, FolderAddedLaterTakesInOlderRows)
{
    model.addItem(item("/a/b"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    TotalsSpy totals(model);
    model.addItem(folder("/a"));
    EXPECT_EQ(includedIn(model, 0), std::set<fs::path>{"/a"});
    EXPECT_EQ(totals.lastCount(), 1u);
    bool row0Changed = false;
    for (const QList<QVariant>& args : changed) {
        // dataChanged carries the top-left and bottom-right index. One signal must start at row 0,
        // column 0 and end at column 2, so that views refresh the older row across its columns.
        const auto from = args.at(0).toModelIndex();
        const auto to = args.at(1).toModelIndex();
        row0Changed = row0Changed || (from.row() == 0 && from.column() == 0 && to.column() == 2);
    }
    EXPECT_TRUE(row0Changed);
}

TEST_F(FilesModelTest, ContainmentComparesWholeElements)
{
    model.addItem(folder("/a/b"));
    // This path begins with the text /a/b, but its second element is bc, not b, so it is outside.
    // The next item is two levels down and still inside.
    model.addItem(item("/a/bc"));
    model.addItem(item("/a/b/c/d"));
    EXPECT_TRUE(includedIn(model, 1).empty());
    EXPECT_EQ(includedIn(model, 2), std::set<fs::path>{"/a/b"});
}

TEST_F(FilesModelTest, ItemInsideTwoFoldersNamesTheSmallerPathInItsToolTip)
{
    model.addItem(item("/a/b/c"));
    model.addItem(folder("/a/b"));
    model.addItem(folder("/a"));
    EXPECT_EQ(includedIn(model, 0), (std::set<fs::path>{"/a", "/a/b"}));
    const QString tip = model.data(model.index(0, 0), Qt::ToolTipRole).toString();
    // The set is ordered by path, so /a is named although /a/b was added before it.
    EXPECT_TRUE(tip.startsWith("/a/b/c (already included in '/a')")) << tip.toStdString();
}

TEST_F(FilesModelTest, DuplicateAddsNoRowButRepeatsTheTotals)
{
    model.addItem(item("/a/x", FilesData::FileType, 5));
    TotalsSpy totals(model);
    // Same logical path, different size: the first row keeps its 5 bytes, yet the totals are sent
    // again, so a listener hears back even when no row is added.
    model.addItem(item("/a/x", FilesData::FileType, 7));
    EXPECT_EQ(model.rowCount(), 1);
    ASSERT_EQ(totals.size.count(), 1);
    EXPECT_EQ(totals.lastSize(), 5u);
    EXPECT_EQ(totals.lastCount(), 1u);
    EXPECT_TRUE(totals.lastReady());
}

TEST_F(FilesModelTest, RemovingAFolderReleasesItsItems)
{
    // The variant is static and outlives this test, so it is set for the colour checks and changed
    // to Dark at the end.
    AppTheme::currentVariant = AppTheme::Light;
    model.addItem(folder("/a"));
    model.addItem(item("/a/b"));
    EXPECT_EQ(model.data(model.index(1, 0), Qt::ForegroundRole).value<QBrush>().color(), AppTheme::color("cell_muted"));
    TotalsSpy totals(model);
    model.remove(model.index(0, 0));
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_TRUE(includedIn(model, 0).empty());
    EXPECT_EQ(totals.lastCount(), 1u);
    EXPECT_EQ(totals.lastSize(), 10u);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::ForegroundRole).value<QBrush>().color(), AppTheme::color("cell_text"));
    AppTheme::currentVariant = AppTheme::Dark;
}

TEST_F(FilesModelTest, ReadyWaitsForFolderSizesAndRefusesBareLinks)
{
    QSignalSpy added(&model, &FilesModel::directoryAdded);
    TotalsSpy totals(model);
    model.addItem(item("/d/f", FilesData::FileType, 100));
    EXPECT_TRUE(totals.lastReady());
    model.addItem(folder("/d/g"));
    EXPECT_FALSE(totals.lastReady());
    // One unknown size hides the sum: the 100 bytes already known are reported as 0 until the
    // folder's size arrives.
    EXPECT_EQ(totals.lastSize(), 0u);
    EXPECT_EQ(model.data(model.index(1, 1), FilesModel::SizeStatusRole).toInt(), int(FilesData::Calculating));

    ASSERT_EQ(added.count(), 1);
    // The signal gives the source path, not the logical one, and a persistent index by which the
    // answer finds its row.
    EXPECT_EQ(added.at(0).at(0).value<fs::path>(), fs::path("/src/d/g"));
    const auto sizeIndex = added.at(0).at(1).value<QPersistentModelIndex>();
    model.setDirectorySize(sizeIndex, 1000);
    EXPECT_TRUE(totals.lastReady());
    EXPECT_EQ(totals.lastSize(), 1100u);
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QString("1000 B"));

    // A link with neither the file nor the directory bit keeps the list from being ready, though
    // it still counts as the third item.
    model.addItem(item("/d/broken", FilesData::SymlinkType));
    EXPECT_FALSE(totals.lastReady());
    EXPECT_EQ(totals.lastCount(), 3u);
}

TEST_F(FilesModelTest, SizeAnswerForARemovedRowIsIgnored)
{
    QSignalSpy added(&model, &FilesModel::directoryAdded);
    model.addItem(folder("/x"));
    model.addItem(folder("/y"));
    const auto xIndex = added.at(0).at(1).value<QPersistentModelIndex>();
    const auto yIndex = added.at(1).at(1).value<QPersistentModelIndex>();
    // Removing row 0 invalidates xIndex and moves yIndex from row 1 to row 0. With plain row
    // numbers the 5 meant for /x would land in /y.
    model.remove(model.index(0, 0));
    model.setDirectorySize(xIndex, 5);
    model.setDirectorySize(yIndex, 7);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.itemAt(0).logicalPath, fs::path("/y"));
    EXPECT_EQ(model.itemAt(0).size, 7u);
}

TEST_F(FilesModelTest, ClearedListReportsNothingReady)
{
    model.addItem(item("/a"));
    TotalsSpy totals(model);
    model.clear();
    EXPECT_EQ(totals.lastSize(), 0u);
    EXPECT_EQ(totals.lastCount(), 0u);
    // An empty list has no size outstanding, but it has nothing to send either, so it is not
    // ready.
    EXPECT_FALSE(totals.lastReady());
}

TEST(FilesModelLogicalRoot, DeepestFolderHoldingAllTopLevelItems)
{
    struct Case {
        std::vector<std::string> paths;
        std::string root;
    };
    // The root is the common part of the items' parent folders: /data/x and /data/y meet in /data,
    // /a and /b only in /. Different drives share nothing, which gives an empty path.
    const Case cases[] = {
        {{"/data/x/f"}, "/data/x"},
        {{"/data/x/f", "/data/y/g"}, "/data"},
        {{"/data/x/f", "/data/x/g"}, "/data/x"},
        {{"/a/f", "/b/g"}, "/"},
        {{"C:/a/f", "D:/b/g"}, ""},
    };
    for (const Case& c : cases) {
        FilesModel model;
        for (const std::string& p : c.paths)
            model.addItem(item(p));
        EXPECT_EQ(model.logicalRootPath(), fs::path(c.root)) << c.paths.front();
    }
}

TEST(FilesModelLogicalRoot, FolderThatTakesInTheFirstRowMovesTheRoot)
{
    FilesModel model;
    model.addItem(item("/data/x/f"));
    model.addItem(item("/data/x/g"));
    // Both files are now inside /data/x, so that folder is the one top-level item and its parent
    // is the root. Removing it makes the files top-level again, and the root moves back down.
    model.addItem(folder("/data/x"));
    EXPECT_EQ(model.logicalRootPath(), fs::path("/data"));
    model.remove(model.index(2, 0));
    EXPECT_EQ(model.logicalRootPath(), fs::path("/data/x"));
}

TEST(FilesProxyModel, SizesAndTimesSortAsNumbers)
{
    FilesModel model;
    // The values make text order wrong: "10" sorts before "9", and so does "100". The larger item
    // is also added first, so a proxy that did not sort would fail too.
    FilesData nine = item("/n", FilesData::FileType, 9);
    nine.mtime = 9;
    nine.mtimeStatus = FilesData::Known;
    FilesData ten = item("/t", FilesData::FileType, 10);
    ten.mtime = 100;
    ten.mtimeStatus = FilesData::Known;
    model.addItem(ten);
    model.addItem(nine);
    model.addItem(folder("/f")); // size still being calculated
    FilesProxyModel proxy;
    proxy.setSortRole(Qt::EditRole);
    proxy.setSourceModel(&model);

    auto column = [&](int c) {
        QStringList paths;
        for (int row = 0; row < proxy.rowCount(); ++row)
            paths << proxy.index(row, 0).data().toString();
        return paths;
    };
    proxy.sort(1);
    EXPECT_EQ(column(1), (QStringList{"/f", "/n", "/t"}));
    proxy.sort(2);
    EXPECT_EQ(column(2), (QStringList{"/f", "/n", "/t"}));
    proxy.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(column(0), (QStringList{"/t", "/n", "/f"}));
}

TEST(FilesModelTexts, CellsByStatus)
{
    FilesModel model;
    FilesData unknown = item("/u", FilesData::DirectoryType);
    model.addItem(unknown);
    FilesData file = item("/f", FilesData::FileType, 1536);
    file.mtimeStatus = FilesData::Known; // mtime 0: no date
    model.addItem(file);
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QString("1.50 K"));
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), QString());
    // A known time of 0 gives an empty cell above, whereas a time that was never set gives this
    // text.
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QString("(n/a)"));
    EXPECT_TRUE(model.data(model.index(0, 0), Qt::ToolTipRole).toString().endsWith(
        "Size is being calculated...\nA transfer may not be started while any item in the queue remains in this state."));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QString("Size"));
    EXPECT_EQ(model.headerData(3, Qt::Vertical).toString(), QString());
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    // The model is flat: rows have no children, so an index under a valid parent is invalid.
    EXPECT_FALSE(model.index(0, 0, model.index(0, 0)).isValid());
}

// Payload rows -------------------------------------------------------------------------------

QStringList payloadRow(const QString& full, const QString& relative, int type = 4)
{
    // The order of the texts matters: full path, relative path and type come first; size is the
    // fifth, followed by the modification time in seconds and in microseconds. Type 2 gives an
    // unavailable size even though the size text is filled in.
    return {full, relative, QString::number(type), "0", "2048", "1700000000", "1700000000123456", "7"};
}

TEST(BrowserPayload, RowsBecomeItemsInTheDropFolder)
{
    // The third row is cut to six texts, so the first call skips it and the call that asks for six
    // accepts it.
    const QList<QStringList> rows = {payloadRow("/srv/a/one.txt", "a/one.txt"),
                                     payloadRow("/srv/a/sub", "a/sub", 2),
                                     payloadRow("/srv/short", "short").mid(0, 6)};
    const QList<FilesData> items = BrowserDragPayload::toFilesData(rows, "/in");
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].path, fs::path("/srv/a/one.txt"));
    // With a drop folder only the last element of the relative path is used; with an empty folder
    // the relative path stays whole, as the second call shows.
    EXPECT_EQ(items[0].logicalPath, fs::path("/in/one.txt"));
    EXPECT_EQ(items[0].size, 2048u);
    EXPECT_EQ(items[0].sizeStatus, int(FilesData::Known));
    EXPECT_EQ(items[0].mtime, 1700000000);
    EXPECT_EQ(items[0].mtimeusStatus, int(FilesData::Known));
    EXPECT_EQ(items[1].logicalPath, fs::path("/in/sub"));
    EXPECT_EQ(items[1].sizeStatus, int(FilesData::Unavailable));

    // The tree view reads six texts and leaves mtimeus unset.
    const QList<FilesData> six = BrowserDragPayload::toFilesData(rows, "", 6);
    ASSERT_EQ(six.size(), 3);
    EXPECT_EQ(six[0].logicalPath, fs::path("a/one.txt"));
    EXPECT_EQ(six[0].mtimeusStatus, int(FilesData::Unavailable));
}

TEST(BrowserPayload, NamesThatWouldLeaveTheFolderAreRefused)
{
    const QList<QStringList> rows = {payloadRow("/srv/x/..", "x/.."),   payloadRow("/srv/.", "."),
                                     payloadRow("/", "/"),               payloadRow("C:/", "C:/"),
                                     payloadRow("/srv/up", "../up"),     payloadRow("/srv/ok/", "ok/")};
    // Only the last element matters here, so ../up becomes up and ok/ becomes ok, while "..", "."
    // and bare roots leave no name to append and are dropped.
    const QList<FilesData> intoFolder = BrowserDragPayload::toFilesData(rows, "/in");
    ASSERT_EQ(intoFolder.size(), 2);
    EXPECT_EQ(intoFolder[0].logicalPath, fs::path("/in/up"));
    EXPECT_EQ(intoFolder[1].logicalPath, fs::path("/in/ok"));
    // Without a folder the relative path itself is listed, so ".." anywhere is refused.
    const QList<FilesData> asListed = BrowserDragPayload::toFilesData(rows, "");
    ASSERT_EQ(asListed.size(), 1);
    EXPECT_EQ(asListed[0].logicalPath, fs::path("ok/"));
}

TEST(BrowserPayload, OnlyThePrivateFormatDecodes)
{
    const QList<QStringList> rows = {payloadRow("/srv/a", "a")};
    std::unique_ptr<QMimeData> mime(BrowserDragPayload::toMimeData(rows));
    ASSERT_TRUE(mime);
    EXPECT_FALSE(mime->hasText());
    EXPECT_EQ(BrowserDragPayload::fromMimeData(mime.get()), rows);

    QMimeData foreign;
    // The right content under the wrong format: encoded rows placed as plain text are ignored.
    foreign.setText(BrowserDragPayload::encode(rows));
    EXPECT_TRUE(BrowserDragPayload::fromMimeData(&foreign).isEmpty());

    // The last sample is a valid encoding with extra characters behind it; the whole text is
    // refused rather than yielding the rows in front.
    for (const QString& junk : {QString("hello world"), QString("AAAA"), QString("@@@@"),
                                BrowserDragPayload::encode(rows) + "AAAA"})
        EXPECT_TRUE(BrowserDragPayload::decode(junk).isEmpty()) << junk.toStdString();
    EXPECT_TRUE(BrowserDragPayload::decode(QString(BrowserDragPayload::kMaxTextBytes + 4, 'A')).isEmpty());
    EXPECT_EQ(BrowserDragPayload::toMimeData({}), nullptr);
}

// Local files --------------------------------------------------------------------------------

class LocalFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = fs::path(dir.path().toStdString());
        fs::create_directory(root / "folder");
        // The stream is a temporary, closed at the end of this statement, so the five bytes are in
        // the file before a test reads its size.
        std::ofstream(root / "file.bin") << "12345";
    }
    QUrl url(const std::string& local) const { return QUrl::fromLocalFile(QString::fromStdString(local)); }

    QTemporaryDir dir;
    fs::path root;
};

TEST_F(LocalFiles, FolderWithTrailingSeparatorIsTheFolderItself)
{
    // Nothing follows the trailing slash, so taking the text behind the last separator would give
    // an empty name; the item must still be called folder.
    const QList<FilesData> items = filesDataFromUrls({url((root / "folder").string() + "/"), url((root / "file.bin").string())}, "/in");
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].logicalPath, fs::path("/in/folder"));
    EXPECT_EQ(items[0].type, FilesData::DirectoryType);
    EXPECT_EQ(items[0].path, root / "folder");
    EXPECT_EQ(items[1].type, FilesData::FileType);
    EXPECT_EQ(items[1].size, 5u);
    EXPECT_EQ(items[1].sizeStatus, int(FilesData::Known));
    EXPECT_EQ(items[1].mtimeStatus, int(FilesData::Known));
    EXPECT_GT(items[1].mtime, 0);
    EXPECT_EQ(filesDataFromUrls({url((root / "file.bin").string())}, "")[0].logicalPath, fs::path("file.bin"));
}

TEST_F(LocalFiles, LinksAreFollowedToTheirTargets)
{
    // This relative target is resolved against the link's own directory, not the working
    // directory.
    fs::create_symlink("file.bin", root / "rel-link");
    fs::create_directory_symlink(root / "folder", root / "dir-link");
    const QList<FilesData> items = filesDataFromUrls({url((root / "rel-link").string()), url((root / "dir-link").string())}, "/in");
    ASSERT_EQ(items.size(), 2);
    // The link bit stays, joined with the kind of the target, while path and size describe the
    // target.
    EXPECT_EQ(items[0].type, FilesData::SymlinkType | FilesData::FileType);
    EXPECT_EQ(items[0].path, root / "file.bin");
    EXPECT_EQ(items[0].size, 5u);
    EXPECT_EQ(items[1].type, FilesData::SymlinkType | FilesData::DirectoryType);
}

TEST_F(LocalFiles, BrokenLinkOrMissingFileFailsTheWholeDrop)
{
    fs::create_symlink(root / "gone", root / "broken");
    // The first file would convert, but one bad URL throws for the whole list, so the caller gets
    // no partial result.
    EXPECT_THROW(filesDataFromUrls({url((root / "file.bin").string()), url((root / "broken").string())}, "/in"),
                 std::exception);
    EXPECT_THROW(filesDataFromUrls({url((root / "missing").string())}, "/in"), std::exception);
    EXPECT_THROW(filesDataFromUrls({url((root / "folder").string() + "/..")}, "/in"), std::exception);
}

} // namespace
