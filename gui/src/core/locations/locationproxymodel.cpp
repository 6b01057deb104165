/*
 * Sorts the Locations by their edit values, with row 0 of the source model pinned to the top. The
 * one instance registers itself in sSingleton.
 */
#include "core/locations/locationproxymodel.h"

#include "arch/Logger.h"
#include "core/locations/locationmodel.h"

LocationProxyModel* LocationProxyModel::sSingleton = nullptr;

LocationProxyModel::LocationProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    ZX_VERIFY(!sSingleton);
    sSingleton = this;
    setSourceModel(LocationModel::instance());
    setSortRole(Qt::EditRole);
}

LocationProxyModel::~LocationProxyModel()
{
    if (sSingleton == this)
        sSingleton = nullptr;
}

bool LocationProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // The base compares with the arguments swapped for descending order.
    const bool ascending = sortOrder() == Qt::AscendingOrder;
    // Rows here are source rows. Descending, the base asks lessThan(3, 0) to place row 0 against
    // row 3; the true from the second test puts row 0 first, as ascending does.
    if (left.row() == 0)
        return ascending;
    if (right.row() == 0)
        return !ascending;

    // The rate columns compare as their display text, everything else as the base does.
    const int column = left.column();
    if (column != LocationModel::IncomingBandwidthColumn && column != LocationModel::OutgoingBandwidthColumn)
        return QSortFilterProxyModel::lessThan(left, right);
    // Text order applies here, so "10" comes before "9" in a plain comparison.
    const QString leftText = sourceModel()->data(left, Qt::DisplayRole).toString();
    const QString rightText = sourceModel()->data(right, Qt::DisplayRole).toString();
    if (isSortLocaleAware())
        return leftText.localeAwareCompare(rightText) < 0;
    return leftText.compare(rightText, sortCaseSensitivity()) < 0;
}
