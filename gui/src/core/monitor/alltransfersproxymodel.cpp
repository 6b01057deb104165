#include "core/monitor/alltransfersproxymodel.h"

#include "core/monitor/transferlistroles.h"

AllTransfersProxyModel::AllTransfersProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    // Whatever answers a signal of this proxy may change a model: held sort values end there.
    connect(this, &QAbstractItemModel::rowsAboutToBeInserted, this, &AllTransfersProxyModel::dropSortValues);
    connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this, &AllTransfersProxyModel::dropSortValues);
    connect(this, &QAbstractItemModel::rowsAboutToBeMoved, this, &AllTransfersProxyModel::dropSortValues);
    connect(this, &QAbstractItemModel::columnsAboutToBeInserted, this, &AllTransfersProxyModel::dropSortValues);
    connect(this, &QAbstractItemModel::columnsAboutToBeRemoved, this, &AllTransfersProxyModel::dropSortValues);
    connect(this, &QAbstractItemModel::columnsAboutToBeMoved, this, &AllTransfersProxyModel::dropSortValues);
    connect(this, &QAbstractItemModel::layoutAboutToBeChanged, this, &AllTransfersProxyModel::dropSortValues);
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, &AllTransfersProxyModel::dropSortValues);
    connect(this, &QAbstractItemModel::dataChanged, this, &AllTransfersProxyModel::dropSortValues);
    connect(this, &QAbstractItemModel::headerDataChanged, this, &AllTransfersProxyModel::dropSortValues);
}

AllTransfersProxyModel::~AllTransfersProxyModel() = default;

void AllTransfersProxyModel::setOutgoingModel(QAbstractItemModel* model)
{
    if (model == mOutgoingModel)
        return;
    if (mOutgoingModel)
        disconnect(mOutgoingModel, nullptr, this, nullptr);
    mOutgoingModel = model;
    if (model) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &AllTransfersProxyModel::onOutgoingRowsInserted);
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
    if (mOutgoingIds != previous)
        invalidateFilter();
}

// Only the new rows are read: a sync appends rows one at a time.
void AllTransfersProxyModel::onOutgoingRowsInserted(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    bool grew = false;
    for (int row = first; row <= last; ++row) {
        const QString id = mOutgoingModel->index(row, 0).data(TransferListRole::TransferId).toString();
        if (!id.isEmpty() && !mOutgoingIds.contains(id)) {
            mOutgoingIds.insert(id);
            grew = true;
        }
    }
    if (grew)
        invalidateFilter();
}

void AllTransfersProxyModel::rebuildOutgoingIds()
{
    mOutgoingIds.clear();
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
        if (!id.isEmpty() && mOutgoingIds.contains(id))
            return false;
    }
    return true;
}

void AllTransfersProxyModel::setSourceModel(QAbstractItemModel* model)
{
    if (model == sourceModel())
        return;
    disconnect(mHoldConnection);
    disconnect(mDropConnection);
    dropSortValues();
    // The hold begins before the base class handles an insertion and ends after it.
    if (model)
        mHoldConnection = connect(model, &QAbstractItemModel::rowsInserted, this, &AllTransfersProxyModel::holdSortValues);
    QSortFilterProxyModel::setSourceModel(model);
    if (model)
        mDropConnection = connect(model, &QAbstractItemModel::rowsInserted, this, &AllTransfersProxyModel::dropSortValues);
}

void AllTransfersProxyModel::holdSortValues()
{
    dropSortValues();
    mHeldSource = sourceModel();
}

void AllTransfersProxyModel::dropSortValues()
{
    mHeldSource = nullptr;
    mHeldColumn = -1;
    mHeldRole = -1;
    mHeldValues.clear();
}

bool AllTransfersProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QVariant* l = heldSortValue(left);
    const QVariant* r = l ? heldSortValue(right) : nullptr;
    if (!l || !r)
        return QSortFilterProxyModel::lessThan(left, right);
    // The base class's rules for these values: an empty value is never less, any value is less
    // than an empty one, values of one type compare as that type. Anything else is left to it.
    if (!l->isValid())
        return false;
    if (!r->isValid())
        return true;
    if (l->metaType() != r->metaType())
        return QSortFilterProxyModel::lessThan(left, right);
    switch (l->typeId()) {
    case QMetaType::ULongLong:
        return l->value<qulonglong>() < r->value<qulonglong>();
    case QMetaType::LongLong:
        return l->value<qlonglong>() < r->value<qlonglong>();
    case QMetaType::Double:
        return l->value<double>() < r->value<double>();
    case QMetaType::QString:
        if (!isSortLocaleAware())
            return l->toString().compare(r->toString(), sortCaseSensitivity()) < 0;
        return QSortFilterProxyModel::lessThan(left, right);
    default:
        return QSortFilterProxyModel::lessThan(left, right);
    }
}

// The cell's sort value, read once per hold; null when no hold is on.
const QVariant* AllTransfersProxyModel::heldSortValue(const QModelIndex& cell) const
{
    if (!mHeldSource || cell.model() != mHeldSource || cell.parent().isValid())
        return nullptr;
    // The sort column and role stay as they were at the first comparison: changing them needs
    // code that runs only after a signal, and a signal ends the hold.
    if (mHeldColumn < 0) {
        mHeldColumn = cell.column();
        mHeldRole = sortRole();
    } else if (cell.column() != mHeldColumn) {
        return nullptr;
    }
    const size_t row = static_cast<size_t>(cell.row());
    if (row >= mHeldValues.size())
        mHeldValues.resize(static_cast<size_t>(mHeldSource->rowCount()));
    if (row >= mHeldValues.size())
        return nullptr;
    std::optional<QVariant>& held = mHeldValues[row];
    if (!held)
        held = cell.data(mHeldRole);
    return &*held;
}
