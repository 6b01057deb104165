/*
 * Reads and restores the selection of the outgoing, incoming and combined lists. The direction box
 * decides which list the id queries look at; in the combined list each row's incoming role tells
 * its kind. To carry a selection over a filter change, rows() is taken before it and handed to
 * reselect() after it. The proxies must be set through setProxies before ids are read from the
 * outgoing or incoming list, as those indexes are mapped to the source model.
 */
#include "ui/transfers/selection/transferselection.h"

#include "core/monitor/recvtransfersproxymodel.h"
#include "core/monitor/transferlistroles.h"
#include "core/monitor/transfersmonitor.h"
#include "core/monitor/transfersproxymodel.h"
#include "ui/transfers/transferstreeview.h"

#include <QComboBox>
#include <QItemSelectionModel>

#include <algorithm>

namespace {

// A row of a list as its kind (incoming or not) and transfer id.
QString rowKey(const QModelIndex& index)
{
    // An incoming transfer ab12 becomes "1:ab12" and an outgoing one "0:ab12", so equal ids of the
    // two kinds stay apart in the combined list.
    return QString::number(index.data(TransferListRole::Incoming).toInt()) + QLatin1Char(':')
        + index.data(TransferListRole::TransferId).toString();
}

QStringList selectedRowKeys(QTreeView* view)
{
    QStringList keys;
    if (view->selectionModel()) {
        for (const QModelIndex& row : view->selectionModel()->selectedRows(0))
            keys.append(rowKey(row));
    }
    return keys;
}

// Selects again the rows of keys that the list shows, when the selection lost some of them.
void reselectRows(QTreeView* view, const QStringList& keys)
{
    // The comparison includes the order, so the same rows listed in another order are selected
    // again too.
    if (keys.isEmpty() || !view->model() || selectedRowKeys(view) == keys)
        return;
    QItemSelection rows;
    QModelIndex current;
    QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (!keys.contains(rowKey(index)))
            continue;
        rows.select(index, index);
        // The last key is the row that lastSelectedRow returned when the keys were taken, so it
        // becomes the current one again.
        if (rowKey(index) == keys.last())
            current = index;
    }
    // None of the rows is shown: whatever is selected now stays, where ClearAndSelect with nothing
    // would empty it.
    if (rows.isEmpty())
        return;
    // Replaces the whole selection in one step; NoUpdate below then moves the current index
    // without changing it.
    view->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (current.isValid())
        view->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

} // namespace

TransferSelection::TransferSelection(TransfersTreeView* outgoing, TransfersTreeView* incoming, TransfersTreeView* all,
                                     QComboBox* direction)
    : mOutgoing(outgoing)
    , mIncoming(incoming)
    , mAll(all)
    , mDirection(direction)
{
}

void TransferSelection::setProxies(TransfersProxyModel* outgoing, RecvTransfersProxyModel* incoming)
{
    mOutgoingProxy = outgoing;
    mIncomingProxy = incoming;
}

int TransferSelection::direction() const
{
    return mDirection->currentIndex();
}

int TransferSelection::currentListKind() const
{
    // The outgoing and incoming lists settle the kind by themselves. The combined list goes by its
    // last selected row, and counts as outgoing when nothing is selected.
    const int shown = direction();
    if (shown == IncomingDirection)
        return 1;
    if (shown != AllDirection)
        return 0;
    const QModelIndex last = lastSelectedRow(mAll);
    return last.isValid() && last.data(TransferListRole::Incoming).toInt() == 1 ? 1 : 0;
}

TransferSelection::Rows TransferSelection::rows() const
{
    // Text keys rather than indexes, because an index becomes useless once its row leaves the
    // filtered list.
    return {selectedRowKeys(mOutgoing), selectedRowKeys(mIncoming), selectedRowKeys(mAll)};
}

void TransferSelection::reselect(const Rows& rows) const
{
    reselectRows(mOutgoing, rows.outgoing);
    reselectRows(mIncoming, rows.incoming);
    reselectRows(mAll, rows.all);
}

QModelIndex TransferSelection::lastSelectedRow(QTreeView* view)
{
    if (!view->selectionModel())
        return {};
    const QModelIndexList rows = view->selectionModel()->selectedRows(0);
    // Last in the selection model's own order, which need not be the lowest row on screen.
    return rows.isEmpty() ? QModelIndex() : rows.last();
}

std::string TransferSelection::lastSelectedId(QTreeView* view) const
{
    // With no selection the invalid index yields no data, and the result is an empty string.
    return lastSelectedRow(view).data(TransferListRole::TransferId).toString().toStdString();
}

bool TransferSelection::hasSelectedRow(QTreeView* view) const
{
    return lastSelectedRow(view).isValid();
}

std::string TransferSelection::outgoingIdAt(const QModelIndex& proxyIndex) const
{
    return mOutgoingProxy->mapToSource(proxyIndex).data(TransferListRole::TransferId).toString().toStdString();
}

bool TransferSelection::isIncomingRow(const QModelIndex& allIndex)
{
    return allIndex.data(TransferListRole::Incoming).toInt() == 1;
}

std::vector<std::string> TransferSelection::selectedIds(TransfersTreeView* view, bool incoming) const
{
    std::vector<std::string> ids;
    if (!view->selectionModel())
        return ids;
    for (const QModelIndex& index : view->selectionModel()->selectedRows(0)) {
        std::string id;
        if (view == mAll) {
            // The combined list can have both kinds selected, so rows of the other kind are passed
            // over.
            if (isIncomingRow(index) != incoming)
                continue;
            id = index.data(TransferListRole::TransferId).toString().toStdString();
        } else if (incoming) {
            id = mIncomingProxy->mapToSource(index).data(TransferListRole::TransferId).toString().toStdString();
        } else {
            id = outgoingIdAt(index);
        }
        if (!id.empty())
            ids.push_back(id);
    }
    return ids;
}

std::vector<std::string> TransferSelection::selectedOutgoingIds() const
{
    // Both queries read the combined list when it is shown; otherwise each reads its own list,
    // even if that is not the one on screen.
    return selectedIds(showsAll() ? mAll : mOutgoing, false);
}

std::vector<std::string> TransferSelection::selectedIncomingIds() const
{
    return selectedIds(showsAll() ? mAll : mIncoming, true);
}

bool TransferSelection::isOnlyWeb() const
{
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    if (!monitor || currentListKind() == 1)
        return false;
    const std::vector<std::string> ids = selectedOutgoingIds();
    // all_of is true for an empty list, so an empty selection has to be ruled out first.
    return !ids.empty() && std::all_of(ids.begin(), ids.end(), [monitor](const std::string& id) {
        return monitor->transfer(id)->kind == "web";
    });
}

void TransferSelection::selectRow(QTreeView* view, const QModelIndex& index)
{
    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current
                                              | QItemSelectionModel::Rows);
    // Moves the current index without touching the selection just made.
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}
