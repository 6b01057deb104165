/*
 * Holds back the edit of a watch folder entry until its Location is connected. editEntryAt records
 * the edit and asks the panel for the connection; if it is already there, editReady follows at
 * once. Otherwise the outcome arrives through onLocationConnectionChanged, which ends the wait
 * with either editReady or failed.
 */
#include "ui/watchfolders/edit/watchfolderedits.h"

#include "core/watchfolders/watchfoldersmodel.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/common/pagehost.h"
#include "ui/sendreceive/sendreceivewidget.h"
#include "ui/watchfolders/list/watchfolderslist.h"
#include "ui/watchfolders/watchfolderstreeview.h"

WatchFolderEdits::WatchFolderEdits(WatchFoldersList* list, PageHost* host, QObject* parent)
    : QObject(parent)
    , mList(list)
    , mHost(host)
{
}

void WatchFolderEdits::editSelected()
{
    const QModelIndexList rows = mList->view()->selectionModel()->selectedRows(WatchFoldersModel::AuxDataColumn);
    if (!rows.isEmpty() && WatchFoldersModel::isEntryRow(rows.first()))
        editEntryAt(rows.first());
}

void WatchFolderEdits::editEntryAt(const QModelIndex& index)
{
    if (!WatchFoldersModel::isEntryRow(index))
        return;
    const QModelIndex aux = index.sibling(index.row(), WatchFoldersModel::AuxDataColumn);
    const WatchFolderEntryPtr entry = aux.data(Qt::EditRole).value<WatchFolderEntryPtr>();
    if (!entry || mConnectingLocations.count(entry->watchLocationId))
        return;
    const Location::ID id = entry->watchLocationId;
    // Recorded before the connection is requested, because onLocationConnectionChanged ignores
    // Connecting for a Location that has no pending edit.
    awaitConnection(entry);
    SendReceiveWidget* sendReceive = mHost ? mHost->sendReceiveWidget() : nullptr;
    // Without a send and receive page there is nobody to ask, so the edit opens right away.
    if (!sendReceive || sendReceive->rightPanel()->checkConnection(id, true)) {
        mPendingEdits.erase(id);
        emit editReady(entry);
    }
}

void WatchFolderEdits::onLocationConnectionChanged(Connection connection, const Location::ID& id)
{
    if (connection == connection_state::Connecting) {
        if (mPendingEdits.count(id))
            mConnectingLocations.insert(id);
        return;
    }
    // An outcome counts only after Connecting was seen for a pending edit; other changes of the
    // Location's state are ignored.
    if (!mConnectingLocations.count(id) || !mPendingEdits.count(id))
        return;
    // Copied out before the records are erased. They are gone by the time a signal is emitted, so
    // a slot may start a new edit for the same Location.
    const WatchFolderEntryPtr entry = mPendingEdits[id];
    mConnectingLocations.erase(id);
    mPendingEdits.erase(id);
    if (connection != connection_state::Connected) {
        emit failed(tr("Failed to edit watch folder automation. Unable to connect to watch folder."));
        return;
    }
    // The list can change while the connection is being made, so the entry is looked up again.
    if (!mList->findEntryIndex(entry).isValid()) {
        emit failed(tr("Failed to edit watch folder automation. The watch folder no longer exists."));
        return;
    }
    emit editReady(entry);
}
