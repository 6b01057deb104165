/*
 * Carries out the transfer page's commands on whatever the selection holds. Shortcuts and context
 * menu entries mostly lead to the same methods, which ask TransferSelection for ids when they run
 * and pass them to the transfer functions. In the combined list suspend, resume and delete handle
 * outgoing and incoming ids separately; elsewhere the list kind or the command decides. Button
 * clicks in a row open a popup for one transfer, whose id is kept in mControlsTransferId because
 * the popup's signals carry only the new value.
 */
#include "ui/transfers/actions/transferpageactions.h"

#include "core/common/seam.h"
#include "core/monitor/transferlistroles.h"
#include "core/monitor/transfersmonitor.h"
#include "core/transfers/transferactions.h"
#include "core/transfers/transferresender.h"
#include "ui/transfers/selection/transferselection.h"
#include "ui/transfers/transferactiondialogs.h"
#include "ui/transfers/transfercontrols.h"
#include "ui/transfers/transferdetailswidget.h"
#include "ui/transfers/transfershortcuts.h"
#include "ui/transfers/transferstreeview.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <QShortcut>

#include <utility>

TransferPageActions::TransferPageActions(TransferSelection* selection, TransferDetailsWidget* details, QWidget* page)
    : QObject(page)
    , mSelection(selection)
    , mDetails(details)
    , mPage(page)
    , mControls(new TransferControls(page))
    , mShortcuts(new TransferShortcuts(page, selection->outgoingView()))
{
    connect(mControls, &TransferControls::sendRateChanged, this, &TransferPageActions::onSendRateChanged);
    connect(mControls, &TransferControls::urgencyChanged, this, &TransferPageActions::onUrgencyChanged);
    connectShortcuts();
}

void TransferPageActions::connectShortcuts()
{
    // The key leads to detailsToggled, whereas the Details entry of both menus emits
    // detailsRequested, so the two can be handled differently.
    connect(mShortcuts->shortcut(TransferShortcuts::Details), &QShortcut::activated, this,
            &TransferPageActions::detailsToggled);
    // Delete and Backspace are separate shortcuts for one action. A new key needs a row here to do
    // anything, and a menu entry of its own if it should be listed.
    const std::pair<TransferShortcuts::Key, void (TransferPageActions::*)()> keys[] = {
        {TransferShortcuts::Suspend, &TransferPageActions::suspendSelected},
        {TransferShortcuts::Resume, &TransferPageActions::resumeSelected},
        {TransferShortcuts::Cancel, &TransferPageActions::cancelSelected},
        {TransferShortcuts::Delete, &TransferPageActions::deleteSelected},
        {TransferShortcuts::Backspace, &TransferPageActions::deleteSelected},
        {TransferShortcuts::Retry, &TransferPageActions::retrySelected},
        {TransferShortcuts::Open, &TransferPageActions::openSelected},
        {TransferShortcuts::Integrity, &TransferPageActions::checkIntegrityOfSelected},
        {TransferShortcuts::SharedFiles, &TransferPageActions::downloadSharedFiles},
    };
    for (const auto& [key, action] : keys)
        connect(mShortcuts->shortcut(key), &QShortcut::activated, this, action);
}

void TransferPageActions::updateActions()
{
    // Any kind other than IncomingKind is judged on the outgoing ids. The kind goes along to both
    // calls, since the ids alone do not tell which list they came from.
    const int kind = mSelection->currentListKind();
    const std::vector<std::string> ids =
        kind == IncomingKind ? mSelection->selectedIncomingIds() : mSelection->selectedOutgoingIds();
    mShortcuts->apply(transferActionAvailability(ids, kind), kind);
}

void TransferPageActions::showContextMenu(const QPoint& pos)
{
    // In the combined list the selection decides instead of the list kind, and one incoming row is
    // enough: with two outgoing rows and one incoming row selected, the incoming menu opens.
    bool incoming = mSelection->currentListKind() == IncomingKind;
    if (mSelection->showsAll())
        incoming = !mSelection->selectedIncomingIds().empty();
    QMenu menu(mPage);
    if (incoming)
        fillIncomingMenu(menu);
    else
        fillOutgoingMenu(menu);
    // exec blocks until the menu closes, so the menu can live on the stack while its entries run.
    // The position is expected in the page's own coordinates.
    menu.exec(mPage->mapToGlobal(pos));
}

void TransferPageActions::fillOutgoingMenu(QMenu& menu)
{
    // Availability is brought up to date before the entries are added through the same mShortcuts
    // object.
    updateActions();
    menu.setProperty("contextStyle", true);
    // A selection of web transfers only gets a shorter menu, without suspend, resume, retry, open
    // and integrity check.
    const bool onlyWeb = mSelection->isOnlyWeb();
    mShortcuts->addEntry(menu, tr("Details..."), TransferShortcuts::Details, [this] { emit detailsRequested(); });
    menu.addSeparator();
    if (!onlyWeb) {
        mShortcuts->addEntry(menu, tr("Suspend"), TransferShortcuts::Suspend, [this] { suspendSelected(); });
        mShortcuts->addEntry(menu, tr("Resume"), TransferShortcuts::Resume, [this] { resumeSelected(); });
        menu.addSeparator();
    }
    // The Delete entry is tied to the Backspace shortcut; the Delete key has the same effect
    // through connectShortcuts.
    mShortcuts->addEntry(menu, tr("Delete"), TransferShortcuts::Backspace, [this] { deleteSelected(); });
    mShortcuts->addEntry(menu, tr("Cancel"), TransferShortcuts::Cancel, [this] { cancelSelected(); });
    if (!onlyWeb) {
        mShortcuts->addEntry(menu, tr("Retry"), TransferShortcuts::Retry, [this] { retrySelected(); });
        menu.addSeparator();
        mShortcuts->addEntry(menu, tr("Open..."), TransferShortcuts::Open, [this] { openSelected(); });
        mShortcuts->addEntry(menu, tr("Run Integrity Check..."), TransferShortcuts::Integrity,
                             [this] { checkIntegrityOfSelected(); });
    }
    menu.addSeparator();
    mShortcuts->addEntry(menu, tr("Download Shared Files..."), TransferShortcuts::SharedFiles,
                         [this] { downloadSharedFiles(); });
    addSendReceiveEntry(menu);
}

void TransferPageActions::fillIncomingMenu(QMenu& menu)
{
    updateActions();
    menu.setProperty("contextStyle", true);
    mShortcuts->addEntry(menu, tr("Details..."), TransferShortcuts::Details, [this] { emit detailsRequested(); });
    menu.addSeparator();
    mShortcuts->addEntry(menu, tr("Suspend"), TransferShortcuts::Suspend, [this] { suspendSelected(); });
    mShortcuts->addEntry(menu, tr("Resume"), TransferShortcuts::Resume, [this] { resumeSelected(); });
    menu.addSeparator();
    // Outside the combined list deleteSelected passes on outgoing ids, so the incoming list calls
    // the receiving side's deletion directly. In the combined list deleteSelected covers both
    // directions.
    mShortcuts->addEntry(menu, tr("Delete"), TransferShortcuts::Backspace, [this] {
        if (mSelection->showsAll())
            deleteSelected();
        else
            confirmAndDeleteRecvTransfers(mPage, mSelection->selectedIncomingIds());
    });
    addSendReceiveEntry(menu);
}

void TransferPageActions::addSendReceiveEntry(QMenu& menu)
{
    menu.addSeparator();
    // The doubled ampersand shows as a single one; alone it would mark a mnemonic.
    QAction* sendReceive = menu.addAction(tr("Show Send && Receive"), this, &TransferPageActions::showSendReceivePanel);
    sendReceive->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left));
    // Some platforms leave shortcuts out of context menus unless an action asks for them.
    sendReceive->setShortcutVisibleInContextMenu(true);
}

void TransferPageActions::suspendSelected()
{
    // The combined list can have both directions selected, and each has its own function, so both
    // are called. In a single list only the ids of that direction are used; resumeSelected follows
    // the same pattern.
    if (mSelection->showsAll()) {
        suspendTransfers(mSelection->selectedOutgoingIds());
        suspendRecvTransfers(mSelection->selectedIncomingIds());
    } else if (mSelection->currentListKind() == IncomingKind) {
        suspendRecvTransfers(mSelection->selectedIncomingIds());
    } else {
        suspendTransfers(mSelection->selectedOutgoingIds());
    }
}

void TransferPageActions::resumeSelected()
{
    if (mSelection->showsAll()) {
        resumeTransfers(mSelection->selectedOutgoingIds());
        resumeRecvTransfers(mSelection->selectedIncomingIds());
    } else if (mSelection->currentListKind() == IncomingKind) {
        resumeRecvTransfers(mSelection->selectedIncomingIds());
    } else {
        resumeTransfers(mSelection->selectedOutgoingIds());
    }
}

void TransferPageActions::cancelSelected()
{
    // Cancelling applies to outgoing transfers only, also in the combined list, where selected
    // incoming rows are left alone.
    confirmAndCancelTransfers(mPage, mSelection->selectedOutgoingIds());
}

void TransferPageActions::deleteSelected()
{
    if (mSelection->showsAll()) {
        // Both id lists are copied before the first confirmation, so a selection that changes
        // while it is open does not alter what the second one covers.
        const std::vector<std::string> outgoing = mSelection->selectedOutgoingIds();
        const std::vector<std::string> incoming = mSelection->selectedIncomingIds();
        // A direction with nothing selected is skipped, so a mixed selection leads to two
        // confirmations and a one-sided selection to one.
        if (!outgoing.empty())
            confirmAndDeleteTransfers(mPage, outgoing);
        if (!incoming.empty())
            confirmAndDeleteRecvTransfers(mPage, incoming);
    } else {
        confirmAndDeleteTransfers(mPage, mSelection->selectedOutgoingIds());
    }
    // reset() clears selection and current row without emitting signals, so nothing listening to
    // the selection would empty the details; the empty id below does that explicitly.
    if (QItemSelectionModel* selection = mSelection->outgoingView()->selectionModel())
        selection->reset();
    mDetails->showTransfer(std::string());
}

void TransferPageActions::retrySelected()
{
    retryTransfers(mSelection->selectedOutgoingIds());
}

void TransferPageActions::openSelected()
{
    // The rows of the shown list: the ones the entry's availability was judged on.
    for (const std::string& id : mSelection->selectedOutgoingIds())
        openTransferFolder(id);
}

void TransferPageActions::checkIntegrityOfSelected()
{
    for (const std::string& id : mSelection->selectedOutgoingIds())
        runIntegrityCheck(mPage, id);
}

// The send and receive page asks for the link and queues the download.
void TransferPageActions::downloadSharedFiles()
{
    // Without a registered TransferResender the command does nothing.
    if (TransferResender* starter = Seam<TransferResender>::get())
        starter->downloadSharedFiles();
}

void TransferPageActions::onOutgoingButtonClicked(const QModelIndex& index)
{
    // Only column 0 carries the button. Clicks in other columns, or on a row that yields no id,
    // are ignored.
    const std::string id = mSelection->outgoingIdAt(index);
    if (id.empty() || index.column() != 0)
        return;
    // The popup opens at the name cell of the row.
    TransfersTreeView* view = mSelection->outgoingView();
    const QModelIndex nameCell = index.siblingAtColumn(1);
    const QRect rect = view->visualRect(nameCell);
    // visualRect gives an invalid rectangle for a cell that is not visible, and then the popup
    // would have no place to open.
    if (!rect.isValid())
        return;
    TransferSelection::selectRow(view, nameCell);
    // The rectangle is in viewport coordinates, so it is mapped through the viewport; mapping
    // through the view itself would be off by the header.
    showTransferControls(id, view->viewport()->mapToGlobal(rect.topLeft()));
}

void TransferPageActions::onAllButtonClicked(const QModelIndex& index)
{
    // Incoming rows have no controls popup, so the click ends here for them.
    if (index.column() != 0 || TransferSelection::isIncomingRow(index))
        return;
    TransfersTreeView* view = mSelection->allView();
    // The id is read from the clicked row itself, since this index belongs to the combined view
    // and not to the outgoing one.
    const std::string id = index.data(TransferListRole::TransferId).toString().toStdString();
    const QRect rect = view->visualRect(index);
    if (id.empty() || !rect.isValid())
        return;
    TransferSelection::selectRow(view, index);
    showTransferControls(id, view->viewport()->mapToGlobal(rect.topLeft()));
}

void TransferPageActions::showTransferControls(const std::string& id, const QPoint& globalPos)
{
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    if (!monitor)
        return;
    const auto record = monitor->transfer(id);
    // Stored before the popup is shown, so a change reported from it finds the right transfer.
    // Opening the popup for another row replaces the id, and later changes go to that transfer.
    mControlsTransferId = id;
    mControls->showForTransfer(globalPos, record->status, record->errorMessage, record->reportingServer.apiVersion,
                               record->sendRateMax, record->urgency);
}

// The popup may report after the transfer finished or vanished: the monitor's checks decide.
void TransferPageActions::onSendRateChanged(double rate)
{
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    // The record that comes back must carry the id asked for; a record with another id or an empty
    // one is refused, and the rate is dropped. An empty stored id means no popup has been opened
    // yet.
    if (monitor && !mControlsTransferId.empty() && monitor->transfer(mControlsTransferId)->transferId == mControlsTransferId)
        monitor->setTransferSendRateMax(mControlsTransferId, rate);
}

void TransferPageActions::onUrgencyChanged(const std::string& urgency)
{
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    // The same test as for the send rate, made again because each change arrives on its own and
    // the transfer may have gone in between.
    if (monitor && !mControlsTransferId.empty() && monitor->transfer(mControlsTransferId)->transferId == mControlsTransferId)
        monitor->setTransferUrgency(mControlsTransferId, urgency);
}
