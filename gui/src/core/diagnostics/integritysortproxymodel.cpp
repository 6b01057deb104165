/*
 * Sorts rows by copies of their sort values instead of asking the source model during each
 * comparison. lessThan fills the copies on first use through buildKeys, one per source row, and
 * then compares them by source row number. sort and the source model's change signals call
 * dropKeys, so the next comparison reads fresh values.
 */
#include "core/diagnostics/integritysortproxymodel.h"

IntegritySortProxyModel::IntegritySortProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

void IntegritySortProxyModel::setSourceModel(QAbstractItemModel* model)
{
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    dropKeys();
    // Connected before the base class connects, so the keys are gone before it sorts again.
    if (model) {
        // These signals cover the changes that could leave a copied key wrong or at the wrong row
        // number. A changed value keeps both column and row count, which is all that lessThan
        // checks.
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &IntegritySortProxyModel::dropKeys);
        connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &IntegritySortProxyModel::dropKeys);
        connect(model, &QAbstractItemModel::dataChanged, this, &IntegritySortProxyModel::dropKeys);
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &IntegritySortProxyModel::dropKeys);
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &IntegritySortProxyModel::dropKeys);
    }
    QSortFilterProxyModel::setSourceModel(model);
}

void IntegritySortProxyModel::sort(int column, Qt::SortOrder order)
{
    // Keys left from an earlier comparison would pass the check in lessThan, so they go before the
    // new order is worked out.
    dropKeys();
    QSortFilterProxyModel::sort(column, order);
    // A sorted table is read, not sorted again, until the next sort or reset.
    dropKeys();
}

void IntegritySortProxyModel::dropKeys()
{
    mKeys.clear();
    mKeys.shrink_to_fit();
    // No valid index has column -1, so the next lessThan rebuilds the keys.
    mKeyColumn = -1;
}

void IntegritySortProxyModel::buildKeys(int column) const
{
    const QAbstractItemModel* model = sourceModel();
    const int rows = model->rowCount();
    mKeys.assign(static_cast<size_t>(rows), Key{});
    for (int row = 0; row < rows; ++row) {
        const QVariant value = model->index(row, column).data(sortRole());
        Key& key = mKeys[static_cast<size_t>(row)];
        key.valid = value.isValid();
        // Only an unsigned 64-bit value counts as a number. Other types are kept as text, where
        // "10" sorts before "9".
        key.numeric = value.typeId() == QMetaType::ULongLong;
        if (key.numeric)
            key.number = value.toULongLong();
        else
            key.text = value.toString();
    }
    mKeyColumn = column;
}

// Same order as the base class: an absent value sorts after every present one.
bool IntegritySortProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const int rows = sourceModel()->rowCount();
    if (mKeyColumn != left.column() || mKeys.size() != static_cast<size_t>(rows))
        buildKeys(left.column());
    const Key& a = mKeys[static_cast<size_t>(left.row())];
    const Key& b = mKeys[static_cast<size_t>(right.row())];
    // Two absent values give false both ways, so they count as equal, as a sort requires.
    if (!a.valid)
        return false;
    if (!b.valid)
        return true;
    if (a.numeric && b.numeric)
        return a.number < b.number;
    return QString::compare(a.text, b.text, sortCaseSensitivity()) < 0;
}
