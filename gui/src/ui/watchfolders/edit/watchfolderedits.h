#pragma once

#include "core/common/connection.h"
#include "core/locations/location.h"
#include "core/values/statusmessage.h"
#include "core/values/watchfolderentry.h"

#include <QModelIndex>
#include <QObject>

#include <map>
#include <set>

class PageHost;
class WatchFoldersList;

// Opening an entry's edit: the watch Location has to be connected first, so the send and
// receive page's right panel is asked to connect and the edit waits for the outcome. A
// Location that is connecting takes no second edit.
class WatchFolderEdits : public QObject {
    Q_OBJECT
public:
    WatchFolderEdits(WatchFoldersList* list, PageHost* host, QObject* parent);

    // The selected entry row, if any.
    void editSelected();
    void editEntryAt(const QModelIndex& index);
    void onLocationConnectionChanged(Connection connection, const Location::ID& id);
    // The edit waits for the entry's Location to connect.
    void awaitConnection(const WatchFolderEntryPtr& entry) { mPendingEdits.emplace(entry->watchLocationId, entry); }

    const std::map<Location::ID, WatchFolderEntryPtr>& pendingEdits() const { return mPendingEdits; }
    const std::set<Location::ID>& connectingLocations() const { return mConnectingLocations; }

signals:
    // The entry's Location is connected: its edit dialog may open.
    void editReady(const WatchFolderEntryPtr& entry);
    void failed(const QString& text);

private:
    WatchFoldersList* mList;
    PageHost* mHost;
    std::map<Location::ID, WatchFolderEntryPtr> mPendingEdits;
    std::set<Location::ID> mConnectingLocations;
};
