/*
 * Filters a three-level tree by text and direction. The decision is made on entry rows; a location
 * or folder row is accepted by searching below it until one entry matches, so a match stays
 * reachable through its parents. The setters store a criterion and invalidate the filter, which
 * makes the proxy ask filterAcceptsRow again.
 */
#include "core/watchfolders/watchfoldersfilter.h"

#include "core/watchfolders/watchfoldersmodel.h"

WatchFoldersFilter::WatchFoldersFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

WatchFoldersFilter::~WatchFoldersFilter() = default;

bool WatchFoldersFilter::setFilterText(const QString& text)
{
    // An unchanged text skips the refiltering, which walks the tree again.
    if (text == mFilterText)
        return false;
    mFilterText = text;
    invalidateFilter();
    return true;
}

bool WatchFoldersFilter::setDirection(int direction)
{
    if (direction == mDirection)
        return false;
    mDirection = direction;
    invalidateFilter();
    return true;
}

bool WatchFoldersFilter::entryMatches(const QModelIndex& location, const QModelIndex& folder, int row) const
{
    const QAbstractItemModel* model = sourceModel();
    // Compares stored values, so a cell with a display override is matched by its real text, not
    // by what is shown.
    const auto text = [model](const QModelIndex& index) { return model->data(index, Qt::EditRole).toString(); };
    const QString locationName = text(model->index(location.row(), WatchFoldersModel::LocationColumn, location.parent()));
    const QString watchFolder = text(model->index(folder.row(), WatchFoldersModel::WatchFolderColumn, location));
    // Child rows hang from the column 0 item, so the parent index must use column 0 even though
    // the folder name is in column 1.
    const QModelIndex entryParent = model->index(folder.row(), 0, location);
    const QString localFolder = text(model->index(row, WatchFoldersModel::LocalFolderColumn, entryParent));
    const QVariant direction = model->data(model->index(row, WatchFoldersModel::DirectionColumn, entryParent), Qt::EditRole);
    const bool textMatches = locationName.contains(mFilterText, Qt::CaseInsensitive)
        || watchFolder.contains(mFilterText, Qt::CaseInsensitive)
        || localFolder.contains(mFilterText, Qt::CaseInsensitive);
    // AllDirections (3) switches the direction test off. Otherwise the cell must hold a value, as
    // an empty one would convert to 0 and match a filter set to 0.
    return textMatches && (mDirection == AllDirections || (direction.isValid() && direction.toInt() == mDirection));
}

bool WatchFoldersFilter::folderMatches(const QModelIndex& location, const QModelIndex& folder) const
{
    const QModelIndex entryParent = sourceModel()->index(folder.row(), 0, location);
    // A folder without entries runs no pass of the loop and is hidden.
    const int entries = sourceModel()->rowCount(entryParent);
    for (int row = 0; row < entries; ++row) {
        if (entryMatches(location, folder, row))
            return true;
    }
    return false;
}

bool WatchFoldersFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QAbstractItemModel* model = sourceModel();
    // The depth of the parent tells the row's level: no parent means a location, a parent without
    // a parent of its own means a folder, and anything deeper is treated as an entry.
    if (!sourceParent.isValid()) {
        const QModelIndex location = model->index(sourceRow, 0);
        const int folders = model->rowCount(location);
        for (int folder = 0; folder < folders; ++folder) {
            if (folderMatches(location, model->index(folder, 0, location)))
                return true;
        }
        return false;
    }
    if (!sourceParent.parent().isValid())
        return folderMatches(sourceParent, model->index(sourceRow, 0, sourceParent));
    // Moves to column 0 first, since the parent index may point at another column of the folder
    // row.
    const QModelIndex folder = sourceParent.sibling(sourceParent.row(), 0);
    return entryMatches(folder.parent(), folder, sourceRow);
}

// The criteria concern rows, so no column is ever hidden.
bool WatchFoldersFilter::filterAcceptsColumn(int, const QModelIndex&) const
{
    return true;
}
