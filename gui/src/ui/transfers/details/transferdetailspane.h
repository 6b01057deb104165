#pragma once

#include <QStackedWidget>

#include <string>

class QModelIndex;
class RecvTransferDetailsWidget;
class TransferDetailsWidget;
class TransferSelection;

// The transfers page's details pane below the lists: the outgoing or the incoming details of the
// last selected row of the list on screen, following the selection while it is open.
class TransferDetailsPane : public QStackedWidget {
    Q_OBJECT
public:
    // Made without its details: each kind's widget is a part of its own, made by the calls below.
    TransferDetailsPane(const TransferSelection* selection, QWidget* page);
    void makeOutgoingDetails();
    void makeIncomingDetails();

    TransferDetailsWidget* details() const { return mDetails; }
    RecvTransferDetailsWidget* recvDetails() const { return mRecvDetails; }

    void showOutgoing(const std::string& id);
    void showIncoming(const std::string& id);
    // The selection of a list changed: its last row's details, or none.
    void followOutgoingSelection();
    void followIncomingSelection();
    void followAllSelection();
    // The details of the list on screen's last selected row.
    void showSelected();
    // Again after the list on screen changed; closed when it has no selected row.
    void refresh();
    // The main window's details action.
    void setShown(bool show);
    void toggle();
    // A click or double click on a row opens the pane.
    void onRowClicked(const QModelIndex& index);
    void onRowDoubleClicked();

private:
    const TransferSelection* mSelection;
    TransferDetailsWidget* mDetails = nullptr;
    RecvTransferDetailsWidget* mRecvDetails = nullptr;
};
