/*
 * Decides which groups and links stay visible for one search text, compared without regard to
 * case. A link row is shown only under an accepted group, so a group has to look into its own
 * links before it is turned down. Rows are read from the source model, so the helpers take source
 * indexes, not proxy ones.
 */
#include "core/links/linksfilter.h"

#include "core/links/linkroles.h"

LinksFilter::LinksFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setSortRole(LinkValueRole);
}

bool LinksFilter::setFilterText(const QString& text)
{
    if (text == mFilterText)
        return false;
    mFilterText = text;
    // Must follow the assignment, since it has filterAcceptsRow run again with the stored text.
    invalidateFilter();
    return true;
}

bool LinksFilter::contains(const QModelIndex& index) const
{
    return index.data(Qt::DisplayRole).toString().contains(mFilterText, Qt::CaseInsensitive);
}

bool LinksFilter::anyTokenContains(const QModelIndex& group) const
{
    const QAbstractItemModel* model = sourceModel();
    const int rows = model->rowCount(group);
    for (int row = 0; row < rows; ++row) {
        // Reads the raw token from LinkValueRole, whereas contains() compares the displayed text.
        const QString token = model->index(row, TokenColumn, group).data(LinkValueRole).toString();
        if (token.contains(mFilterText, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool LinksFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (mFilterText.isEmpty())
        return true;
    const QAbstractItemModel* model = sourceModel();
    if (!sourceParent.isValid()) {
        const QModelIndex group = model->index(sourceRow, LocationColumn);
        return contains(group) || anyTokenContains(group);
    }
    if (contains(sourceParent.siblingAtColumn(LocationColumn)))
        return true;
    const QString token = model->index(sourceRow, TokenColumn, sourceParent).data(LinkValueRole).toString();
    return token.contains(mFilterText, Qt::CaseInsensitive);
}

bool LinksFilter::filterAcceptsColumn(int, const QModelIndex&) const
{
    return true;
}
