/*
 * Filters a combined transfer list against the set of ids found in a second, outgoing model.
 * Setting that model, or inserting, removing or resetting its rows, rebuilds the set;
 * filterAcceptsRow then looks up incoming rows in it. The set must be rebuilt before the filter is
 * invalidated, since the filter reads only the set.
 */
#include "monitor/alltransfersproxymodel.h"

#include "monitor/transferlistroles.h"

AllTransfersProxyModel::AllTransfersProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

AllTransfersProxyModel::~AllTransfersProxyModel() = default;

void AllTransfersProxyModel::setOutgoingModel(QAbstractItemModel* model)
{
    if (model == mOutgoingModel)
        return;
    // Otherwise the old model's row changes would go on triggering rebuilds.
    if (mOutgoingModel)
        disconnect(mOutgoingModel, nullptr, this, nullptr);
    mOutgoingModel = model;
    if (model) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &AllTransfersProxyModel::onOutgoingRowsChanged);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &AllTransfersProxyModel::onOutgoingRowsChanged);
        connect(model, &QAbstractItemModel::modelReset, this, &AllTransfersProxyModel::onOutgoingRowsChanged);
    }
    rebuildOutgoingIds();
    invalidateFilter();
}

void AllTransfersProxyModel::onOutgoingRowsChanged()
{
    const QSet<QString> previous = mOutgoingIds;
    rebuildOutgoingIds();
    // A row with an empty or already known id leaves the set equal, and the costlier refiltering
    // is skipped.
    if (mOutgoingIds != previous)
        invalidateFilter();
}

void AllTransfersProxyModel::rebuildOutgoingIds()
{
    mOutgoingIds.clear();
    // Without a model the set stays empty, so no row is hidden.
    if (!mOutgoingModel)
        return;
    const int rows = mOutgoingModel->rowCount();
    mOutgoingIds.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        const QString id = mOutgoingModel->index(row, 0).data(TransferListRole::TransferId).toString();
        if (!id.isEmpty())
            mOutgoingIds.insert(id);
    }
}

bool AllTransfersProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (!sourceModel())
        return true;
    const QModelIndex first = sourceModel()->index(sourceRow, 0, sourceParent);
    if (!first.isValid())
        return true;
    if (first.data(TransferListRole::Incoming).toInt() == 1) {
        const QString id = first.data(TransferListRole::TransferId).toString();
        // Incoming rows without an id stay visible, as they cannot be paired.
        if (!id.isEmpty() && mOutgoingIds.contains(id))
            return false;
    }
    return true;
}
