// FileBrowserTreeView: the delayed, coalesced refresh and the tree state kept across it.

#include "ui/browser/tree/filebrowsertreeview.h"

#include "apiclient/FileEntry.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "core/browser/tree/filebrowserproxymodel.h"
#include "core/browser/tree/indexordering.h"
#include "core/common/apphelpers.h"
#include "core/values/shownpath.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <optional>
#include <utility>

using zx::velmorant::FileEntry;

namespace {

// What the full paths of a folder's rows start with.
QString childPrefix(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The paths of the list below the folder: the rows under it are inside it, so no other path can
// match there.
QStringList pathsBelow(const QStringList& paths, const QString& folder)
{
    const QString prefix = childPrefix(folder);
    QStringList below;
    for (const QString& path : paths) {
        if (path.startsWith(prefix))
            below.append(path);
    }
    return below;
}

// The row of each full path on the level of start, from start's row to the end. Read backwards,
// so that of equal paths the first row stays, as a search from start would find it.
QHash<QString, int> rowsByPath(const QModelIndex& start)
{
    QHash<QString, int> rows;
    const QAbstractItemModel* model = start.model();
    const QModelIndex parent = start.parent();
    for (int row = model->rowCount(parent) - 1; row >= start.row(); --row)
        rows.insert(model->index(row, start.column(), parent).data(FileBrowserModel::FilePathRole).toString(), row);
    return rows;
}

// The first row from start on its level whose full path is the path; invalid when there is none.
// The level is read into rows once, and read again should the row found have moved meanwhile.
QModelIndex findOnLevel(const QModelIndex& start, const QString& path, std::optional<QHash<QString, int>>& rows)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!rows)
            rows = rowsByPath(start);
        const auto found = rows->constFind(path);
        if (found == rows->cend())
            return {};
        const QModelIndex index = start.siblingAtRow(*found);
        if (index.data(FileBrowserModel::FilePathRole).toString() == path)
            return index;
        rows.reset();
    }
    return {};
}

} // namespace

void FileBrowserTreeView::refresh()
{
    scheduleRefresh({});
}

void FileBrowserTreeView::refreshSelection()
{
    QModelIndexList folders = selectedNameIndexes();
    reduceToTopmost(folders, true);
    scheduleRefresh(folders);
}

void FileBrowserTreeView::scheduleRefresh(const QModelIndexList& folders)
{
    // A newer request replaces the pending one: a burst costs one reload.
    mRefreshTimer.stop();
    mPendingRefresh.clear();
    viewport()->repaint();
    for (const QModelIndex& folder : folders)
        mPendingRefresh.append(QPersistentModelIndex(folder));
    viewport()->repaint();
    mRefreshTimer.start(kRefreshDelayMs);
}

void FileBrowserTreeView::performRefresh()
{
    if (!mFileBrowserModel)
        return;
    if (mFileBrowserModel->isBusy()) {
        mRefreshTimer.start(kRefreshDelayMs);
        return;
    }
    // This refresh's folders are taken now: one asked for while it waits on the server keeps its
    // own folders and timer, and runs after it.
    mRefreshTimer.stop();
    const QList<QPersistentModelIndex> pending = std::exchange(mPendingRefresh, {});
    const ViewState state = saveViewState();
    const QString announcement = QStringLiteral("%1: %2").arg(formatTime(QDateTime::currentDateTime()), tr("Refreshed"));
    auto announce = [&](const QString& path) {
        if (mSuppressRefreshMessage) {
            mSuppressRefreshMessage = false;
            return;
        }
        status(path.isEmpty() ? announcement : announcement + QStringLiteral(" '%1'").arg(path));
    };
    // Paths of the folders reloaded; one empty path stands for the current folder.
    QStringList reloaded;
    if (!pending.isEmpty()) {
        QModelIndexList folders;
        for (const QPersistentModelIndex& folder : pending) {
            if (folder.isValid())
                folders.append(folder);
        }
        std::sort(folders.begin(), folders.end(), deepestFirst);
        const QList<QPersistentModelIndex> held(folders.begin(), folders.end());
        for (const QPersistentModelIndex& folder : held) {
            if (!folder.isValid() || !(folder.data(FileBrowserModel::FileTypeRole).toInt() & FileEntry::Folder))
                continue;
            reloaded.append(folder.data(FileBrowserModel::FilePathRole).toString());
            announce(reloaded.back());
            mFileBrowserModel->refresh(mProxyModel->mapToSource(folder));
        }
    } else {
        announce(shownPath(mFileBrowserModel->currentFolder()));
        reloaded.append(QString());
        mFileBrowserModel->refresh(QModelIndex());
    }
    prefetchReopenedFolders(state.expandedPaths, reloaded);
    restoreViewState(state);
    viewport()->repaint();
}

// The expanded folders inside the reloaded ones are listed again as they reopen, one after the
// other; asking for all of them at once lets the server list them side by side.
void FileBrowserTreeView::prefetchReopenedFolders(const QStringList& expandedPaths, const QStringList& reloaded)
{
    std::vector<zx::velmorant::RemotePath> folders;
    for (const QString& path : expandedPaths) {
        const bool inside = std::any_of(reloaded.begin(), reloaded.end(), [&](const QString& folder) {
            return folder.isEmpty() || path.startsWith(childPrefix(folder));
        });
        if (inside)
            folders.emplace_back(path.toStdString());
    }
    if (!folders.empty())
        mFileBrowserModel->prefetchListings(folders);
}

ViewState FileBrowserTreeView::saveViewState() const
{
    ViewState state;
    for (const QModelIndex& index : selectedNameIndexes())
        state.selectedNames.append(index.data(Qt::DisplayRole).toString());
    saveExpandState(state.expandedPaths);
    const QModelIndex current = selectionModel() ? selectionModel()->currentIndex() : QModelIndex();
    if (current.isValid())
        state.currentName = current.data(Qt::DisplayRole).toString();
    return state;
}

void FileBrowserTreeView::restoreViewState(const ViewState& state)
{
    restoreExpandState(state.expandedPaths);
    const Qt::MatchFlags flags = Qt::MatchFixedString | Qt::MatchCaseSensitive | Qt::MatchRecursive;
    const QModelIndex start = mProxyModel->index(0, 0);
    for (const QString& name : state.selectedNames) {
        const QModelIndexList hits = mProxyModel->match(start, Qt::DisplayRole, name, 1, flags);
        if (!hits.isEmpty())
            selectionModel()->setCurrentIndex(hits.front(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    if (!state.currentName.isEmpty()) {
        const QModelIndexList hits = mProxyModel->match(start, Qt::DisplayRole, state.currentName, 1, flags);
        if (!hits.isEmpty())
            selectionModel()->setCurrentIndex(hits.front(), QItemSelectionModel::Current | QItemSelectionModel::Rows);
    }
}

void FileBrowserTreeView::saveExpandState(QStringList& paths) const
{
    appendExpandedPaths(QModelIndex(), paths);
}

void FileBrowserTreeView::appendExpandedPaths(const QModelIndex& parent, QStringList& paths) const
{
    // Only the rows of open folders can be open themselves.
    const int rows = mProxyModel->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = mProxyModel->index(row, 0, parent);
        if (!isExpanded(index))
            continue;
        paths.append(index.data(FileBrowserModel::FilePathRole).toString());
        appendExpandedPaths(index, paths);
    }
}

void FileBrowserTreeView::restoreExpandState(QStringList paths)
{
    paths.sort(Qt::CaseSensitive);
    expandMatchingPaths(paths, mProxyModel->index(0, 0));
}

void FileBrowserTreeView::expandMatchingPaths(const QStringList& paths, const QModelIndex& start)
{
    const QPersistentModelIndex held(start);
    // Each level is read once, not once per path: a search per path costs rows times paths.
    std::optional<QHash<QString, int>> rows;
    for (const QString& path : paths) {
        if (!held.isValid())
            return;
        const QPersistentModelIndex hit(findOnLevel(held, path, rows));
        if (!hit.isValid())
            continue;
        expand(hit);
        if (!hit.isValid())
            continue;
        const QStringList below = pathsBelow(paths, path);
        if (!below.isEmpty())
            expandMatchingPaths(below, mProxyModel->index(0, 0, hit));
    }
}

void FileBrowserTreeView::expandSingleRootItem()
{
    if (mProxyModel->rowCount() != 1)
        return;
    const QModelIndex root = mProxyModel->index(0, 0);
    expand(root);
    const auto flags = QItemSelectionModel::Select | QItemSelectionModel::Current | QItemSelectionModel::Rows;
    selectionModel()->select(root, flags);
    selectionModel()->setCurrentIndex(root, flags);
}
