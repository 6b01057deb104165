#pragma once

#include <QModelIndex>
#include <QStringList>

#include <string>
#include <vector>

class QComboBox;
class QTreeView;
class RecvTransfersProxyModel;
class TransfersProxyModel;
class TransfersTreeView;

// The list the header's direction box shows.
enum TransferDirection { OutgoingDirection = 0, IncomingDirection = 1, AllDirection = 2 };

// What is selected in the transfers page's three lists, read as transfer ids of the list on
// screen, and kept across a row's leaving and coming back through the filters.
class TransferSelection {
public:
    // The selected rows of the three lists (kind and transfer id of each).
    struct Rows {
        QStringList outgoing;
        QStringList incoming;
        QStringList all;
    };

    TransferSelection(TransfersTreeView* outgoing, TransfersTreeView* incoming, TransfersTreeView* all,
                      QComboBox* direction);
    void setProxies(TransfersProxyModel* outgoing, RecvTransfersProxyModel* incoming);

    TransfersTreeView* outgoingView() const { return mOutgoing; }
    TransfersTreeView* incomingView() const { return mIncoming; }
    TransfersTreeView* allView() const { return mAll; }
    int direction() const;
    bool showsAll() const { return direction() == AllDirection; }
    // 1 when the list on screen (or the combined list's last selected row) is incoming, else 0.
    int currentListKind() const;

    // A row whose status (or another filtered value) changes to a value the filters do not offer
    // yet leaves the filtered lists, and with it its selection, until the filters offer the value
    // and the row comes back: the selection goes back onto it, and the details pane with it.
    Rows rows() const;
    void reselect(const Rows& rows) const;

    std::vector<std::string> selectedOutgoingIds() const;
    std::vector<std::string> selectedIncomingIds() const;
    // Only outgoing browser downloads are selected.
    bool isOnlyWeb() const;
    std::string lastSelectedId(QTreeView* view) const;
    bool hasSelectedRow(QTreeView* view) const;
    static QModelIndex lastSelectedRow(QTreeView* view);
    // The transfer id of a row of the outgoing list.
    std::string outgoingIdAt(const QModelIndex& proxyIndex) const;
    static bool isIncomingRow(const QModelIndex& allIndex);
    // Selects the one row and makes it current.
    static void selectRow(QTreeView* view, const QModelIndex& index);

private:
    std::vector<std::string> selectedIds(TransfersTreeView* view, bool incoming) const;

    TransfersTreeView* mOutgoing;
    TransfersTreeView* mIncoming;
    TransfersTreeView* mAll;
    QComboBox* mDirection;
    TransfersProxyModel* mOutgoingProxy = nullptr;
    RecvTransfersProxyModel* mIncomingProxy = nullptr;
};
