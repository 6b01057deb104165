// The watch-folder list without servers: rows, cells, colours, filter, expansion memory, keys,
// menus, and the page's handling of sync outcomes.
#include "pagefixture.h"

#include "core/common/connection.h"
#include "core/locations/locationmodel.h"
#include "core/values/privatestring.h"
#include "core/watchfolders/watchfoldersfilter.h"
#include "core/watchfolders/watchfoldersmodel.h"
#include "core/watchfolders/watchfolderstore.h"
#include "core/watchfolders/watchfoldertiming.h"
#include "ui/watchfolders/watchfolderitemdelegate.h"
#include "ui/watchfolders/watchfolderstreeview.h"
#include "ui/watchfolders/edit/watchfolderedits.h"
#include "ui/watchfolders/list/watchfolderslist.h"
#include "ui/watchfolders/registration/watchfolderregistration.h"
#include "ui/watchfolders/watchfolderswidget.h"
#include "ui_watchfolderswidget.h"
#include "widgets/theme/themecolors.h"

#include "support/modalscript.h"

#include <QAbstractItemModelTester>
#include <functional>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using page_test::makeEntry;

namespace {

// Exposes the delegate's colouring.
class Delegate : public WatchFolderItemDelegate {
public:
    // The style option starts at its defaults, so the returned colour is the Text colour of the
    // palette after the delegate has filled the option for this cell. Nothing is painted.
    QColor textColour(const QModelIndex& index) const
    {
        QStyleOptionViewItem option;
        initStyleOption(&option, index);
        return option.palette.color(QPalette::Text);
    }
};

// Gives each test its own settings directory, Location model and page. The tests reach into the
// page's maps and call its handlers directly, so no server has to answer. Members are destroyed in
// reverse order: the host goes before the model and the settings directory it may still use.
class WatchFoldersList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: settings are redirected and emptied first, then the model gets its
        // two Locations, and the page comes last, so it starts with an empty store and known
        // Locations.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mSettings.path());
        QSettings().clear();
        mModel = std::make_unique<LocationModel>();
        mAlpha = addLocation(QStringLiteral("Alpha"), false);
        mBeta = addLocation(QStringLiteral("Beta"), false);
        mPage = mHost.makePage();
    }

    // The returned id is the key under which entries of this Location are filed. The token variant
    // logs in with kToken, which the masking test also uses as the remote user.
    QUuid addLocation(const QString& name, bool token)
    {
        Location location;
        location.mName = name;
        location.mAddress = QStringLiteral("127.0.0.1");
        location.mApiControlPort = 1;
        location.mLogin = token ? LoginCredentials(true, kToken, "", {})
                                : LoginCredentials(false, "alice", "", PrivateString::encryptString("pw"));
        mModel->appendLocation(location);
        return location.mId;
    }

    // Puts the entries into the page's active map and rebuilds the list with every row expanded.
    void show(const QList<WatchFolderEntryPtr>& entries)
    {
        // Adds to the map without clearing it, so entries from an earlier call stay listed. Two
        // entries with the same watch folder are both kept, which the three-level test relies on
        // when it counts two rows under /w/a.
        for (const WatchFolderEntryPtr& entry : entries)
            mPage->mActiveEntries[entry->watchLocationId].insert(entry->watchFolder, entry);
        mPage->refreshView();
        mPage->mList->view()->expandAll();
    }

    // Looks the entry up in the filtered list on every call, so the index stays right after a
    // rebuild or a filter change. For an entry without a row the index is invalid and its data
    // reads as an empty string, just like an empty cell; tests for a missing row therefore check
    // findEntryIndex.
    QModelIndex cell(const WatchFolderEntryPtr& entry, int column) const
    {
        const QModelIndex aux = mPage->mList->findEntryIndex(entry);
        return aux.sibling(aux.row(), column);
    }

    QString statusText(const WatchFolderEntryPtr& entry) const
    {
        return cell(entry, WatchFoldersModel::StatusColumn).data().toString();
    }

    // Returns the texts of all signals since the spy was made, in order, so a second check in the
    // same test sees the earlier warnings too.
    QStringList warnings(const QSignalSpy& spy) const
    {
        QStringList texts;
        for (const QList<QVariant>& signal : spy)
            texts << signal.first().value<StatusMessage>().text;
        return texts;
    }

    // Takes ownership: the menu is deleted after its texts are copied, so a caller passes a
    // freshly created one and must not use it again. Separators appear as a dash, which lets a
    // test compare the grouping as well.
    static QStringList menuTexts(QMenu* menu)
    {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        delete menu;
        return texts;
    }

    static inline const std::string kToken = "tok-1234567890-abcdEFGH";

    QTemporaryDir mSettings;
    std::unique_ptr<LocationModel> mModel;
    page_test::TestHost mHost;
    WatchFoldersWidget* mPage = nullptr;
    QUuid mAlpha;
    QUuid mBeta;
};

TEST_F(WatchFoldersList, RowsFormTheThreeLevelsAndFormatTheirCells)
{
    // Follows the filter model for the whole test and aborts it on an inconsistent index, parent
    // or row signal, so the rebuild in show is checked along with the cells.
    QAbstractItemModelTester tester(mPage->mList->filter(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The three entries cover the directions 0, 1 and 2. The first two share a folder and so land
    // under one folder row, while the third has no local folder and, with its duration set to 0,
    // no expiry text.
    WatchFolderEntryPtr a = makeEntry(mAlpha, QStringLiteral("/w/a"), QStringLiteral("/l/1"), 0);
    WatchFolderEntryPtr b = makeEntry(mAlpha, QStringLiteral("/w/a"), QStringLiteral("/l/2"), 1);
    WatchFolderEntryPtr c = makeEntry(mBeta, QStringLiteral("/w/c"), QString(), 2);
    b->enabled = false;
    b->ignoreSentFiles = true;
    c->duration = 0;
    show({a, b, c});

    ASSERT_EQ(mPage->mList->filter()->rowCount(), 2);
    // The order of the two Locations is not part of this test, so Alpha's row is looked up by
    // name.
    const int alphaRow = mPage->mList->filter()->index(0, 0).data().toString() == "Alpha" ? 0 : 1;
    const QModelIndex alpha = mPage->mList->filter()->index(alphaRow, 0);
    EXPECT_EQ(alpha.data().toString(), "Alpha");
    EXPECT_EQ(alpha.data(WatchFoldersModel::RowKeyRole).toString(), mAlpha.toString(QUuid::WithBraces));
    ASSERT_EQ(mPage->mList->filter()->rowCount(alpha), 1);
    // A folder row's key joins the Location's id, braces included, to the path, as in {id}/w/a.
    // The same path under two Locations thus gives two different keys.
    EXPECT_EQ(mPage->mList->filter()->index(0, 1, alpha).data(WatchFoldersModel::RowKeyRole).toString(),
              mAlpha.toString(QUuid::WithBraces) + "/w/a");
    // Children hang below column 0, so the row count is asked of that column even though the key
    // above was read from column 1.
    EXPECT_EQ(mPage->mList->filter()->rowCount(mPage->mList->filter()->index(0, 0, alpha)), 2);

    struct Case {
        WatchFolderEntryPtr entry;
        int column;
        QString shown;
    };
    const QList<Case> cases = {
        {a, WatchFoldersModel::EnabledColumn, QStringLiteral("\u2713")},
        {b, WatchFoldersModel::EnabledColumn, QString::fromUtf8("\xF0\x9F\x9B\x87")},
        {a, WatchFoldersModel::DirectionColumn, "Download"},
        {b, WatchFoldersModel::DirectionColumn, "Upload"},
        {c, WatchFoldersModel::DirectionColumn, "Bidirection"},
        {b, WatchFoldersModel::NoResendColumn, QStringLiteral("\u2713")},
        {a, WatchFoldersModel::NoResendColumn, ""},
        {c, WatchFoldersModel::ExpiryColumn, ""},
        {a, WatchFoldersModel::FrequencyColumn, "10m"},
        {a, WatchFoldersModel::AuxDataColumn, ""},
    };
    for (const Case& test : cases)
        EXPECT_EQ(cell(test.entry, test.column).data().toString(), test.shown) << test.column;
    EXPECT_EQ(cell(a, WatchFoldersModel::DescriptionColumn).data(Qt::ToolTipRole).toString(), "");
    // The column shows no text but carries the entry under the edit role, which is how a row leads
    // back to its entry.
    EXPECT_EQ(cell(a, WatchFoldersModel::AuxDataColumn).data(Qt::EditRole).value<WatchFolderEntryPtr>(), a);
}

TEST_F(WatchFoldersList, TheFilterMatchesNamesFoldersAndDirection)
{
    WatchFolderEntryPtr down = makeEntry(mAlpha, QStringLiteral("/w/a"), QStringLiteral("/l/1"), 0);
    WatchFolderEntryPtr both = makeEntry(mAlpha, QStringLiteral("/w/b"), QStringLiteral("/l/2"), 2);
    WatchFolderEntryPtr up = makeEntry(mBeta, QStringLiteral("/w/c"), QStringLiteral("/l/3"), 1);
    show({down, both, up});
    Ui::WatchFoldersWidget& ui = *mPage->mUi;

    // The box has an extra first choice for all directions, so its index is one above the
    // direction value: Upload is direction 1 and index 2.
    ui.typeComboBox->setCurrentIndex(2); // Upload: the two-way entry goes with the download one
    EXPECT_EQ(mPage->mList->filter()->rowCount(), 1);
    EXPECT_FALSE(mPage->mList->findEntryIndex(both).isValid());
    EXPECT_TRUE(mPage->mList->findEntryIndex(up).isValid());
    ui.typeComboBox->setCurrentIndex(0);
    EXPECT_TRUE(mPage->mList->findEntryIndex(both).isValid());

    ui.filter->setText(QStringLiteral("alp")); // part of a Location name: all its entries
    EXPECT_EQ(mPage->mList->filter()->rowCount(), 1);
    // The text is found in neither entry's folders, only in the Location's name, so a match on the
    // parent row has to keep the rows below it. The lower-case text also shows that names match in
    // any case.
    EXPECT_TRUE(mPage->mList->findEntryIndex(down).isValid());
    EXPECT_TRUE(mPage->mList->findEntryIndex(both).isValid());
    ui.filter->setText(QStringLiteral("/L/3")); // a local folder, in any case
    EXPECT_EQ(mPage->mList->filter()->rowCount(), 1);
    EXPECT_TRUE(mPage->mList->findEntryIndex(up).isValid());
    ui.filter->setText(QStringLiteral("nothing like it"));
    EXPECT_EQ(mPage->mList->filter()->rowCount(), 0);
    ui.filter->clear();
    // Clearing the text brings back both Locations, so a filter hides rows without dropping their
    // entries.
    EXPECT_EQ(mPage->mList->filter()->rowCount(), 2);
}

TEST_F(WatchFoldersList, ExpansionSurvivesFiltering)
{
    show({makeEntry(mAlpha, QStringLiteral("/w/open"), QStringLiteral("/l/1")),
          makeEntry(mAlpha, QStringLiteral("/w/shut"), QStringLiteral("/l/2"))});
    WatchFoldersTreeView* view = mPage->mList->view();
    // show has expanded everything, so the rows are closed first and then opened one at a time,
    // which lets the list note each change.
    view->collapseAll();
    // Looks the row up on every call, because an index taken before the filter emptied the list no
    // longer refers to a row afterwards.
    const auto folderRow = [this](int row) { return mPage->mList->filter()->index(row, 0, mPage->mList->filter()->index(0, 0)); };
    view->expand(mPage->mList->filter()->index(0, 0));
    view->expand(folderRow(0));
    view->expand(folderRow(1));
    // Opened and then closed again, so the memory has to drop a folder on collapse; a row that was
    // never opened would not show that.
    view->collapse(folderRow(1));

    mPage->mUi->filter->setText(QStringLiteral("zzz")); // every row goes, and with it the view's state
    // Both folders contain this text, so all rows return as new rows, which a tree view shows
    // collapsed unless the list expands them again from its memory.
    mPage->mUi->filter->setText(QStringLiteral("/w/"));
    EXPECT_TRUE(view->isExpanded(mPage->mList->filter()->index(0, 0)));
    EXPECT_TRUE(view->isExpanded(folderRow(0)));
    EXPECT_FALSE(view->isExpanded(folderRow(1)));

    mPage->refreshView(); // a rebuild forgets
    EXPECT_TRUE(mPage->mList->expandedFolders().empty());
    EXPECT_TRUE(mPage->mList->expandedLocations().empty());
}

TEST_F(WatchFoldersList, ShortcutsAndMenusActOnEntryRowsOnly)
{
    WatchFolderEntryPtr entry = makeEntry(mAlpha, QStringLiteral("/w/a"), QStringLiteral("/l/1"));
    show({entry});
    WatchFoldersTreeView* view = mPage->mList->view();
    const QModelIndex location = mPage->mList->filter()->index(0, 0);
    const QModelIndex folder = mPage->mList->filter()->index(0, 1, location);
    const QModelIndex row = mPage->mList->findEntryIndex(entry).siblingAtColumn(WatchFoldersModel::DescriptionColumn);

    // A selected Location row leaves Refresh as the one shortcut that works; the others need an
    // entry to act on.
    view->selectionModel()->select(location, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_FALSE(view->mDeleteShortcut->isEnabled());
    EXPECT_FALSE(view->mBackspaceShortcut->isEnabled());
    EXPECT_FALSE(view->mUpdateShortcut->isEnabled());
    EXPECT_TRUE(view->mRefreshShortcut->isEnabled());

    QSignalSpy refresh(view, &WatchFoldersTreeView::requestRefresh);
    // The point lies two pixels above the bottom of the viewport, below the last of the few rows,
    // so the menu is asked for on empty space.
    EXPECT_EQ(menuTexts(view->createContextMenu(QPoint(5, view->viewport()->height() - 2))), QStringList{"Refresh"});
    EXPECT_EQ(menuTexts(view->createContextMenu(view->visualRect(folder).center())), QStringList{"Refresh"});
    EXPECT_EQ(view->selectionModel()->selectedRows().value(0), location); // the folder row took no selection

    // Asking for the menu on an entry row also selects that row. The menu's actions and the
    // shortcuts checked below then act on the row under the pointer and not on the Location
    // selected before.
    EXPECT_EQ(menuTexts(view->createContextMenu(view->visualRect(row).center())),
              (QStringList{"Edit Watch Folder...", "Delete", "-", "Refresh"}));
    EXPECT_EQ(view->selectionModel()->selectedRows().value(0).row(), row.row());
    EXPECT_TRUE(view->mDeleteShortcut->isEnabled());
    EXPECT_TRUE(view->mUpdateShortcut->isEnabled());

    // F5 rebuilds on any selection.
    view->setFocus();
    view->selectionModel()->select(location, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Emits the shortcut's signal directly, so the check does not depend on the window having
    // keyboard focus. The count of 1 also shows that building the three menus above asked for no
    // refresh.
    emit view->mRefreshShortcut->activated();
    EXPECT_EQ(refresh.count(), 1);
}

TEST_F(WatchFoldersList, DoubleClickLeavesLocationRowsAloneAndEditsEntries)
{
    WatchFolderEntryPtr entry = makeEntry(mAlpha, QStringLiteral("/w/a"), QStringLiteral("/l/1"));
    show({entry});
    WatchFoldersTreeView* view = mPage->mList->view();
    QSignalSpy doubleClicked(view, &QAbstractItemView::doubleClicked);
    const QModelIndex location = mPage->mList->filter()->index(0, 0);
    // By default a tree view folds an open row on a double click and reports the click. Here the
    // Location row has to stay open and the signal has to stay silent, so no handler mistakes the
    // row for an entry.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(location).center());
    EXPECT_TRUE(view->isExpanded(location));
    EXPECT_EQ(doubleClicked.count(), 0);

    // An entry row opens the edit dialog, which the script cancels.
    bool sawEdit = false;
    ModalScript script({[&sawEdit](QWidget* dialog) {
        sawEdit = dialog->windowTitle() == "Edit Watch Folder Automation";
        // The rejection is queued, so the script step returns before the dialog closes. With the
        // dialog as context, the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->reject(); });
    }});
    // Returns after the dialog has closed, so the flag can be checked on the next line.
    mPage->mEdits->editEntryAt(mPage->mList->findEntryIndex(entry).siblingAtColumn(WatchFoldersModel::DescriptionColumn));
    EXPECT_TRUE(sawEdit);
}

TEST_F(WatchFoldersList, CellsTakeTheStatusColours)
{
    QTemporaryDir local;
    const QString existing = local.path() + "/here";
    QDir().mkpath(existing);
    // Disabled with a running retry timer is the state that gets the warning colour in the Enabled
    // column.
    WatchFolderEntryPtr retrying = makeEntry(mAlpha, QStringLiteral("/w/a"), existing);
    retrying->enabled = false;
    retrying->retryTimer.reset(new QTimer);
    retrying->retryTimer->start(60000);
    // This folder is never created, so its cell turns to the error colour. The entry after it has
    // no local folder at all, which does not count as missing and keeps the plain colour.
    WatchFolderEntryPtr missing = makeEntry(mAlpha, QStringLiteral("/w/b"), local.path() + "/gone");
    WatchFolderEntryPtr empty = makeEntry(mAlpha, QStringLiteral("/w/c"), QString());
    WatchFolderEntryPtr expired = makeEntry(mBeta, QStringLiteral("/w/d"), existing);
    // Sits exactly on the limit: 60 seconds old with 60 seconds to live. The entry counts as
    // expired once the full duration has passed, not a second later.
    expired->createTime = QDateTime::currentDateTimeUtc().addSecs(-60);
    expired->duration = 60;
    show({retrying, missing, empty, expired});

    Delegate delegate;
    // The plain colour is read from a Description cell, which has no status, so the test does not
    // name a colour that depends on the theme.
    const QColor plain = delegate.textColour(cell(empty, WatchFoldersModel::DescriptionColumn));
    EXPECT_EQ(delegate.textColour(cell(retrying, WatchFoldersModel::EnabledColumn)), AppTheme::color("status_warn"));
    EXPECT_EQ(delegate.textColour(cell(missing, WatchFoldersModel::EnabledColumn)), AppTheme::color("status_ok"));
    EXPECT_EQ(delegate.textColour(cell(missing, WatchFoldersModel::LocalFolderColumn)), AppTheme::color("status_error"));
    EXPECT_EQ(delegate.textColour(cell(retrying, WatchFoldersModel::LocalFolderColumn)), plain);
    EXPECT_EQ(delegate.textColour(cell(empty, WatchFoldersModel::LocalFolderColumn)), plain);
    EXPECT_EQ(delegate.textColour(cell(expired, WatchFoldersModel::ExpiryColumn)), AppTheme::color("status_error"));
    EXPECT_EQ(delegate.textColour(cell(missing, WatchFoldersModel::ExpiryColumn)), plain);

    // An update writes the new flag as a bool: shown as enabled, in the OK colour.
    mPage->mList->filter()->setData(cell(retrying, WatchFoldersModel::EnabledColumn), true, Qt::EditRole);
    EXPECT_EQ(cell(retrying, WatchFoldersModel::EnabledColumn).data().toString(), QStringLiteral("\u2713"));
    // The retry timer is still running, so the new flag in the cell has to win over the waiting
    // state that gave the warning colour before.
    EXPECT_EQ(delegate.textColour(cell(retrying, WatchFoldersModel::EnabledColumn)), AppTheme::color("status_ok"));
}

// A paint reads what the rebuild found on disk; only the next rebuild looks again.
TEST_F(WatchFoldersList, PaintingDoesNotTouchTheDisk)
{
    QTemporaryDir local;
    const QString folder = local.path() + "/connected";
    QDir().mkpath(folder);
    WatchFolderEntryPtr entry = makeEntry(mAlpha, QStringLiteral("/w/a"), folder);
    show({entry});
    Delegate delegate;
    const QColor plain = delegate.textColour(cell(entry, WatchFoldersModel::DescriptionColumn));

    // The folder disappears after the rebuild has looked at it. repaint draws at once instead of
    // queuing a paint, so the next check really comes after one, and the colour is still that of
    // an existing folder.
    QDir(folder).removeRecursively();
    mPage->mList->view()->viewport()->repaint();
    EXPECT_EQ(delegate.textColour(cell(entry, WatchFoldersModel::LocalFolderColumn)), plain);
    // The rebuild looks at the disk again and finds the folder gone.
    mPage->refreshView();
    EXPECT_EQ(delegate.textColour(cell(entry, WatchFoldersModel::LocalFolderColumn)), AppTheme::color("status_error"));
}

// A token that logs in as the remote user is masked in the list; the entry keeps it as it is.
TEST_F(WatchFoldersList, ATokenUsedAsTheRemoteUserIsMasked)
{
    const QUuid tokenLocation = addLocation(QStringLiteral("Shared"), true);
    WatchFolderEntryPtr byToken = makeEntry(tokenLocation, QStringLiteral("/w/t"), QStringLiteral("/l/t"));
    // The remote user equals the login token of the entry's own Location; that match is what makes
    // the list mask it. The second entry has a plain user name and is shown in full.
    byToken->watchUserName = QString::fromStdString(kToken);
    WatchFolderEntryPtr byName = makeEntry(mAlpha, QStringLiteral("/w/a"), QStringLiteral("/l/a"));
    show({byToken, byName});

    const QModelIndex masked = cell(byToken, WatchFoldersModel::RemoteUserColumn);
    // Eight asterisks and the last four characters, whatever the token's length: the 23 characters
    // here become 12, so the cell does not give the length away.
    EXPECT_EQ(masked.data().toString(), "********EFGH");
    EXPECT_EQ(masked.data(Qt::EditRole).toString(), QString::fromStdString(kToken));
    EXPECT_EQ(byToken->watchUserName, QString::fromStdString(kToken));
    EXPECT_EQ(cell(byName, WatchFoldersModel::RemoteUserColumn).data().toString(), "alice");
}

TEST_F(WatchFoldersList, AnUnknownLocationHidesItsEntries)
{
    // The random id belongs to no Location in the model, so there is no parent row to list the
    // entry under. Just the known Location's row remains.
    WatchFolderEntryPtr orphan = makeEntry(QUuid::createUuid(), QStringLiteral("/w/o"), QStringLiteral("/l/o"));
    show({orphan, makeEntry(mAlpha, QStringLiteral("/w/a"), QStringLiteral("/l/a"))});
    EXPECT_EQ(mPage->mList->filter()->rowCount(), 1);
    EXPECT_FALSE(mPage->mList->findEntryIndex(orphan).isValid());
}

// ---- Sync outcomes and their cells --------------------------------------------------------------

TEST_F(WatchFoldersList, SyncOutcomesShowInTheRowAndTheStore)
{
    WatchFolderEntryPtr entry = makeEntry(mAlpha, QStringLiteral("/w/a"), QStringLiteral("/l/a"));
    // The entry has to be in the store before its outcomes arrive, because the end of the test
    // reads the new snapshot back from there.
    updateStoredEntry(entry, StoredEntryChange::Add, {});
    show({entry});
    QSignalSpy warned(mPage, &WatchFoldersWidget::statusWarning);

    // With false as the last argument the row shows the message behind "Failed: ", the failure is
    // counted, the time of the attempt is entered and the message goes out as a warning.
    mPage->onWatchFolderSyncFailed(QStringLiteral("Server went away."), entry, false);
    EXPECT_EQ(statusText(entry), "Failed: Server went away.");
    EXPECT_EQ(entry->failureCount, 1);
    EXPECT_TRUE(cell(entry, WatchFoldersModel::LastSyncColumn).data(Qt::EditRole).toDateTime().isValid());
    EXPECT_EQ(warnings(warned), QStringList{"Server went away."});

    // With true the status is Drifted and leaves the message out, but it still counts as a
    // failure, so the count goes from 1 to 2.
    mPage->onWatchFolderSyncFailed(QStringLiteral("No registration."), entry, true);
    EXPECT_EQ(statusText(entry), "Drifted");
    EXPECT_EQ(entry->failureCount, 2);

    // The last argument picks the side the snapshot belongs to: false fills the local one and
    // leaves the watch-folder one empty. A sync with nothing to transfer is a success, so the
    // count drops from 2 to 0.
    mPage->onWatchFolderSyncNotRequired(entry, QStringLiteral("{\"fileMappings\":[]}"), false);
    EXPECT_EQ(statusText(entry), "OK");
    EXPECT_EQ(entry->failureCount, 0);
    EXPECT_EQ(entry->localFolderSnapshot, "{\"fileMappings\":[]}");
    EXPECT_TRUE(entry->watchFolderSnapshot.isEmpty());
    // Writes pending changes out first; the next lines read the settings themselves and not the
    // page's memory.
    mPage->flushStore();
    WatchFolderLocations stored;
    readCurrentWatchFoldersSettings(stored);
    EXPECT_EQ(stored.value(mAlpha).first()->localFolderSnapshot, "{\"fileMappings\":[]}");
}

// A leg that fails is a failed sync: it shows its status and counts toward the back-off.
TEST_F(WatchFoldersList, AFailedLegShowsFailedAndBacksOff)
{
    WatchFolderEntryPtr entry = makeEntry(mAlpha, QStringLiteral("/w/a"), QStringLiteral("/l/a"));
    updateStoredEntry(entry, StoredEntryChange::Add, {});
    show({entry});

    mPage->onWatchfolderTransferFinished(entry, monitor::Error);
    // The expected text is built with statusName, so the test follows the wording of the status
    // and fixes just the prefix.
    EXPECT_EQ(statusText(entry), "Failed: " + QString::fromStdString(statusName(monitor::Error, "", false)));
    EXPECT_EQ(entry->failureCount, 1);
    // A cancelled leg counts like a failed one, which takes the count to 2.
    mPage->onWatchfolderTransferFinished(entry, monitor::Canceled);
    EXPECT_EQ(entry->failureCount, 2);

    // Two failures: the next sync waits four intervals after the last attempt.
    entry->lastSyncAttemptMs = QDateTime::currentMSecsSinceEpoch() - 3 * 600 * 1000;
    // The wait is 4 * 600 = 2400 seconds and the last attempt is set 1800 seconds back, so the
    // next one is still 600 seconds away. A plain interval would have been over long ago, and a
    // started sync would change the noted time.
    const int64_t before = entry->lastSyncAttemptMs;
    mPage->syncWatchFolder(entry);
    EXPECT_EQ(entry->lastSyncAttemptMs, before);

    // A completed leg ends the back-off at once: the count goes from 2 straight to 0 and not down
    // by one.
    mPage->onWatchfolderTransferFinished(entry, monitor::Complete);
    EXPECT_EQ(statusText(entry), "OK");
    EXPECT_EQ(entry->failureCount, 0);
}

// Each case sets a single blocking condition on a fresh entry, so the three are shown to work
// independently of each other.
TEST_F(WatchFoldersList, ABlockedTickStartsNothing)
{
    struct Case {
        const char* what;
        std::function<void(WatchFolderEntry&)> block;
    };
    const QList<Case> cases = {
        {"busy", [](WatchFolderEntry& e) { e.busy = true; }},
        {"leg in flight", [](WatchFolderEntry& e) { e.pendingLegs = 1; }},
        {"disabled", [](WatchFolderEntry& e) { e.enabled = false; }},
    };
    for (const Case& test : cases) {
        WatchFolderEntryPtr entry = makeEntry(mAlpha, QStringLiteral("/w/a"), QStringLiteral("/l/a"));
        test.block(*entry);
        // An arbitrary marker: a sync that started would replace it with the current time. The
        // empty status shows that the skipped tick left no trace in the entry either.
        entry->lastSyncAttemptMs = 42;
        mPage->syncWatchFolder(entry);
        EXPECT_EQ(entry->lastSyncAttemptMs, 42) << test.what;
        EXPECT_TRUE(entry->status.isEmpty()) << test.what;
    }

    WatchFolderEntryPtr expired = makeEntry(mAlpha, QStringLiteral("/w/e"), QStringLiteral("/l/e"));
    expired->createTime = QDateTime::currentDateTimeUtc().addSecs(-10);
    // Ten seconds old with five to live. Unlike the blocked entries, this one does get a status,
    // Expired, while its attempt time stays 0 because no sync was started. It is shown first so
    // that it has a row for the status.
    expired->duration = 5;
    show({expired});
    mPage->syncWatchFolder(expired);
    EXPECT_EQ(statusText(expired), "Expired");
    EXPECT_EQ(expired->lastSyncAttemptMs, 0);
}

TEST_F(WatchFoldersList, AResetOfRegistrationsMarksTheLocationsEntriesDrifted)
{
    WatchFolderEntryPtr alpha = makeEntry(mAlpha, QStringLiteral("/w/a"), QStringLiteral("/l/a"));
    WatchFolderEntryPtr beta = makeEntry(mBeta, QStringLiteral("/w/b"), QStringLiteral("/l/b"));
    show({alpha, beta});
    QSignalSpy warned(mPage, &WatchFoldersWidget::statusWarning);

    // An id that no entry uses marks nothing and stays silent, so the warning is tied to affected
    // entries.
    mPage->onSyncFoldersReset(QUuid::createUuid());
    EXPECT_EQ(warned.count(), 0);
    mPage->onSyncFoldersReset(mAlpha);
    EXPECT_EQ(statusText(alpha), "Drifted");
    // Beta belongs to another Location, whose registrations were not reset, so its status stays
    // empty.
    EXPECT_EQ(statusText(beta), "");
    EXPECT_EQ(warnings(warned),
              QStringList{"The server's sync-folder registrations were reset. Affected watch folders are marked Drifted."});
    // The local server's reset reaches every entry.
    mPage->onSyncFoldersReset(Location::sLocalId);
    EXPECT_EQ(statusText(beta), "Drifted");
}

TEST_F(WatchFoldersList, ARefusedRegistrationStaysOnHoldWithoutRetry)
{
    WatchFolderEntryPtr entry = makeEntry(mAlpha, QStringLiteral("/w/a"), QStringLiteral("/l/a"));
    QSignalSpy warned(mPage, &WatchFoldersWidget::statusWarning);
    // Calls the handler for the server's answer directly, with a refusal. The entry was not listed
    // before: the handler files it on hold and builds its row, since show is not called here.
    mPage->mRegistration->onAdded(0, QStringLiteral("Not <allowed>."), entry);
    EXPECT_TRUE(mPage->mOnHoldEntries.value(mAlpha).contains(QStringLiteral("/w/a")));
    EXPECT_EQ(entry->status, "On hold: Not <allowed>.");
    // No timer means nothing tries again by itself, which the warning also says. The brackets in
    // the message come through unchanged in both the status and the warning.
    EXPECT_FALSE(entry->retryTimer);
    EXPECT_EQ(warnings(warned), QStringList{"Failed to add watch folder. Not <allowed>. Automatic retry is off."});
    // On-hold entries are listed too.
    EXPECT_EQ(statusText(entry), "On hold: Not <allowed>.");
}

// An accepted edit that changes the direction starts the entry afresh: nothing sent is
// remembered and no snapshot is kept, since either would now delete or skip the wrong files.
TEST_F(WatchFoldersList, AnUpdateThatTurnsTheDirectionForgetsHistoriesAndSnapshots)
{
    struct Case {
        const char* what;
        std::function<void(WatchFolderEntry&)> edit;
        bool historiesKept;
        bool snapshotsKept;
    };
    // Histories depend on the direction and the no-resend flag, snapshots on the direction and the
    // deletion flag. So a new direction clears both, switching a flag off clears just its own, and
    // a new description clears neither.
    const QList<Case> cases = {
        {"direction turned", [](WatchFolderEntry& e) { e.direction = 1; }, false, false},
        {"no-resend switched off", [](WatchFolderEntry& e) { e.ignoreSentFiles = false; }, false, true},
        {"deletion switched off", [](WatchFolderEntry& e) { e.propagateSrcDeletion = false; }, true, false},
        {"description only", [](WatchFolderEntry& e) { e.description = QStringLiteral("new"); }, true, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        WatchFolderEntryPtr entry = makeEntry(mAlpha, QStringLiteral("/w/a"), QStringLiteral("/l/a"));
        // Both flags start switched on, so the cases that switch one off are real changes, and the
        // histories and snapshots below start filled on both sides, so a loss on either shows.
        entry->ignoreSentFiles = true;
        entry->propagateSrcDeletion = true;
        entry->watchSentHistory.insert(QStringLiteral("/w/a/x"), 1);
        entry->localSentHistory.insert(QStringLiteral("/l/a/y"), 2);
        entry->watchFolderSnapshot = QStringLiteral("{\"fileMappings\":[1]}");
        entry->localFolderSnapshot = QStringLiteral("{\"fileMappings\":[2]}");
        entry->failureCount = 3;
        updateStoredEntry(entry, StoredEntryChange::Add, {});
        show({entry});
        // Has to be copied before the edit below. The handler gets the entry with its new values
        // and these old ones, and the difference between the two tells it what to clear.
        const WatchFolderMutableProperties old = [&] {
            WatchFolderMutableProperties p;
            p.direction = entry->direction;
            p.description = entry->description;
            p.interval = entry->interval;
            p.intervalStr = entry->intervalStr;
            p.enabled = entry->enabled;
            p.ignoreSentFiles = entry->ignoreSentFiles;
            p.propagateSrcDeletion = entry->propagateSrcDeletion;
            return p;
        }();
        test.edit(*entry);
        mPage->onWatchFolderUpdated(true, QString(), entry, old);
        EXPECT_EQ(!entry->watchSentHistory.isEmpty(), test.historiesKept);
        EXPECT_EQ(!entry->localSentHistory.isEmpty(), test.historiesKept);
        EXPECT_EQ(!entry->watchFolderSnapshot.isEmpty(), test.snapshotsKept);
        EXPECT_EQ(!entry->localFolderSnapshot.isEmpty(), test.snapshotsKept);
        // An accepted edit ends the back-off in every case, even when just the description
        // changed: the count was 3.
        EXPECT_EQ(entry->failureCount, 0);
        mPage->flushStore();
        WatchFolderLocations stored;
        readCurrentWatchFoldersSettings(stored);
        ASSERT_EQ(stored.value(mAlpha).size(), 1);
        EXPECT_EQ(stored.value(mAlpha).first()->direction, entry->direction) << "the store has the edit";
        // The store has to follow the entry, or a cleared snapshot would come back with the next
        // load.
        EXPECT_EQ(stored.value(mAlpha).first()->watchFolderSnapshot.isEmpty(), !test.snapshotsKept);
        // show adds to the map and Add adds to the store, so both are emptied before the next
        // case; otherwise the check for exactly one stored entry would fail.
        mPage->mActiveEntries.clear();
        QSettings().clear();
    }
}

// A new interval or a switch back on restarts the sync timer with the new period; other edits
// leave a running timer alone.
TEST_F(WatchFoldersList, AnUpdateRestartsTheTimerOnlyForANewIntervalOrSwitch)
{
    WatchFolderEntryPtr entry = makeEntry(mAlpha, QStringLiteral("/w/a"), QStringLiteral("/l/a"));
    show({entry});
    WatchFolderMutableProperties old;
    old.direction = entry->direction;
    old.description = entry->description;
    old.interval = entry->interval;
    old.intervalStr = entry->intervalStr;
    old.enabled = entry->enabled;

    entry->description = QStringLiteral("renamed");
    mPage->onWatchFolderUpdated(true, QString(), entry, old);
    // The timer was not running before, so a restart by this edit would show as an active timer.
    EXPECT_FALSE(entry->syncTimer->isActive());

    // Brings the old values level with the entry, so the interval is the one difference the second
    // update sees.
    old.description = entry->description;
    entry->interval = 3600;
    entry->intervalStr = QStringLiteral("1h");
    mPage->onWatchFolderUpdated(true, QString(), entry, old);
    EXPECT_TRUE(entry->syncTimer->isActive());
    // Compares with the timing helper's result instead of 3600 * 1000, so the rule for the period
    // stays in one place.
    EXPECT_EQ(entry->syncTimer->interval(), watchfoldertiming::syncTimerPeriodMs(3600));
    EXPECT_EQ(cell(entry, WatchFoldersModel::FrequencyColumn).data().toString(), "1h");
}

// A refused update puts every edited value back, in the entry and in its row.
TEST_F(WatchFoldersList, AFailedUpdateRollsBackEveryValue)
{
    WatchFolderEntryPtr entry = makeEntry(mAlpha, QStringLiteral("/w/a"), QStringLiteral("/l/a"));
    // Filled so that the end of the test can show they survive. The edit turns the direction,
    // which clears both when it is accepted.
    entry->watchSentHistory.insert(QStringLiteral("/w/a/x"), 1);
    entry->watchFolderSnapshot = QStringLiteral("{\"fileMappings\":[1]}");
    show({entry});
    WatchFolderMutableProperties old;
    old.direction = 0;
    old.duration = 0;
    old.description = entry->description;
    old.interval = 600;
    old.intervalStr = QStringLiteral("10m");
    old.durationStr = QString();
    old.enabled = true;
    old.ignoreSentFiles = false;
    old.propagateSrcDeletion = false;
    old.includePattern = QStringLiteral("*.mov");
    old.excludePattern = QStringLiteral("*.tmp");
    old.transferFilesIndividually = false;
    old.urgency = QStringLiteral("medium");
    old.startImmediately = false;

    // Every one of the 14 values differs from its old one, so a field left out of the rollback
    // fails its own check below.
    entry->direction = 1;
    entry->duration = 99;
    entry->description = QStringLiteral("edited");
    entry->interval = 60;
    entry->intervalStr = QStringLiteral("1m");
    entry->durationStr = QStringLiteral("99s");
    entry->enabled = false;
    entry->ignoreSentFiles = true;
    entry->propagateSrcDeletion = true;
    entry->includePattern = QStringLiteral("*");
    entry->excludePattern = QString();
    entry->transferFilesIndividually = true;
    entry->urgency = QStringLiteral("high");
    entry->startImmediately = true;
    QSignalSpy warned(mPage, &WatchFoldersWidget::statusWarning);
    // With false as the first argument the handler copies the old values back into the entry. The
    // direction is then 0 again and counts as unchanged, so histories and snapshots stay.
    mPage->onWatchFolderUpdated(false, QStringLiteral("Registration refused."), entry, old);

    EXPECT_EQ(warnings(warned), QStringList{"Failed to update watch folder. Registration refused."});
    EXPECT_EQ(entry->direction, 0);
    EXPECT_EQ(entry->duration, 0u);
    EXPECT_EQ(entry->description, old.description);
    EXPECT_EQ(entry->interval, 600u);
    EXPECT_EQ(entry->intervalStr, "10m");
    EXPECT_EQ(entry->durationStr, QString());
    EXPECT_TRUE(entry->enabled);
    EXPECT_FALSE(entry->ignoreSentFiles);
    EXPECT_FALSE(entry->propagateSrcDeletion);
    EXPECT_EQ(entry->includePattern, "*.mov");
    EXPECT_EQ(entry->excludePattern, "*.tmp");
    EXPECT_FALSE(entry->transferFilesIndividually);
    EXPECT_EQ(entry->urgency, "medium");
    EXPECT_FALSE(entry->startImmediately);
    EXPECT_FALSE(entry->watchSentHistory.isEmpty()) << "a refused update forgets nothing";
    EXPECT_FALSE(entry->watchFolderSnapshot.isEmpty());
    // The row has to be refreshed along with the entry, so it does not go on showing a value that
    // was refused.
    EXPECT_EQ(cell(entry, WatchFoldersModel::DescriptionColumn).data().toString(), old.description);
    EXPECT_FALSE(entry->syncTimer->isActive()) << "no timer restart for a refused update";
}

TEST_F(WatchFoldersList, AnEditThatCannotStartSaysWhy)
{
    WatchFolderEntryPtr entry = makeEntry(mAlpha, QStringLiteral("/w/a"), QStringLiteral("/l/a"));
    show({entry});
    QSignalSpy warned(mPage, &WatchFoldersWidget::statusWarning);

    // The Location's connection for the edit fails.
    mPage->mEdits->awaitConnection(entry);
    // The connection reports Connecting before it gives up. The first report has to leave the edit
    // waiting; the second ends it, which is why both the waiting edit and its Location must be
    // gone afterwards.
    mPage->mEdits->onLocationConnectionChanged(connection_state::Connecting, mAlpha);
    mPage->mEdits->onLocationConnectionChanged(connection_state::NotConnected, mAlpha);
    EXPECT_TRUE(mPage->mEdits->pendingEdits().empty());
    EXPECT_TRUE(mPage->mEdits->connectingLocations().empty());

    // The scheduler holds the entry for longer than the edit waits.
    entry->busy = true;
    // The script is a guard here: should a dialog open, the test fails, and the rejection closes
    // the dialog so that the run does not hang in it.
    ModalScript noDialog({[](QWidget* dialog) {
        ADD_FAILURE() << "no editor while the entry is busy";
        static_cast<QDialog*>(dialog)->reject();
    }});
    mPage->editWatchFolder(entry);
    // The spy has collected both refusals in order: the lost connection first, then the busy
    // entry. Each names its own reason.
    EXPECT_EQ(warnings(warned), (QStringList{"Failed to edit watch folder automation. Unable to connect to watch folder.",
                                             "The watch folder is currently being used."}));
}

// Within one watch folder the entries on hold come first, then the active ones.
TEST_F(WatchFoldersList, HeldEntriesListBeforeActiveOnesOfTheSameFolder)
{
    WatchFolderEntryPtr active = makeEntry(mAlpha, QStringLiteral("/w/a"), QStringLiteral("/l/active"));
    WatchFolderEntryPtr held = makeEntry(mAlpha, QStringLiteral("/w/a"), QStringLiteral("/l/held"));
    WatchFolderEntryPtr other = makeEntry(mAlpha, QStringLiteral("/w/b"), QStringLiteral("/l/other"));
    // show fills just the active map, so the held entry goes into its own map by hand, and before
    // show, whose rebuild reads both.
    mPage->mOnHoldEntries[mAlpha].insert(held->watchFolder, held);
    show({active, other});
    const QModelIndex heldRow = mPage->mList->findEntryIndex(held);
    const QModelIndex activeRow = mPage->mList->findEntryIndex(active);
    // Checked first because two invalid indexes have equal parents, which would let the next
    // comparison pass without any rows.
    ASSERT_TRUE(heldRow.isValid() && activeRow.isValid());
    // The same parent means that both maps feed one folder row; the order inside it is then
    // compared by row number.
    EXPECT_EQ(heldRow.parent(), activeRow.parent());
    EXPECT_LT(heldRow.row(), activeRow.row());
}

} // namespace
