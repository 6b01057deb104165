/*
 * Tests the remote file tree from its sorting up to the widget. The first tests fill a model by
 * hand, without a server, and check the proxy's order, the name ranks, the helpers that trim a
 * selection, and the view's texts, columns, menu and shortcuts. The later ones drive the view
 * against a live server and compare the tree with the disk. A refresh of the view runs after a
 * delay, so those tests wait for it to end, and a deletion blocks in a modal dialog, so its answer
 * is set up beforehand.
 */
#include "ui/browser/tree/filebrowsertreeview.h"

#include "browsertestsupport.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "core/browser/tree/filebrowserproxymodel.h"
#include "core/browser/tree/filenameranks.h"
#include "core/browser/tree/indexordering.h"
#include "ui/common/dialogs/messagedialog.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

using browser_test::BrowserServer;
using zx::velmorant::FileEntry;
using zx::velmorant::RemotePath;

namespace {

// Builds a listing entry as a server would send it, with full paths and the type bits given by the
// caller.
FileEntry entry(const std::string& path, uint16_t type, uint64_t size = 0, int64_t mtime = 0)
{
    FileEntry e;
    e.path = RemotePath(path);
    e.type = type;
    e.access = 7;
    e.size = size;
    e.mtime = mtime;
    // Holds the same time in microseconds, so 30 seconds become 30000000. The cast comes before
    // the product, which keeps it in 64 bits.
    e.mtimeus = uint64_t(mtime) * 1000000;
    return e;
}

// Collects the names from top to bottom. Whatever column is asked for, the text is read from
// column 0 of the same row.
std::vector<std::string> order(const QAbstractItemModel& model, int column = 0)
{
    std::vector<std::string> names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.push_back(model.index(row, column).sibling(row, 0).data().toString().toStdString());
    return names;
}

bool exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

TEST(FileBrowserProxyModel, SortsFoldersFilesRootsThenNames)
{
    FileBrowserModel model;
    // The sizes go beyond 32 bits on purpose. Cut to 32 bits, 5 GiB would become 1 GiB and 4 GiB
    // would become 0, and B.txt would wrongly come before the 1024 bytes of c.txt.
    const uint64_t gib = uint64_t(1) << 30;
    model.insertEntries(QModelIndex(), {entry("/a.txt", FileEntry::File, 5 * gib, 30), entry("/zeta", FileEntry::Folder),
                                        entry("/Beta", FileEntry::Folder), entry("/B.txt", FileEntry::File, 4 * gib, 10),
                                        entry("/link", FileEntry::Folder | FileEntry::SymbolicLink),
                                        entry("/c.txt", FileEntry::File, 1024, 20)});
    FileBrowserProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.sort(0, Qt::AscendingOrder);
    // The link to a folder sorts among the folders. Within a group capitals come before small
    // letters, so "B.txt" precedes "a.txt".
    EXPECT_EQ(order(proxy), (std::vector<std::string>{"Beta", "link", "zeta", "B.txt", "a.txt", "c.txt"}));
    proxy.sort(0, Qt::DescendingOrder);
    // Descending order turns the groups round as well, so a file comes first and not a folder.
    EXPECT_EQ(order(proxy).front(), "c.txt");
    proxy.sort(1, Qt::AscendingOrder);
    const std::vector<std::string> bySize = order(proxy);
    // Looks at the three files at the end, since the folders all have size 0 and their order among
    // themselves is not the point here.
    EXPECT_EQ(std::vector<std::string>(bySize.end() - 3, bySize.end()),
              (std::vector<std::string>{"c.txt", "B.txt", "a.txt"}));
    proxy.sort(2, Qt::AscendingOrder);
    // The times are 10, 20 and 30 for B.txt, c.txt and a.txt, an order that neither name nor size
    // would give.
    const std::vector<std::string> byTime = order(proxy);
    EXPECT_EQ(std::vector<std::string>(byTime.end() - 3, byTime.end()),
              (std::vector<std::string>{"B.txt", "c.txt", "a.txt"}));

    // Text order is QString's: a character above U+FFFF (a surrogate pair) sorts before U+FFFD.
    FileBrowserModel wide;
    wide.insertEntries(QModelIndex(), {entry("/\xef\xbf\xbd", FileEntry::File), entry("/\xf0\x9f\x98\x80", FileEntry::File),
                                       entry("/z", FileEntry::File)});
    // The same proxy gets another source model, so nothing it worked out for the first model may
    // affect this order. By UTF-8 bytes the last two names would change places, as 0xf0 is above
    // 0xef.
    proxy.setSourceModel(&wide);
    proxy.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(order(proxy), (std::vector<std::string>{"z", "\xf0\x9f\x98\x80", "\xef\xbf\xbd"}));

    FileBrowserModel roots;
    FileEntry root = entry("/r/", FileEntry::RootFolder);
    roots.insertEntries(QModelIndex(), {root, entry("/f", FileEntry::File), entry("/d", FileEntry::Folder)});
    proxy.setSourceModel(&roots);
    proxy.sort(0, Qt::AscendingOrder);
    // A root folder comes after folders and files and shows its whole path, slashes included.
    EXPECT_EQ(order(proxy), (std::vector<std::string>{"d", "f", "/r/"}));
}

// Passes the length along, so a name with a zero byte inside is converted whole and not cut there.
QString text(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Names that share long prefixes, hold a zero byte, or sit where UTF-8 and UTF-16 order differ.
TEST(FileNameRanks, FollowQStringOrderWithinGroups)
{
    // The names with a zero byte are built with an explicit length, because a plain literal would
    // end at that byte. "entry000001-10" comes before "entry000001-9", as text order compares '1'
    // with '9' and knows no numbers.
    const std::vector<std::string> names = {"", "a", "A", "a", "ab", "abcdefgh", "abcdefghi", "abcdefgh\x01",
                                            "abcdefgg~", std::string("ab\0c", 4), std::string("ab\0", 3),
                                            "\xef\xbf\xbd", "\xee\x80\x80", "\xf0\x9f\x98\x80",
                                            "\xf4\x8f\xbf\xbf", "\xed\x9f\xbf", "z", "entry000001-10",
                                            "entry000001-9"};
    // Each third row is a file and the rest are folders, so neighbours in text order often fall
    // into different groups. The two rows named "a" do too, at positions 1 and 3.
    std::vector<FileNameRanks::Row> rows;
    for (size_t i = 0; i < names.size(); ++i)
        rows.push_back({uint16_t(i % 3 == 0 ? FileEntry::File : FileEntry::Folder), names[i]});
    const FileNameRanks ranks(nullptr, rows);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Compares each pair in both directions, and each row with itself. A missing or an extra
        // "less" shows up either way.
        for (size_t j = 0; j < rows.size(); ++j) {
            const bool textLess = text(names[i]) < text(names[j]);
            EXPECT_EQ(FileNameRanks::nameLess(names[i], names[j]), textLess) << i << " " << j;
            // The group decides first and the text counts within a group. QString's own comparison
            // serves as the reference for both nameLess and the ranks.
            const bool less = rows[i].group != rows[j].group ? rows[i].group < rows[j].group : textLess;
            EXPECT_EQ(ranks.rank(int(i)) < ranks.rank(int(j)), less) << i << " " << j;
        }
    }
}

TEST(FileBrowserProxyModel, SortsALargeFolderByName)
{
    std::vector<FileEntry> entries;
    for (int i = 0; i < 3000; ++i)
        entries.push_back(entry("/n" + std::to_string(i), i % 7 == 0 ? FileEntry::Folder : FileEntry::File));
    // The fixed seed gives the same shuffled order on each run with the same library, so a failure
    // can be repeated.
    std::shuffle(entries.begin(), entries.end(), std::mt19937(3));
    FileBrowserModel model;
    model.insertEntries(QModelIndex(), entries);
    FileBrowserProxyModel proxy;
    proxy.setSourceModel(&model);
    for (const Qt::SortOrder sortOrder : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        proxy.sort(0, sortOrder);
        std::vector<std::pair<bool, QString>> expected;
        for (const FileEntry& e : entries)
            expected.emplace_back(e.type == FileEntry::File, text(e.path.genericString()).mid(1));
        std::sort(expected.begin(), expected.end());
        // Reversing the whole list is right because no two names are equal, so there are no ties
        // whose order could differ.
        if (sortOrder == Qt::DescendingOrder)
            std::reverse(expected.begin(), expected.end());
        std::vector<std::string> names;
        for (const auto& [isFile, name] : expected)
            names.push_back(name.toStdString());
        EXPECT_EQ(order(proxy), names);
    }
}

TEST(IndexOrdering, ReduceToTopmost)
{
    FileBrowserModel model;
    model.insertEntries(QModelIndex(), {entry("/d1", FileEntry::Folder), entry("/d2", FileEntry::Folder),
                                        entry("/top.txt", FileEntry::File)});
    const QModelIndex d1 = model.index(0, 0);
    model.fetchMore(d1); // no connection: the placeholder goes, nothing is listed
    // With the placeholder gone these two become rows 0 and 1 of d1, which the indexes below count
    // on.
    model.insertEntries(d1, {entry("/d1/f", FileEntry::File), entry("/d1/sub", FileEntry::Folder)});
    const QModelIndex d2 = model.index(1, 0);
    const QModelIndex top = model.index(2, 0);
    const QModelIndex f = model.index(0, 0, d1);
    const QModelIndex sub = model.index(1, 0, d1);
    // A row is dropped when one above it is in the list, and duplicates shrink to one. With
    // foldersOfFiles a file stands for its folder, so {f, sub} becomes {d1}. The folder of top is
    // the root itself, an invalid index, which also covers d2 and leaves the list empty.
    const struct {
        QModelIndexList input;
        bool foldersOfFiles;
        QModelIndexList expected;
    } cases[] = {
        {{d1, f}, false, {d1}},
        {{f, d1}, false, {d1}},
        {{sub, d1, sub}, false, {d1}},
        {{f, d2}, false, {f, d2}},
        {{f}, true, {d1}},
        {{f, sub}, true, {d1}},
        {{top}, true, {}},
        {{top, d2}, true, {}},
        {{QModelIndex()}, false, {}},
        {{}, false, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The function changes its list in place, so it works on a copy. Both lists are sorted
        // before the comparison, as the order of the result is not part of the check.
        QModelIndexList list = cases[i].input;
        reduceToTopmost(list, cases[i].foldersOfFiles);
        std::sort(list.begin(), list.end());
        QModelIndexList expected = cases[i].expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(list, expected) << "case " << i;
    }
    // Depth counts the parents below the root: 0 for d1 and 1 for sub.
    EXPECT_EQ(depthOf(sub), 1);
    // A deeper row goes first, and at equal depth the higher row number does, so d2 in row 1
    // precedes d1 in row 0. Taking rows out in this order leaves the position of those still to
    // come unchanged.
    EXPECT_TRUE(deepestFirst(sub, d2));
    EXPECT_TRUE(deepestFirst(d2, d1));
    // The invalid index is the root and counts as an ancestor of any row.
    EXPECT_TRUE(isAncestorOrSelf(QModelIndex(), sub));
    EXPECT_TRUE(isAncestorOrSelf(d1, sub));
    EXPECT_FALSE(isAncestorOrSelf(sub, d1));
}

TEST(FileBrowserTreeView, EmptyStates)
{
    FileBrowserModel model;
    FileBrowserTreeView view;
    view.setFileBrowserModel(&model);
    view.resize(400, 300);
    view.show();
    EXPECT_EQ(view.emptyStateText(), "Not Connected");
    // State 1 is connecting and 2 is connected; before the first call the view counts as not
    // connected.
    view.setConnectionState(1);
    EXPECT_EQ(view.emptyStateText(), "Connecting...");
    view.setConnectionState(2);
    EXPECT_EQ(view.emptyStateText(), "Folder empty.\n\nDrag files here to upload.");
    // The model's signal is sent by hand to stand in for a listing under way. Below, a total of 0
    // means the amount is unknown, so the text carries no count.
    emit model.filesListLoad(true, 0, 1000);
    EXPECT_EQ(view.emptyStateText(), "0 of 1000 files and folders completed");
    emit model.filesListLoad(true, 0, 0);
    EXPECT_EQ(view.emptyStateText(), "Loading in progress...");
    // No closing signal is sent. The arrival of entries alone must end the loading text.
    model.insertEntries(QModelIndex(), {entry("/f", FileEntry::File)});
    EXPECT_EQ(view.emptyStateText(), "") << "the listing ended: the tree shows";
    // A pending refresh brings its text back although the model still holds a row.
    view.refresh();
    EXPECT_EQ(view.emptyStateText(), "Refreshing...");
    view.setConnectionState(2);
    EXPECT_FALSE(view.isRefreshPending()) << "a connection change drops a pending refresh";
    EXPECT_FALSE(view.grab().isNull());
}

// The columns take what they show: dates and sizes whole, Access in view in a panel of the
// default window, and the Path column the room that is left until the user sizes it.
TEST(FileBrowserTreeView, ColumnsFitWhatTheyShow)
{
    FileBrowserModel model;
    model.insertEntries(QModelIndex(), {entry("/a folder with a rather long name", FileEntry::Folder),
                                        entry("/two-megabytes.bin", FileEntry::File, 2097152, 1700000000),
                                        entry("/readme.txt", FileEntry::File, 41, 1600000000)});
    FileBrowserTreeView view;
    view.setFileBrowserModel(&model);
    view.setConnectionState(2);
    QHeaderView* header = view.header();
    // Fitting the columns may be put off to the event loop and may itself post more events, so one
    // pass might not be enough.
    const auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    for (const int width : {400, 640}) {
        view.resize(width, 300);
        view.show();
        settle();
        EXPECT_TRUE(view.pathColumnFitted());
        // The header's full length within the viewport means no column is pushed out of sight and
        // no sideways scrolling is needed.
        EXPECT_LE(header->length(), view.viewport()->width())
            << width << ": Access stays in view; sections " << header->sectionSize(0) << " " << header->sectionSize(1)
            << " " << header->sectionSize(2) << " " << header->sectionSize(3);
        // sizeHintForColumn is protected in QTreeView but public in QAbstractItemView, hence the
        // reference to the base class.
        const QAbstractItemView& items = view;
        for (int column = 1; column < FileBrowserModel::ColumnCount; ++column)
            EXPECT_GE(header->sectionSize(column), items.sizeHintForColumn(column)) << width << " column " << column;
    }
    EXPECT_GT(header->sectionSize(0), 250) << "a wide panel gives the room to the names";

    // From here on the column has a width set by hand, and a later resize of the view must leave
    // it alone.
    header->resizeSection(0, 210); // as a drag of the header does
    EXPECT_FALSE(view.pathColumnFitted());
    view.resize(500, 300);
    settle();
    EXPECT_EQ(header->sectionSize(0), 210) << "the user's width stays";
    // A width of 0 hands the column back to automatic fitting.
    view.setPathColumnWidth(0);
    settle();
    EXPECT_TRUE(view.pathColumnFitted());
    EXPECT_NE(header->sectionSize(0), 210);
}

// A greyed-out menu entry says why: no permission, a server too old, or nothing selected.
TEST(FileBrowserTreeView, GreyedOutEntriesSayWhy)
{
    FileBrowserModel model;
    model.insertEntries(QModelIndex(), {entry("/folder", FileEntry::Folder)});
    FileBrowserTreeView view;
    view.setFileBrowserModel(&model);
    view.setConnectionState(2);
    // Matches the full text among the menu's own actions and returns null when there is none,
    // which the callers that check it turn into a failed test.
    const auto entryNamed = [](QMenu& menu, const QString& text) -> QAction* {
        for (QAction* action : menu.actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    };
    struct Case {
        int apiVersion;
        bool rights;
        const char* newFolderTip; // empty: the entry is enabled
        const char* renameTip;
    };
    // Rights are refused in the first case and the version is too old in the second; both grey out
    // the entry, but the tip must name the right cause. Rename keeps the same tip throughout,
    // because a missing selection is reported ahead of rights.
    const Case cases[] = {
        {40, false, "The server does not allow your user to create folders.", "Select the file or folder to rename."},
        {18, true, "This server (API version 18) does not let clients create folders.",
         "Select the file or folder to rename."},
        {40, true, "", "Select the file or folder to rename."},
    };
    for (const Case& c : cases) {
        // The third flag allows new folders, and the fourth and fifth cover renaming and deleting.
        // The version is passed as well, so that the view can tell an old server from a refused
        // right.
        view.setServerCapabilities(false, false, c.rights && c.apiVersion >= 19, c.rights && c.apiVersion >= 19,
                                   c.rights && c.apiVersion >= 19, false, c.apiVersion);
        QMenu menu;
        view.fillContextMenu(menu);
        EXPECT_TRUE(menu.toolTipsVisible());
        QAction* newFolder = entryNamed(menu, "New folder...");
        QAction* rename = entryNamed(menu, "Rename");
        ASSERT_TRUE(newFolder && rename);
        // An empty tip in the table has a zero as its first character and stands for an enabled
        // entry.
        EXPECT_EQ(newFolder->isEnabled(), *c.newFolderTip == 0) << c.apiVersion;
        if (*c.newFolderTip) {
            EXPECT_TRUE(newFolder->toolTip().startsWith(c.newFolderTip)) << newFolder->toolTip().toStdString();
        }
        EXPECT_FALSE(rename->isEnabled());
        EXPECT_EQ(rename->toolTip(), c.renameTip);
    }
    view.selectionModel()->select(view.proxyModel()->index(0, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // With a row selected the missing selection no longer hides the refused rights, so the tips
    // for Rename and Delete change. The menu is filled anew each time to pick up the current
    // state.
    view.setServerCapabilities(false, false, true, false, false, false, 40);
    QMenu menu;
    view.fillContextMenu(menu);
    EXPECT_TRUE(entryNamed(menu, "Rename")->toolTip().startsWith("The server does not allow your user to rename"));
    EXPECT_TRUE(entryNamed(menu, "Delete")->toolTip().startsWith("The server does not allow your user to delete"));
    // Download links need the server's shared tokens and a selection.
    EXPECT_FALSE(entryNamed(menu, "Create download link...")->isEnabled());
    // Turning on the first flag enables the link while the selection stays as it was. Clearing the
    // selection then disables it again, which shows that both are needed.
    view.setServerCapabilities(true, false, true, false, false, false, 40);
    QMenu shared;
    view.fillContextMenu(shared);
    EXPECT_TRUE(entryNamed(shared, "Create download link...")->isEnabled());
    view.selectionModel()->clearSelection();
    QMenu unselected;
    view.fillContextMenu(unselected);
    EXPECT_FALSE(entryNamed(unselected, "Create download link...")->isEnabled());
}

TEST(FileBrowserTreeView, ShortcutsFollowSelectionStateAndRights)
{
    FileBrowserModel model;
    model.insertEntries(QModelIndex(), {entry("/folder", FileEntry::Folder), entry("/file", FileEntry::File),
                                        entry("/link", FileEntry::Folder | FileEntry::SymbolicLink)});
    FileBrowserTreeView view;
    view.setFileBrowserModel(&model);
    auto enabled = [&](FileBrowserTreeView::ShortcutId id) { return view.shortcut(id)->isEnabled(); };
    // Selects by shown name through the proxy, since row numbers there depend on the sort order.
    auto select = [&](const char* name) {
        view.selectionModel()->clearSelection();
        for (int row = 0; row < view.proxyModel()->rowCount(); ++row) {
            const QModelIndex index = view.proxyModel()->index(row, 0);
            if (index.data().toString() == name)
                view.selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    };
    using S = FileBrowserTreeView;
    EXPECT_FALSE(enabled(S::RefreshShortcut));
    EXPECT_EQ(view.shortcut(S::ToggleHiddenShortcut)->key(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Period));
    // Being connected is enough for these four. Going home and making folders stay off until more
    // is known about the server or its rights.
    view.setConnectionState(2);
    for (auto id : {S::RefreshShortcut, S::GoToRootShortcut, S::GoToFolderShortcut, S::ToggleHiddenShortcut})
        EXPECT_TRUE(enabled(id)) << id;
    EXPECT_FALSE(enabled(S::GoHomeShortcut));
    EXPECT_FALSE(enabled(S::NewFolderShortcut));
    view.setServerCapabilities(false, false, true, true, true, false, 70);
    EXPECT_TRUE(enabled(S::NewFolderShortcut));
    EXPECT_FALSE(enabled(S::RenameShortcut)) << "nothing selected";

    // A link to a folder can be renamed and deleted like other rows, but nothing may be created
    // inside it or entered through these shortcuts.
    select("link");
    EXPECT_FALSE(enabled(S::NewFolderInSelectionShortcut)) << "a link to a folder is not a plain folder";
    EXPECT_FALSE(enabled(S::EnterFolderShortcut));
    EXPECT_TRUE(enabled(S::RenameShortcut));
    EXPECT_TRUE(enabled(S::DeleteShortcut));
    EXPECT_TRUE(enabled(S::BackspaceDeleteShortcut));
    select("folder");
    EXPECT_TRUE(enabled(S::NewFolderInSelectionShortcut));
    EXPECT_TRUE(enabled(S::EnterFolderShortcut));
    EXPECT_TRUE(enabled(S::DirectorySizeShortcut));
    select("file");
    EXPECT_FALSE(enabled(S::DirectorySizeShortcut));

    QSignalSpy ready(&view, &FileBrowserTreeView::navigationReady);
    // Sent by hand with no navigation behind it, so there is nothing to go back or forward to. The
    // view must pass this on once through navigationReady.
    emit model.navigationHistoryChanged();
    EXPECT_FALSE(enabled(S::BackShortcut)) << "only the current folder is in the history";
    EXPECT_FALSE(enabled(S::ForwardShortcut));
    ASSERT_EQ(ready.count(), 1);
    EXPECT_FALSE(ready[0][0].toBool());
}

// Answers the next modal dialog once it is open; the dialog's button texts are recorded.
void answerNextDialog(bool accept, QStringList* buttonTexts, const std::function<void()>& whileOpen = {})
{
    // The dialog blocks its caller in an event loop of its own, and a timer still fires there. Set
    // this up right before the call that opens the dialog: it keeps polling until one appears, so
    // an unused answer would go to a later dialog.
    auto* timer = new QTimer;
    // Captures by value, because this function has returned long before the timer fires. A
    // caller's list must still be alive by then.
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before whileOpen runs, since that may process events and let the timer fire a
        // second time. It is deleted later because this code runs inside its own signal.
        timer->stop();
        timer->deleteLater();
        if (buttonTexts) {
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->isVisible())
                    buttonTexts->append(button->text());
        }
        if (whileOpen)
            whileOpen();
        accept ? dialog->done(1) : dialog->done(0);
    });
    timer->start(10);
}

class ViewOnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixture.started()) << fixture.error();
        // Written before navigateTo, so the first listing already has them next to a.txt and sub.
        for (const char* name : {"in/f1", "in/f2", "in/f3"})
            browser_test::writeFile(fixture.local(name));
        ASSERT_TRUE(model.setApi(fixture.login(), QUuid::createUuid()));
        view.setFileBrowserModel(&model);
        view.setConnectionState(2);
        view.setServerCapabilities(true, true, true, true, true, true, 70);
        view.resize(500, 400);
        view.show();
        ASSERT_TRUE(model.navigateTo(RemotePath("/data/in")));
    }
    // Searches below the given parent and returns an invalid index when the name is missing. The
    // lookup is repeated on each use because a refresh invalidates older indexes.
    QModelIndex row(const QString& name, const QModelIndex& parent = QModelIndex())
    {
        for (int r = 0; r < view.proxyModel()->rowCount(parent); ++r)
            if (view.proxyModel()->index(r, 0, parent).data().toString() == name)
                return view.proxyModel()->index(r, 0, parent);
        return {};
    }
    void select(const QStringList& names)
    {
        view.selectionModel()->clearSelection();
        for (const QString& name : names)
            view.selectionModel()->select(row(name), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // The view is declared after the model it shows, and the server before both, so destruction
    // runs from the spies through the view and the model to the server.
    BrowserServer fixture;
    FileBrowserModel model;
    FileBrowserTreeView view;
    QSignalSpy messages{&view, &FileBrowserTreeView::statusMessage};
    QSignalSpy warnings{&view, &FileBrowserTreeView::statusWarning};
};

TEST_F(ViewOnServer, TwoRefreshesWithinTheDelayAreOneAndKeepTheTreeState)
{
    browser_test::writeFile(fixture.local("in/sub/s.txt"));
    // Expanding lists the folder, which is what gives it the child row used next.
    view.expand(row("sub"));
    ASSERT_EQ(view.proxyModel()->rowCount(row("sub")), 1);
    const QModelIndex inner = view.proxyModel()->index(0, 0, row("sub"));
    view.selectionModel()->setCurrentIndex(inner, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Changed on the server after the folder was listed: the reopened folder shows it.
    browser_test::writeFile(fixture.local("in/sub/new.txt"));

    // Both calls fall within the delay of the first. One model reset and one message below show
    // that they were merged.
    view.refreshSelection();
    view.refresh();
    ASSERT_TRUE(view.isRefreshPending());
    ASSERT_TRUE(waitFor([&] { return !view.isRefreshPending(); }, 10000));
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(messages.count(), 1);
    const QString announcement = messages[0][0].value<StatusMessage>().text;
    EXPECT_TRUE(announcement.contains(": Refreshed '/data/in'")) << announcement.toStdString();

    // The reset has made the old indexes useless, so the folder, the current row and the selection
    // must have been found again in the new tree.
    ASSERT_TRUE(row("sub").isValid());
    EXPECT_TRUE(view.isExpanded(row("sub")));
    // Two rows show that the folder was listed again on reopening and its old contents were not
    // put back.
    EXPECT_EQ(view.proxyModel()->rowCount(row("sub")), 2);
    const QModelIndex current = view.selectionModel()->currentIndex();
    EXPECT_EQ(current.data().toString(), "s.txt");
    EXPECT_EQ(view.selectionModel()->selectedRows(0).size(), 1);
    EXPECT_TRUE(view.selectionModel()->isSelected(current));
}

// A refresh asked for while one waits on the server (a transfer ending, F5) comes after it: a
// file that arrives meanwhile is listed.
TEST_F(ViewOnServer, ARefreshAskedForWhileARefreshWaitsIsNotDropped)
{
    int waits = 0;
    // The first wait asks for another refresh while the server is still busy. When that wait ends,
    // the late file is written, so it takes the second refresh to be sure of showing it.
    QObject::connect(&model, &FileBrowserModel::waitingForServer, &view, [&](bool waiting) {
        if (waiting && ++waits == 1)
            view.refresh();
        else if (!waiting && waits == 1)
            browser_test::writeFile(fixture.local("in/late.txt"));
    });
    view.refresh();
    // QTRY_VERIFY would only return from the test: a time-out must fail it.
    ASSERT_TRUE(waitFor([&] { return waits >= 1 && !view.isRefreshPending() && !model.isBusy(); }, 10000));
    EXPECT_TRUE(waitFor([&] { return row("late.txt").isValid(); }, 10000));
    // One message for each refresh, so the second ran on its own and was not merged into the
    // first.
    EXPECT_EQ(messages.count(), 2);
}

TEST_F(ViewOnServer, ARefreshReopensNestedFoldersByTheirFullPaths)
{
    // "sub2" starts like "sub" and each holds a "deep": only the folders that were open open again.
    for (const char* name : {"in/sub/deep/d.txt", "in/sub/other/o.txt", "in/sub2/deep/d.txt", "in/sub/gone/g.txt"}) {
        // The parent folders have to be there before a file can be written into them.
        std::filesystem::create_directories(std::filesystem::path(fixture.local(name)).parent_path());
        browser_test::writeFile(fixture.local(name));
    }
    model.refresh();
    // Parents are expanded before children, as a child has no row until its parent is listed.
    // "other" and the "deep" under sub2 stay closed on purpose.
    view.expand(row("sub"));
    view.expand(row("deep", row("sub")));
    view.expand(row("gone", row("sub")));
    view.expand(row("sub2"));
    ::unlink(fixture.local("in/sub/gone/g.txt").c_str());
    ::rmdir(fixture.local("in/sub/gone").c_str());

    view.refresh();
    ASSERT_TRUE(waitFor([&] { return !view.isRefreshPending(); }, 10000));
    ASSERT_TRUE(row("deep", row("sub")).isValid());
    // Reopening has to work level by level: "deep" exists again only after "sub" has been listed.
    EXPECT_TRUE(view.isExpanded(row("sub")));
    EXPECT_TRUE(view.isExpanded(row("deep", row("sub"))));
    EXPECT_EQ(view.proxyModel()->rowCount(row("deep", row("sub"))), 1) << "listed as it opened";
    EXPECT_FALSE(view.isExpanded(row("other", row("sub"))));
    // This folder was open but has been deleted on the server. It must vanish without stopping the
    // others from being reopened.
    EXPECT_FALSE(row("gone", row("sub")).isValid());
    EXPECT_TRUE(view.isExpanded(row("sub2")));
    // Matching by the name "deep" alone would open this one too.
    EXPECT_FALSE(view.isExpanded(row("deep", row("sub2"))));
}

TEST_F(ViewOnServer, DeleteStopsAtTheFirstFailure)
{
    select({"f1", "f2", "f3"});
    // Deepest first, then the highest row first: f3, then f2 (gone behind the browser's back).
    ::unlink(fixture.local("in/f2").c_str());
    QStringList buttons;
    // Set up first, because deleteSelection does not return until the question is answered.
    answerNextDialog(true, &buttons);
    view.deleteSelection();
    EXPECT_TRUE(buttons.contains("Delete Items"));
    EXPECT_TRUE(buttons.contains("Keep Items"));
    EXPECT_FALSE(exists(fixture.local("in/f3")));
    EXPECT_TRUE(exists(fixture.local("in/f1"))) << "not attempted after the failure";
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_EQ(warnings.last()[0].value<StatusMessage>().text, "/data/in/f2: Cannot delete item.");
    // The row of the file already deleted goes at once, without waiting for the refresh that the
    // next line finds still pending.
    EXPECT_FALSE(row("f3").isValid());
    EXPECT_TRUE(view.isRefreshPending());
}

TEST_F(ViewOnServer, OneRowAndARefusal)
{
    select({"f1"});
    QStringList buttons;
    // Declines the question. For a single row the buttons use the singular, and a message tells
    // the user that nothing was removed.
    answerNextDialog(false, &buttons);
    view.deleteSelection();
    EXPECT_TRUE(buttons.contains("Delete Item"));
    EXPECT_TRUE(buttons.contains("Keep Item"));
    EXPECT_TRUE(exists(fixture.local("in/f1")));
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last()[0].value<StatusMessage>().text, "No items removed.");
}

TEST_F(ViewOnServer, ARefreshDuringTheQuestionDeletesNoOtherRow)
{
    select({"f2"});
    answerNextDialog(true, nullptr, [&] {
        // The tree is rebuilt while the question is open; f2 is gone and rows have moved.
        ::unlink(fixture.local("in/f2").c_str());
        // Refreshes the model directly, as a refresh through the view would be delayed and might
        // come after the question is answered.
        model.refresh();
    });
    view.deleteSelection();
    // If the deletion used the row numbers from before the question, it would now hit a neighbour
    // of f2. The warning below still names f2, so its path is known even though its row is gone.
    for (const char* name : {"a.txt", "f1", "f3", "sub"})
        EXPECT_TRUE(exists(fixture.local(std::string("in/") + name))) << name;
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_EQ(warnings.last()[0].value<StatusMessage>().text, "/data/in/f2: Cannot delete item.");
}

TEST_F(ViewOnServer, FolderActionsAndSizes)
{
    QSignalSpy upload(&view, &FileBrowserTreeView::uploadLinkRequested);
    QSignalSpy sizes(&model, &FileBrowserModel::directorySizeRequested);
    // With nothing selected the current folder is shared.
    view.shareFolder();
    ASSERT_EQ(upload.count(), 1);
    EXPECT_EQ(upload[0][0].toString(), "/data/in");
    select({"a.txt"});
    // A selected file is no folder to act on, so the call reports false.
    EXPECT_FALSE(view.folderForAction(nullptr));

    // A download link takes every selected row, by its full path.
    QSignalSpy download(&view, &FileBrowserTreeView::downloadLinkRequested);
    select({"sub", "a.txt"});
    view.requestDownloadLink();
    ASSERT_EQ(download.count(), 1);
    const QList<FilesData> items = download[0][0].value<QList<FilesData>>();
    ASSERT_EQ(items.size(), 2);
    QStringList paths;
    for (const FilesData& item : items) {
        EXPECT_EQ(item.path, item.logicalPath);
        // Both sizes are 0, for the file as well as the folder; the request is made of paths.
        EXPECT_EQ(item.size, 0u);
        paths.append(QString::fromStdString(item.path.generic_string()));
    }
    // Sorted so that the check does not depend on the order of the selection.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{"/data/in/a.txt", "/data/in/sub"}));
    select({"sub", "a.txt"});
    view.requestDirectorySizes();
    // Two rows are selected but one request goes out, since the file is skipped. Its index points
    // to column 1, where the size is shown.
    ASSERT_EQ(sizes.count(), 1);
    EXPECT_EQ(sizes[0][0].value<std::string>(), "/data/in/sub");
    EXPECT_EQ(sizes[0][1].value<QPersistentModelIndex>().column(), 1);

    // Hidden files on and off again leaves the same folders open.
    view.expand(row("sub"));
    // Takes effect before the call returns, so the hidden row can be checked without waiting.
    view.toggleHiddenFiles();
    EXPECT_TRUE(row(".profile").isValid());
    view.toggleHiddenFiles();
    EXPECT_FALSE(row(".profile").isValid());
    // Each toggle changes which rows are shown, and the open folder has to survive both.
    EXPECT_TRUE(view.isExpanded(row("sub")));
}

} // namespace
