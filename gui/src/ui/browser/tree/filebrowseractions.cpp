// FileBrowserTreeView: the context menu and the actions on the shown Location's files.

#include "ui/browser/tree/filebrowsertreeview.h"

#include "apiclient/FileEntry.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "core/browser/tree/filebrowserproxymodel.h"
#include "core/browser/tree/indexordering.h"
#include "core/locations/location.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/gettextdialog.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/validators/filenamevalidator.h"

#include "ui_gettextdialog.h"

#include <QDialogButtonBox>
#include <QMenu>
#include <QShortcut>

#include <algorithm>

using zx::velmorant::FileEntry;
using zx::velmorant::RemotePath;

namespace {

const char kMenuStyle[] = "QMenu::item:checked {   padding: 12px 16px 12px 2px; } "
                          "QMenu::item:unchecked {   padding: 12px 16px 12px 2px; } ";

} // namespace

// The menu lives on the stack and exec() blocks until it closes, so the chosen action's slot has
// run before this returns. The position must be in viewport coordinates, because the viewport maps
// it to the screen.
void FileBrowserTreeView::showContextMenu(const QPoint& pos)
{
    if (mConnectionState != 2)
        return;
    QMenu menu;
    fillContextMenu(menu);
    menu.exec(viewport()->mapToGlobal(pos));
}

// Entries take their key and enabled state from mShortcuts as they stand at this moment, so the
// menu agrees with the keyboard. Nothing is re-evaluated here: a shortcut whose state is out of
// date gives an entry that is out of date too. The sharing and automation entries work out their
// state on the spot.
void FileBrowserTreeView::fillContextMenu(QMenu& menu)
{
    menu.setProperty("contextStyle", true);
    menu.setStyleSheet(QString::fromLatin1(kMenuStyle));
    // A greyed-out entry says in its tool tip why it cannot be used.
    menu.setToolTipsVisible(true);
    auto addShortcutEntry = [&](const QString& text, ShortcutId id, void (FileBrowserTreeView::*action)()) {
        QAction* entry = menu.addAction(text, this, action);
        entry->setShortcut(mShortcuts[id]->key());
        entry->setEnabled(mShortcuts[id]->isEnabled());
        // The reason is asked for only once the entry is known to be disabled, since
        // disabledReason() takes that as given and returns a text for every id.
        if (!entry->isEnabled())
            entry->setToolTip(disabledReason(id));
    };
    addShortcutEntry(tr("Refresh"), RefreshShortcut, &FileBrowserTreeView::refreshSelection);
    menu.addSeparator();
    addShortcutEntry(tr("New folder..."), NewFolderShortcut, &FileBrowserTreeView::newFolderHere);
    addShortcutEntry(tr("New folder in selection..."), NewFolderInSelectionShortcut,
                     &FileBrowserTreeView::newFolderInSelection);
    menu.addSeparator();
    addShortcutEntry(tr("Forward"), ForwardShortcut, &FileBrowserTreeView::goForward);
    addShortcutEntry(tr("Back"), BackShortcut, &FileBrowserTreeView::goBack);
    addShortcutEntry(tr("Enter folder"), EnterFolderShortcut, &FileBrowserTreeView::enterCurrentFolder);
    addShortcutEntry(tr("Go to folder..."), GoToFolderShortcut, &FileBrowserTreeView::goToFolder);
    if (mHomeFolderAvailable)
        addShortcutEntry(tr("Go to home folder"), GoHomeShortcut, &FileBrowserTreeView::goHome);
    addShortcutEntry(tr("Go to root (drives)"), GoToRootShortcut, &FileBrowserTreeView::goToRoot);
    menu.addSeparator();
    addShortcutEntry(tr("Directory size"), DirectorySizeShortcut, &FileBrowserTreeView::requestDirectorySizes);
    addShortcutEntry(tr("Rename"), RenameShortcut, &FileBrowserTreeView::renameCurrent);
    addShortcutEntry(tr("Delete"), BackspaceDeleteShortcut, &FileBrowserTreeView::deleteSelection);
    menu.addSeparator();
    QAction* hidden = menu.addAction(tr("Show hidden files"), this, &FileBrowserTreeView::toggleHiddenFiles);
    hidden->setShortcut(mShortcuts[ToggleHiddenShortcut]->key());
    hidden->setCheckable(true);
    // The check mark mirrors the model. toggleHiddenFiles() flips the model's own value and does
    // not read the mark, so the two must agree when the menu opens.
    hidden->setChecked(mFileBrowserModel && mFileBrowserModel->showHidden());
    menu.addSeparator();
    QAction* link = menu.addAction(tr("Create download link..."), this, &FileBrowserTreeView::requestDownloadLink);
    link->setEnabled(mSharedTokensAvailable && !selectedNameIndexes().isEmpty());
    // The missing permission is named before the missing selection, because selecting files would
    // not help a user who may not make links.
    if (!link->isEnabled())
        link->setToolTip(mSharedTokensAvailable ? tr("Select the files to share.")
                                                : tr("This server does not let your user make download links."));
    QAction* share = menu.addAction(QStringLiteral("Share folder..."), this, &FileBrowserTreeView::shareFolder);
    // A null path only asks whether there is one folder to act on. With nothing selected the shown
    // folder counts, so given the permission the entry is greyed by a selected file, by several
    // rows or by a missing model.
    share->setEnabled(mApiTokensAvailable && folderForAction(nullptr));
    if (!share->isEnabled())
        share->setToolTip(mApiTokensAvailable ? tr("Select one folder to share.")
                                              : tr("This server does not let your user make upload links."));
    menu.addSeparator();
    QAction* automation = menu.addAction(QStringLiteral("Create Watch Folder Automation..."), this,
                                         &FileBrowserTreeView::requestWatchFolderAutomation);
    const bool local = mFileBrowserModel && Location::isLocalId(mFileBrowserModel->locationId());
    automation->setEnabled(mWatchFolderAutomationAvailable && folderForAction(nullptr) && mFileBrowserModel && !local);
    if (!automation->isEnabled()) {
        // The reasons go from the one the user can do least about here to the easiest: on a local
        // Location the tip names that even when the permission is missing as well, and the
        // selection is mentioned last.
        automation->setToolTip(local ? tr("Watch folders are automated on a remote Location.")
                               : !mWatchFolderAutomationAvailable
                                   ? tr("This server does not let your user automate watch folders.")
                                   : tr("Select one folder to watch."));
    }
    menu.addSeparator();
}

// Explains a shortcut already known to be disabled. It does not repeat the test that disabled it
// but infers the cause from the selection and the permissions, so a new condition for enabling a
// shortcut needs a matching case here.
QString FileBrowserTreeView::disabledReason(ShortcutId id) const
{
    // The API version picks one of three texts: 0 or less means the server has not reported yet, 1
    // to 18 blames the server's version, and 19 or more blames the user's permissions. The
    // argument is a verb phrase, such as "create folders", that has to fit all three sentences.
    const auto notGranted = [this](const QString& what) {
        if (mServerApiVersion <= 0)
            return tr("The server has not said yet whether your user may %1.").arg(what);
        if (mServerApiVersion < 19)
            return tr("This server (API version %1) does not let clients %2.").arg(mServerApiVersion).arg(what);
        return tr("The server does not allow your user to %1. Its administrator can grant that permission.")
            .arg(what);
    };
    const bool anySelected = !selectedNameIndexes().isEmpty();
    switch (id) {
    case NewFolderShortcut:
        return notGranted(tr("create folders"));
    case NewFolderInSelectionShortcut:
        return mCanCreateFolders ? tr("Select one folder to create the new folder in.")
                                 : notGranted(tr("create folders"));
    case RenameShortcut:
        // The selection is checked first: with no row selected the tip asks for one, and only then
        // is the permission given as the cause.
        return !anySelected ? tr("Select the file or folder to rename.") : notGranted(tr("rename files"));
    case BackspaceDeleteShortcut:
    case DeleteShortcut:
        return !anySelected ? tr("Select the files or folders to delete.") : notGranted(tr("delete files"));
    case EnterFolderShortcut:
    case DirectorySizeShortcut:
        return tr("Select a folder first.");
    case BackShortcut:
    case ForwardShortcut:
        return tr("There is no folder to go to in that direction.");
    default:
        return tr("Not available while the Location is not connected.");
    }
}

// Finds the one folder an action applies to: the shown folder when nothing is selected, or the
// single selected row when it is a folder. Several rows or a single file give false and leave the
// path untouched. Callers that only need the answer pass null.
bool FileBrowserTreeView::folderForAction(QString* path) const
{
    const QModelIndexList rows = selectedNameIndexes();
    if (rows.isEmpty()) {
        if (path && mFileBrowserModel)
            *path = QString::fromStdString(mFileBrowserModel->currentFolder().genericString());
        return mFileBrowserModel != nullptr;
    }
    // Either type bit is enough here, whereas newFolderInSelection() and requestDirectorySizes()
    // test for the Folder bit alone.
    if (rows.size() == 1
        && (rows.front().data(FileBrowserModel::FileTypeRole).toUInt() & (FileEntry::Folder | FileEntry::RootFolder))) {
        if (path)
            *path = rows.front().data(FileBrowserModel::FilePathRole).toString();
        return true;
    }
    return false;
}

void FileBrowserTreeView::goToFolder()
{
    GetTextDialog dialog(tr("Go to folder"), tr("Folder:"), this);
    ModalDimmer dimmer;
    // Accepting the dialog with an empty text counts as cancelling it.
    if (dialog.exec() != QDialog::Accepted || dialog.ui->textEdit->text().isEmpty())
        return;
    navigateTo(RemotePath(dialog.ui->textEdit->text().toStdString()));
}

// The row and the path must name the same folder. An invalid row stands for the shown folder,
// which has no row of its own.
void FileBrowserTreeView::newFolder(const QString& parentPath, const QModelIndex& parent)
{
    if (!mFileBrowserModel)
        return;
    // The parent row is held across the dialog: a refresh meanwhile must not misplace the folder.
    const QPersistentModelIndex heldParent(parent);
    // The prompt is HTML, so the path is escaped: a folder called "a<b" would otherwise be read as
    // the start of a tag.
    GetTextDialog dialog(tr("New Folder"),
                         QStringLiteral("Create a new folder below:<br>%1<p>Enter the name of the new folder:</p>")
                             .arg(parentPath.toHtmlEscaped()),
                         this);
    dialog.setValidator(new FileNameValidator(&dialog));
    ModalDimmer dimmer;
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The plain index only tells whether a row was given at all; the persistent one tells whether
    // it still exists. Without this check a row removed meanwhile would be invalid and pass for
    // the shown folder. Comparing the path also catches a row that now names another folder.
    if (parent.isValid() && (!heldParent.isValid() || heldParent.data(FileBrowserModel::FilePathRole).toString() != parentPath)) {
        warn(tr("%1: The folder is no longer shown.").arg(parentPath));
        return;
    }
    mFileBrowserModel->makeDirectory(mProxyModel->mapToSource(heldParent), RemotePath(parentPath.toStdString()),
                                     dialog.ui->textEdit->text());
}

void FileBrowserTreeView::newFolderHere()
{
    if (mFileBrowserModel)
        newFolder(QString::fromStdString(mFileBrowserModel->currentFolder().genericString()), QModelIndex());
}

// Works on the current row, not on the whole selection, and does nothing when that row is not a
// folder.
void FileBrowserTreeView::newFolderInSelection()
{
    const QModelIndex current = selectionModel() ? selectionModel()->currentIndex() : QModelIndex();
    if (!current.isValid())
        return;
    // The current cell may lie in any column; the name column's index stands for the row when it
    // is expanded and used as a parent.
    const QModelIndex row = current.sibling(current.row(), 0);
    if (!(row.data(FileBrowserModel::FileTypeRole).toInt() & FileEntry::Folder))
        return;
    if (!isExpanded(row))
        expand(row);
    newFolder(row.data(FileBrowserModel::FilePathRole).toString(), row);
}

// Only opens the inline editor on the name column. The rename happens when the editor commits, in
// FileBrowserItemDelegate::setModelData().
void FileBrowserTreeView::renameCurrent()
{
    const QModelIndex current = selectionModel() ? selectionModel()->currentIndex() : QModelIndex();
    if (current.isValid())
        edit(current.sibling(current.row(), 0));
}

// Asks first and then passes rows and paths to deleteRows(), which compares them again. Every
// answer other than 1 leaves the files alone and says so in the status.
void FileBrowserTreeView::deleteSelection()
{
    const QModelIndexList selected = selectedNameIndexes();
    if (selected.isEmpty() || !mFileBrowserModel)
        return;
    // Taken as paths and persistent rows before the question: the tree may change while it is open.
    QList<QPersistentModelIndex> rows;
    QStringList paths;
    for (const QModelIndex& index : selected) {
        rows.append(QPersistentModelIndex(index));
        paths.append(index.data(FileBrowserModel::FilePathRole).toString());
    }
    const int count = int(selected.size());
    MessageDialog dialog(tr("Delete Items"),
                         MessageDialog::confirmationText(count, tr("item"), tr("deleted"), QString()), this);
    dialog.mFrame->mBanner->mKind = DialogBanner::Kind::Alert;
    dialog.mFrame->mBanner->updateStyle(false);
    dialog.setButtonText(QDialogButtonBox::Yes, pluralize(count, tr("Delete Item"), QString()));
    dialog.setButtonText(QDialogButtonBox::No, pluralize(count, tr("Keep Item"), QString()));
    int answer;
    {
        // The inner block ends the dimmer as soon as the question is answered, before the
        // deletions start.
        ModalDimmer dimmer;
        answer = dialog.exec();
    }
    if (answer != 1) {
        status(tr("No items removed."));
        return;
    }
    deleteRows(rows, paths);
}

// Both lists run in parallel: paths[i] is what rows[i] showed when the user was asked. The first
// loop is all or nothing, so a single row that has gone or changed its path stops the whole
// request before anything is deleted.
void FileBrowserTreeView::deleteRows(const QList<QPersistentModelIndex>& rows, const QStringList& paths)
{
    // Only rows that still name what the user confirmed are deleted.
    QModelIndexList current;
    for (int i = 0; i < rows.size(); ++i) {
        if (!rows[i].isValid() || rows[i].data(FileBrowserModel::FilePathRole).toString() != paths[i]) {
            warn(QStringLiteral("%1: Cannot delete item.").arg(paths[i]));
            scheduleRefresh({});
            return;
        }
        current.append(rows[i]);
    }
    reduceToTopmost(current, false);
    std::sort(current.begin(), current.end(), deepestFirst);
    // Held across the deletions: the rows may move while each one waits for the server.
    const QList<QPersistentModelIndex> held(current.begin(), current.end());
    QList<QPersistentModelIndex> deleted;
    // Stops at the first failure but keeps what was done: of rows a, b and c with b refused, a is
    // deleted and leaves the tree, b is reported and c is not tried.
    for (const QPersistentModelIndex& index : held) {
        if (!index.isValid())
            break;
        // Read before the deletion, because the index may no longer be valid when the warning
        // needs the path.
        const QString path = index.data(FileBrowserModel::FilePathRole).toString();
        if (!mFileBrowserModel->removePath(mProxyModel->mapToSource(index))) {
            warn(QStringLiteral("%1: Cannot delete item.").arg(path));
            break;
        }
        deleted.append(index);
    }
    // Rows leave the model only after the last server call. One that has already disappeared, for
    // instance together with its parent, is skipped.
    for (const QPersistentModelIndex& index : deleted) {
        if (index.isValid())
            mFileBrowserModel->removeItem(mProxyModel->mapToSource(index));
    }
    // An empty list asks for a reload of the shown folder; it follows a partial failure as well as
    // a full success.
    scheduleRefresh({});
}

// Emits one request per selected folder and passes over files, so a mixed selection is fine.
void FileBrowserTreeView::requestDirectorySizes()
{
    if (!mFileBrowserModel)
        return;
    for (const QModelIndex& index : selectedNameIndexes()) {
        const QModelIndex source = mProxyModel->mapToSource(index);
        if (!(source.data(FileBrowserModel::FileTypeRole).toInt() & FileEntry::Folder))
            continue;
        // The cell is a persistent index of the source model, so it keeps pointing at the same
        // entry if rows are sorted or moved before the size arrives.
        const QModelIndex sizeCell = source.sibling(source.row(), FileBrowserModel::SizeColumn);
        emit mFileBrowserModel->directorySizeRequested(
            source.data(FileBrowserModel::FilePathRole).toString().toStdString(), QPersistentModelIndex(sizeCell));
    }
}

// Both path fields get the row's full path. An empty selection emits nothing.
void FileBrowserTreeView::requestDownloadLink()
{
    QList<FilesData> paths;
    for (const QModelIndex& index : selectedNameIndexes()) {
        FilesData item;
        item.path = pathFromText(index.data(FileBrowserModel::FilePathRole).toString());
        item.logicalPath = item.path;
        item.type = uint16_t(index.data(FileBrowserModel::FileTypeRole).toUInt());
        paths.append(item);
    }
    if (!paths.isEmpty())
        emit downloadLinkRequested(paths);
}

// With no row selected this shares the folder the view shows.
void FileBrowserTreeView::shareFolder()
{
    QString path;
    if (folderForAction(&path))
        emit uploadLinkRequested(path);
}

void FileBrowserTreeView::requestWatchFolderAutomation()
{
    QString path;
    if (folderForAction(&path))
        emit watchfolderAutomationRequested(path);
}

// Reloads at once instead of going through scheduleRefresh(), and keeps only the open folders, not
// the selection. They must be noted before the reload, while their rows still exist.
void FileBrowserTreeView::toggleHiddenFiles()
{
    if (!mFileBrowserModel)
        return;
    QStringList expandedPaths;
    saveExpandState(expandedPaths);
    mFileBrowserModel->setShowHidden(!mFileBrowserModel->showHidden());
    mFileBrowserModel->refresh(QModelIndex());
    expandedPaths.sort(Qt::CaseSensitive);
    // The first row is looked up after the reload, since an earlier index could be stale. With
    // "/a" and "/a/b" saved, "/a" is opened on the top level and "/a/b" is then searched for among
    // its rows only.
    expandMatchingPaths(expandedPaths, mProxyModel->index(0, 0));
}
