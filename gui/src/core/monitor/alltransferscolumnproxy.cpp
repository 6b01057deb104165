/*
 * Shows one direction's transfer list under the combined list's columns, translating column
 * numbers through a fixed table while row numbers stay the same. Reads go straight to the source
 * model; what it lacks is answered here from the direction or the row's first cell. The source's
 * structural signals are passed on as this proxy's own, and mRowCount moves in step with them,
 * since index and rowCount rely on it alone. setOutgoing announces nothing, so the direction has
 * to be set before views read the model.
 */
#include "core/monitor/alltransferscolumnproxy.h"

#include "core/monitor/transferlistroles.h"

#include <array>

namespace {

// Indexed by combined column, giving the source column. Source column 12 has no place here, so
// combined column 12 reads source column 13, and 16 reads 17.
constexpr std::array<int, AllTransfersColumnProxy::ColumnCount> kOutgoingColumns = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17};
// Combined columns 0, 12 and 13 have no source column. The others shift: 1 reads source column 0,
// 14 reads 11.
constexpr std::array<int, AllTransfersColumnProxy::ColumnCount> kIncomingColumns = {
    -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1, -1, 11, 12, 13};

} // namespace

AllTransfersColumnProxy::AllTransfersColumnProxy(QObject* parent)
    : QAbstractProxyModel(parent)
{
}

AllTransfersColumnProxy::~AllTransfersColumnProxy() = default;

int AllTransfersColumnProxy::sourceColumn(int column) const
{
    if (column < 0 || column >= ColumnCount)
        return -1;
    return mOutgoing ? kOutgoingColumns[static_cast<size_t>(column)] : kIncomingColumns[static_cast<size_t>(column)];
}

QModelIndex AllTransfersColumnProxy::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || column >= ColumnCount || row >= mRowCount)
        return {};
    return createIndex(row, column);
}

QModelIndex AllTransfersColumnProxy::parent(const QModelIndex&) const
{
    return {};
}

int AllTransfersColumnProxy::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : mRowCount;
}

int AllTransfersColumnProxy::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QModelIndex AllTransfersColumnProxy::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel())
        return {};
    // A cell without a source column gets no source index, which is why data, flags and headerData
    // treat such cells themselves.
    const int column = sourceColumn(proxyIndex.column());
    if (column < 0)
        return {};
    return sourceModel()->index(proxyIndex.row(), column);
}

QModelIndex AllTransfersColumnProxy::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    // The -1 entries cannot match, as a valid index has a column of 0 or more. Source column 12 of
    // an outgoing list matches none and ends as an invalid index.
    for (int column = 0; column < ColumnCount; ++column) {
        if (sourceColumn(column) == sourceIndex.column())
            return index(sourceIndex.row(), column);
    }
    return {};
}

QVariant AllTransfersColumnProxy::data(const QModelIndex& index, int role) const
{
    const QAbstractItemModel* source = sourceModel();
    if (!source || !index.isValid())
        return {};
    if (role == TransferListRole::Incoming)
        return mOutgoing ? 0 : 1;
    // The sorted combined list asks here for every comparison: straight to the source cell.
    const int column = sourceColumn(index.column());
    if (column >= 0)
        return source->data(source->index(index.row(), column), role);
    // Both roles describe the whole row. AllTransfersProxyModel reads the transfer id from column
    // 0, which an incoming list lacks; without this fallback it could not hide an incoming
    // duplicate.
    if (role == TransferListRole::Status || role == TransferListRole::TransferId)
        return source->data(source->index(index.row(), 0), role);
    return {};
}

Qt::ItemFlags AllTransfersColumnProxy::flags(const QModelIndex& index) const
{
    // There is no source cell to ask, so the row's first cell lends its flags and the row can be
    // selected alike across its width.
    if (index.isValid() && sourceColumn(index.column()) < 0) {
        if (!sourceModel())
            return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        return sourceModel()->flags(sourceModel()->index(index.row(), 0));
    }
    return QAbstractProxyModel::flags(index);
}

QVariant AllTransfersColumnProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount) {
        const int column = sourceColumn(section);
        if (column < 0) {
            // An incoming list lacks three columns: 0 has no title, 13 is named below, and 12 is
            // what remains for the last title.
            if (section == 0)
                return QString();
            return section == 13 ? tr("Transport") : tr("Urgency");
        }
        // Asked by column number rather than through an index, so the titles are there even while
        // the list has no rows.
        if (sourceModel())
            return sourceModel()->headerData(column, Qt::Horizontal, Qt::DisplayRole);
    }
    return QAbstractProxyModel::headerData(section, orientation, role);
}

void AllTransfersColumnProxy::setSourceModel(QAbstractItemModel* source)
{
    // Signals of the old source must no longer reach this proxy, or they would go on changing
    // mRowCount.
    if (QAbstractItemModel* previous = sourceModel())
        disconnect(previous, nullptr, this, nullptr);
    // Ours first: the base class answers the source's row signals with header updates, and by
    // then this proxy must have finished passing the rows on, its row count included.
    if (source)
        connectSource(source);
    QAbstractProxyModel::setSourceModel(source);
    mRowCount = source ? source->rowCount() : 0;
}

void AllTransfersColumnProxy::connectSource(QAbstractItemModel* source)
{
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid())
                    beginInsertRows(QModelIndex(), first, last);
            });
    connect(source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (parent.isValid())
                    return;
                // Counted between begin and end, so that listeners of endInsertRows find index
                // accepting the new rows. Rows 3 to 5 add 5 - 3 + 1 = 3.
                mRowCount += last - first + 1;
                endInsertRows();
            });
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid())
                    beginRemoveRows(QModelIndex(), first, last);
            });
    connect(source, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (parent.isValid())
                    return;
                mRowCount -= last - first + 1;
                endRemoveRows();
            });
    // A source that goes away takes its rows along, unannounced.
    connect(source, &QObject::destroyed, this, [this] { mRowCount = 0; });
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        // Listeners read the rows as soon as the reset ends, so the new count must be in place
        // first.
        mRowCount = sourceModel()->rowCount();
        endResetModel();
    });
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
            &AllTransfersColumnProxy::onSourceLayoutAboutToBeChanged);
    connect(source, &QAbstractItemModel::layoutChanged, this, &AllTransfersColumnProxy::onSourceLayoutChanged);
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                // Widened to the full row: cells without a source column also answer Status and
                // TransferId from the source row, so they may have changed too.
                if (!topLeft.parent().isValid())
                    emit dataChanged(index(topLeft.row(), 0), index(bottomRight.row(), ColumnCount - 1), roles);
            });
}

// A re-sort of the source moves rows: every persistent index of this proxy (a selection, the
// concatenation above) must follow its transfer, as an identity proxy's would.
void AllTransfersColumnProxy::onSourceLayoutAboutToBeChanged()
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    // Taken after the signal above, because listeners may create persistent indexes while
    // answering it, and those must move as well.
    mLayoutProxyIndexes = persistentIndexList();
    mLayoutSourceRows.clear();
    mLayoutSourceRows.reserve(mLayoutProxyIndexes.size());
    // The source itself updates these persistent indexes as it sorts. Column 0 stands for the row,
    // so cells without a source column can follow too.
    for (const QModelIndex& proxyIndex : std::as_const(mLayoutProxyIndexes))
        mLayoutSourceRows.append(QPersistentModelIndex(sourceModel()->index(proxyIndex.row(), 0)));
}

void AllTransfersColumnProxy::onSourceLayoutChanged()
{
    // A filtering source may show other rows after a layout change (a full invalidate).
    mRowCount = sourceModel()->rowCount();
    QModelIndexList moved;
    moved.reserve(mLayoutProxyIndexes.size());
    for (qsizetype i = 0; i < mLayoutProxyIndexes.size(); ++i) {
        const QPersistentModelIndex& sourceRow = mLayoutSourceRows.at(i);
        // A cell at row 2, column 13 whose source row moved to 5 becomes row 5, column 13. A row
        // that was filtered out leaves an invalid index, which keeps both lists paired by
        // position.
        moved.append(sourceRow.isValid() ? index(sourceRow.row(), mLayoutProxyIndexes.at(i).column()) : QModelIndex());
    }
    changePersistentIndexList(mLayoutProxyIndexes, moved);
    mLayoutProxyIndexes.clear();
    mLayoutSourceRows.clear();
    emit layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
}
