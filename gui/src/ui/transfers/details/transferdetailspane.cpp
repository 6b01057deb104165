/*
 * Shows the details of one transfer in a two-page stack, page 0 for outgoing and page 1 for
 * incoming. Both make calls must run before any details are shown, because the show calls use the
 * page widgets directly. The follow calls react to one given list, while showSelected and refresh
 * first ask the selection which list is on screen. These paths end in showOutgoing or
 * showIncoming, which switch the page, load the id and open the pane.
 */
#include "ui/transfers/details/transferdetailspane.h"

#include "core/monitor/transferlistroles.h"
#include "ui/transfers/recvtransferdetailswidget.h"
#include "ui/transfers/selection/transferselection.h"
#include "ui/transfers/transferdetailswidget.h"
#include "ui/transfers/transferstreeview.h"

TransferDetailsPane::TransferDetailsPane(const TransferSelection* selection, QWidget* page)
    : QStackedWidget(page)
    , mSelection(selection)
{
    setObjectName(QStringLiteral("detailsStack"));
    // Hidden explicitly, so that showing the page does not bring the pane up with it.
    hide();
}

// Made in the pane, where the stack keeps it: moving a styled widget there restyles it.
void TransferDetailsPane::makeOutgoingDetails()
{
    mDetails = new TransferDetailsWidget(this);
    connect(mDetails, &TransferDetailsWidget::closeBtnClicked, this, &QWidget::hide);
    // Inserting at 0 fixes the page numbers whichever make call runs first: an incoming page added
    // earlier moves up to 1, where showIncoming expects it.
    insertWidget(0, mDetails);
}

void TransferDetailsPane::makeIncomingDetails()
{
    mRecvDetails = new RecvTransferDetailsWidget(this);
    connect(mRecvDetails, &RecvTransferDetailsWidget::closeBtnClicked, this, &QWidget::hide);
    addWidget(mRecvDetails);
}

void TransferDetailsPane::showOutgoing(const std::string& id)
{
    setCurrentIndex(0);
    mDetails->showTransfer(id);
    show();
}

void TransferDetailsPane::showIncoming(const std::string& id)
{
    setCurrentIndex(1);
    mRecvDetails->showTransfer(id);
    show();
}

void TransferDetailsPane::followOutgoingSelection()
{
    TransfersTreeView* view = mSelection->outgoingView();
    if (mSelection->hasSelectedRow(view))
        showOutgoing(mSelection->lastSelectedId(view));
    else
        hide();
}

void TransferDetailsPane::followIncomingSelection()
{
    TransfersTreeView* view = mSelection->incomingView();
    if (mSelection->hasSelectedRow(view))
        showIncoming(mSelection->lastSelectedId(view));
    else
        hide();
}

void TransferDetailsPane::followAllSelection()
{
    const QModelIndex last = TransferSelection::lastSelectedRow(mSelection->allView());
    const std::string id = last.data(TransferListRole::TransferId).toString().toStdString();
    // An invalid index also reads as an empty id, so a combined list with nothing selected closes
    // the pane.
    if (!last.isValid() || id.empty()) {
        hide();
        return;
    }
    if (TransferSelection::isIncomingRow(last))
        showIncoming(id);
    else
        showOutgoing(id);
}

// An empty id leaves the pane as it was in the outgoing and incoming lists, whereas the combined
// list hides it through followAllSelection.
void TransferDetailsPane::showSelected()
{
    const int direction = mSelection->direction();
    if (direction == AllDirection) {
        followAllSelection();
        return;
    }
    TransfersTreeView* view = direction == IncomingDirection ? mSelection->incomingView() : mSelection->outgoingView();
    const std::string id = mSelection->lastSelectedId(view);
    if (id.empty())
        return;
    if (direction == IncomingDirection)
        showIncoming(id);
    else
        showOutgoing(id);
}

void TransferDetailsPane::refresh()
{
    const int direction = mSelection->direction();
    TransfersTreeView* view = direction == IncomingDirection ? mSelection->incomingView()
                              : direction == AllDirection    ? mSelection->allView()
                                                             : mSelection->outgoingView();
    if (view->model() && mSelection->hasSelectedRow(view))
        showSelected();
    else
        hide();
}

// Unlike showSelected, this opens the pane even when no id is found; the stack then keeps the page
// and details it had.
void TransferDetailsPane::setShown(bool shown)
{
    if (!shown) {
        hide();
        return;
    }
    if (mSelection->currentListKind() == 1) {
        const std::string id = mSelection->lastSelectedId(mSelection->incomingView());
        if (!id.empty()) {
            setCurrentIndex(1);
            mRecvDetails->showTransfer(id);
        }
    } else {
        const std::string id = mSelection->lastSelectedId(mSelection->outgoingView());
        if (!id.empty()) {
            setCurrentIndex(0);
            mDetails->showTransfer(id);
        }
    }
    show();
}

void TransferDetailsPane::toggle()
{
    if (isVisible())
        hide();
    else
        showSelected();
}

void TransferDetailsPane::onRowClicked(const QModelIndex& index)
{
    // A click on empty space gives an invalid index and opens nothing, and a pane already on
    // screen is not reloaded.
    if (index.isValid() && !isVisible())
        showSelected();
}

void TransferDetailsPane::onRowDoubleClicked()
{
    // isHidden() looks at the pane's own flag only, while the isVisible() used for single clicks
    // is also false when a parent is hidden.
    if (isHidden())
        showSelected();
}
