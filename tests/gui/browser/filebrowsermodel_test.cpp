/*
 * Checks the file browser's model and its listing cache without a server. Entries built by hand go
 * in through insertEntries, and the tests read back rows, roles, flags and signals, which shows
 * what is filtered and how it is announced. The cache tests pass in a clock that reads a local
 * variable, so a minute passes by adding to a number.
 */
#include "core/browser/tree/filebrowsermodel.h"

#include "core/browser/dragdrop/browserdragpayload.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QSignalSpy>

using zx::velmorant::FileEntry;
using zx::velmorant::RemotePath;

namespace {

// The microsecond time is derived from the seconds, so 34 becomes 34000000. By default an entry
// has full access and no time.
FileEntry entry(const std::string& path, uint16_t type, int32_t access = 7, uint64_t size = 0, int64_t mtime = 0)
{
    FileEntry e;
    e.path = RemotePath(path);
    e.type = type;
    e.access = access;
    e.size = size;
    e.mtime = mtime;
    e.mtimeus = uint64_t(mtime) * 1000000;
    return e;
}

// The names of the top-level rows, in order.
std::vector<std::string> topNames(const FileBrowserModel& model)
{
    std::vector<std::string> names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.push_back(model.index(row, 0).data().toString().toStdString());
    return names;
}

// An invalid index stands for the current folder, so it has a path but no display text.
TEST(FileBrowserModel, FreshModelIsEmptyAndSitsAtTheTop)
{
    FileBrowserModel model;
    // The tester follows the model's signals and aborts the run as soon as the model breaks the
    // rules of Qt's item models.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.data(QModelIndex(), FileBrowserModel::FilePathRole).toString(), "/");
    EXPECT_FALSE(model.data(QModelIndex(), Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.isBusy());
}

TEST(FileBrowserModel, OneListingIsOneInsertionOfTheShownRows)
{
    FileBrowserModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy loads(&model, &FileBrowserModel::filesListLoad);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // Three of the ten entries drop out: the dot file, the one flagged NeverShown and the one with
    // access 0. "always" also has access 0, but its AlwaysShown flag outweighs that, which leaves
    // seven.
    const std::vector<FileEntry> entries = {
        entry("/f1", FileEntry::File),          entry("/.profile", FileEntry::File),
        entry("/d1", FileEntry::Folder),        entry("/never", FileEntry::File | FileEntry::NeverShown),
        entry("/a.b", FileEntry::Folder),       entry("/noaccess", FileEntry::File, 0),
        entry("/l1", FileEntry::SymbolicLink),  entry("/always", FileEntry::File | FileEntry::AlwaysShown, 0),
        entry("/f2", FileEntry::File),          entry("/f3", FileEntry::File),
    };
    model.insertEntries(QModelIndex(), entries);

    ASSERT_EQ(loads.count(), 2);
    // The total counts the rows to be shown, 7, and not the 10 entries received. The closing
    // signal reports 7 of 7.
    EXPECT_EQ(loads[0], (QList<QVariant>{true, QVariant::fromValue(size_t(0)), QVariant::fromValue(size_t(7))}));
    EXPECT_EQ(loads[1], (QList<QVariant>{false, QVariant::fromValue(size_t(7)), QVariant::fromValue(size_t(7))}));
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    // The last row is inclusive, so 0 to 6 covers all seven rows in one insertion.
    EXPECT_EQ(inserted[0][2].toInt(), 6);
    // Rows keep the order of the listing; the model puts neither folders nor names first.
    EXPECT_EQ(topNames(model), (std::vector<std::string>{"f1", "d1", "a.b", "l1", "always", "f2", "f3"}));

    // A folder can be expanded (placeholder child); a file cannot.
    EXPECT_EQ(model.rowCount(model.index(1, 0)), 1);
    // Type 0 tells the placeholder from a real entry. It gives the folder a child to expand before
    // its content has been listed.
    EXPECT_EQ(model.index(0, 0, model.index(1, 0)).data(FileBrowserModel::FileTypeRole).toInt(), 0);
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemNeverHasChildren);
    EXPECT_FALSE(model.flags(model.index(1, 0)) & Qt::ItemNeverHasChildren);
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    // Renaming works on the name column alone, so the other columns of the same row are not
    // editable.
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
}

// The filter works at insertion: entries dropped the first time were not kept, so they are
// inserted again once the switches are on.
TEST(FileBrowserModel, HiddenAndNoAccessRowsFollowTheirSwitches)
{
    FileBrowserModel model;
    const std::vector<FileEntry> entries = {entry("/.profile", FileEntry::File), entry("/locked", FileEntry::File, 0)};
    model.insertEntries(QModelIndex(), entries);
    EXPECT_EQ(model.rowCount(), 0);
    model.setShowHidden(true);
    model.setShowNoAccess(true);
    model.insertEntries(QModelIndex(), entries);
    EXPECT_EQ(topNames(model), (std::vector<std::string>{".profile", "locked"}));
}

TEST(FileBrowserModel, AllHiddenAnnouncesNothing)
{
    FileBrowserModel model;
    QSignalSpy loads(&model, &FileBrowserModel::filesListLoad);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // The first entry is hidden by its leading dot, the second by the bit 0x20 in its type.
    model.insertEntries(QModelIndex(), {entry("/.a", FileEntry::File), entry("/b", FileEntry::File | 0x20)});
    // The pair of load signals comes even when nothing is shown, so a listener that began a
    // loading state can end it. No row insertion is announced, as there is no range to name.
    ASSERT_EQ(loads.count(), 2);
    EXPECT_EQ(loads[0][2].value<size_t>(), 0u);
    EXPECT_FALSE(loads[1][0].toBool());
    EXPECT_EQ(inserted.count(), 0);
}

TEST(FileBrowserModel, RowsOutsideTheListedFolderAreRefused)
{
    FileBrowserModel model;
    // The current folder is "/": only its own children may become rows.
    model.insertEntries(QModelIndex(), {entry("/ok", FileEntry::File), entry("/..", FileEntry::Folder),
                                        entry("/.", FileEntry::Folder), entry("/a/b", FileEntry::File),
                                        entry("/elsewhere/c", FileEntry::File), entry("relative", FileEntry::File)});
    // One of six is left. The names "." and "..", a path one level deeper, a child of another
    // folder and a relative path are all dropped, which keeps a listing from placing rows outside
    // its folder.
    EXPECT_EQ(topNames(model), std::vector<std::string>{"ok"});
}

TEST(FileBrowserModel, TextsAndRoles)
{
    FileBrowserModel model;
    const int64_t when = 1700000000;
    // Access is a sum of 4 for r, 2 for w and 1 for x: 5 reads "r-x", and the 6 of file.txt reads
    // "rw-".
    FileEntry shared = entry("/shared", FileEntry::Folder, 5);
    shared.feature = FileEntry::SharedFolder;
    model.insertEntries(QModelIndex(), {entry("/file.txt", FileEntry::File, 6, 4096, when), shared,
                                        entry("/zero", FileEntry::File, 4, 0, 0),
                                        entry("/negative", FileEntry::File, 4, 1, -5)});
    const QModelIndex file = model.index(0, 0);
    const QModelIndex folder = model.index(1, 0);
    // 4096 / 1024 = 4, shown with two decimals.
    EXPECT_EQ(model.index(0, 1).data().toString(), "4.00 K");
    // A folder has no size text until one is stored for it, as happens at the end of this test.
    EXPECT_FALSE(model.index(1, 1).data().isValid());
    // The folder was built without a time. Time 0 reads "(n/a)", while a negative one gives an
    // empty text.
    EXPECT_EQ(model.index(1, 2).data().toString(), "(n/a)");
    EXPECT_EQ(model.index(2, 2).data().toString(), "(n/a)");
    EXPECT_EQ(model.index(3, 2).data().toString(), "");
    EXPECT_FALSE(model.index(0, 2).data().toString().isEmpty());
    EXPECT_EQ(model.index(0, 3).data().toString(), "rw-");
    EXPECT_EQ(model.index(1, 3).data().toString(), "r-x");
    EXPECT_EQ(model.index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));
    EXPECT_EQ(file.data(Qt::EditRole).toString(), "file.txt");
    EXPECT_EQ(file.data(FileBrowserModel::FilePathRole).toString(), "/file.txt");
    EXPECT_EQ(file.data(FileBrowserModel::FileSizeRole).toULongLong(), 4096u);
    EXPECT_EQ(file.data(FileBrowserModel::MtimeRole).toULongLong(), uint64_t(when));
    EXPECT_EQ(file.data(FileBrowserModel::MtimeUsRole).toULongLong(), uint64_t(when) * 1000000);
    EXPECT_EQ(folder.data(FileBrowserModel::MtimeUsRole).toInt(), 0);
    EXPECT_EQ(folder.data(FileBrowserModel::FeatureRole).toInt(), 1);
    EXPECT_EQ(folder.data(FileBrowserModel::AccessRole).toInt(), 5);
    // Roles without a value for this row answer with an invalid variant, not with an empty text or
    // zero.
    EXPECT_FALSE(file.data(Qt::UserRole + 4).isValid());
    EXPECT_FALSE(file.data(Qt::UserRole + 9).isValid());
    EXPECT_FALSE(file.data(Qt::DecorationRole).value<QIcon>().isNull());

    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Path");
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), "Access");
    // Section 5 lies beyond the four columns and still gets a valid but empty text; an unsupported
    // role gets an invalid variant.
    const QVariant beyond = model.headerData(5, Qt::Horizontal);
    EXPECT_TRUE(beyond.isValid());
    EXPECT_EQ(beyond.toString(), "");
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    // A stored folder size shows in the size column.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Takes a persistent index, which stays right if rows move before a size arrives. One
    // dataChanged is enough for views to repaint.
    model.storeDirectorySize(QPersistentModelIndex(folder), 4096);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.index(1, 1).data().toString(), "4.00 K");
}

TEST(FileBrowserModel, DragPayloadRoundTrip)
{
    FileBrowserModel model;
    // No rows means no payload object at all, so callers must expect null.
    EXPECT_EQ(model.mimeData({}), nullptr);
    model.insertEntries(QModelIndex(), {entry("/f", FileEntry::File, 6, 12, 34)});
    // mimeData passes ownership to its caller, hence the unique_ptr.
    std::unique_ptr<QMimeData> mime(model.mimeData({model.index(0, 0)}));
    ASSERT_TRUE(mime);
    EXPECT_FALSE(mime->hasText());
    const QList<QStringList> rows = BrowserDragPayload::fromMimeData(mime.get());
    ASSERT_EQ(rows.size(), 1);
    // The entry's numbers travel as texts: size 12, time 34, the same time as 34000000
    // microseconds, and access 6.
    EXPECT_EQ(rows[0], (QStringList{"/f", "/f", "4", "0", "12", "34", "34000000", "6"}));
    // Bytes that are not a payload decode to an empty list and not to an error.
    EXPECT_TRUE(BrowserDragPayload::decode("not a payload").isEmpty());
}

TEST(FileBrowserModel, CacheIsFreshForSixtySeconds)
{
    int64_t now = 1000;
    ListingCache cache([&] { return now; });
    // Returns the stored vector, already sized to one entry, to be filled in place. It is filed
    // with a trailing slash and read without one, so both spellings must lead to the same listing.
    std::vector<FileEntry>& stored = cache.entryFor(RemotePath("/data/in/"), 1);
    stored[0] = entry("/data/in/a", FileEntry::File);
    std::vector<FileEntry> read;
    // The clock counts microseconds: 59 s after storing the listing is served, and 2 s later, at
    // 61 s, it has expired.
    now += 59000000;
    EXPECT_TRUE(cache.lookup(RemotePath("/data/in"), read));
    ASSERT_EQ(read.size(), 1u);
    now += 2000000;
    EXPECT_FALSE(cache.lookup(RemotePath("/data/in/"), read));
    cache.entryFor(RemotePath("/data/in"), 0);
    cache.erase(RemotePath("/data/in/"));
    EXPECT_FALSE(cache.lookup(RemotePath("/data/in"), read));
}

// A day of browsing keeps no more than the fresh listings, and never more than the bound.
TEST(FileBrowserModel, CacheDropsStaleListingsAndStaysBounded)
{
    int64_t now = 1000;
    ListingCache cache([&] { return now; });
    cache.store(RemotePath("/big"), std::vector<FileEntry>(20000));
    // One microsecond past the lifetime, so storing the next listing throws this one out and 3
    // entries are left of 20003.
    now += ListingCache::kLifetimeUs + 1;
    cache.store(RemotePath("/small"), std::vector<FileEntry>(3));
    EXPECT_EQ(cache.entryCount(), 3u) << "the stale listing of /big is gone";

    // Twelve folders of 20000 make 240000 entries within 12 ms. None is stale by then, so it is
    // the bound that pushes out the oldest.
    for (int folder = 0; folder < 12; ++folder) {
        now += 1000;
        cache.store(RemotePath("/f" + std::to_string(folder)), std::vector<FileEntry>(20000));
        EXPECT_LE(cache.entryCount(), ListingCache::kMaxEntries);
    }
    std::vector<FileEntry> read;
    EXPECT_TRUE(cache.lookup(RemotePath("/f11"), read)) << "the newest listing stays";
    EXPECT_EQ(read.size(), 20000u);
    EXPECT_FALSE(cache.lookup(RemotePath("/f0"), read)) << "the oldest went first";
    // One listing larger than the bound is still kept: it is the one being shown.
    cache.store(RemotePath("/huge"), std::vector<FileEntry>(ListingCache::kMaxEntries + 1));
    EXPECT_TRUE(cache.lookup(RemotePath("/huge"), read));

    // Left alone, the stale listings go too.
    now += ListingCache::kLifetimeUs + 1;
    cache.store(RemotePath("/late"), std::vector<FileEntry>(2));
    // The result tells whether anything is still stored: true with the two entries of /late, false
    // once they have expired as well.
    EXPECT_TRUE(cache.dropStale()) << "the fresh one stays";
    EXPECT_EQ(cache.entryCount(), 2u);
    now += ListingCache::kLifetimeUs + 1;
    EXPECT_FALSE(cache.dropStale());
    EXPECT_EQ(cache.entryCount(), 0u);
}

TEST(FileBrowserModel, WithoutConnectionLoadingEndsEmpty)
{
    FileBrowserModel model;
    QSignalSpy loads(&model, &FileBrowserModel::filesListLoad);
    // Loading without a connection counts as done: it returns true, leaves no rows and still sends
    // the closing load signal. Making a folder has nothing to fall back on and returns false.
    EXPECT_TRUE(model.loadCurrentDirectory(false));
    EXPECT_EQ(model.rowCount(), 0);
    ASSERT_FALSE(loads.isEmpty());
    EXPECT_FALSE(loads.last()[0].toBool());
    EXPECT_FALSE(model.makeDirectory(QModelIndex(), RemotePath("/"), "x"));
}

} // namespace
