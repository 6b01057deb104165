#pragma once

#include "core/common/connection.h"
#include "core/locations/location.h"
#include "core/monitor/transferstatus.h"
#include "core/values/statusmessage.h"
#include "core/values/watchfolderentry.h"
#include "core/values/watchfoldermutableproperties.h"

#include <QWidget>

#include <memory>
#include <set>

namespace Ui {
class WatchFoldersWidget;
}
class PageHost;
class ServerConfigRequest;
class WatchFolderEdits;
class WatchFolderRegistration;
class WatchFoldersList;
class WatchFolderStoreWriter;

// The watch-folders page: lists the watch folders and keeps them running. It registers the
// stored entries with the embedded server at start, gives each registered entry a sync timer,
// and hands every pairing, update, decoupling and sync to the scheduler thread; the results
// become status words on the entries, cells of the list, warnings and writes to the store.
// GUI thread only.
class WatchFoldersWidget : public QWidget {
    Q_OBJECT
public:
    using WatchFolderEntry = ::WatchFolderEntry;
    using WatchFolderEntryPtr = ::WatchFolderEntryPtr;
    using WatchFolderMutableProperties = ::WatchFolderMutableProperties;

    // The parent is the navigation bar.
    explicit WatchFoldersWidget(QWidget* parent);
    ~WatchFoldersWidget() override;

    // A new entry from the automation dialog: queued for pairing.
    void pairWatchFolder(const WatchFolderEntryPtr& entry);
    // Writes the active and on-hold entries to the store; returns once they are written.
    void saveWatchFoldersSettings();
    // Returns once every change handed to the store's writer is written.
    void flushStore();
    PageHost* host() const { return mHost; }

    // Results of the request queue, the scheduler and the send side.
    void onWatchFolderDeleted(bool success, const QString& message, const WatchFolderEntryPtr& entry);
    void onWatchFolderPaired(bool success, const QString& message, const WatchFolderEntryPtr& entry);
    void onWatchFolderUpdated(bool success, const QString& message, const WatchFolderEntryPtr& entry,
                              const WatchFolderMutableProperties& old);
    void onWatchFolderDecoupled(bool success, const QString& message, const WatchFolderEntryPtr& entry);
    void onWatchFolderSyncFailed(const QString& message, const WatchFolderEntryPtr& entry, bool registrationMissing);
    void onWatchFolderSyncNotRequired(const WatchFolderEntryPtr& entry, const QString& pendingSnapshotJson,
                                      bool snapshotForWatchFolder);
    void onWatchfolderTransferFinished(const WatchFolderEntryPtr& entry, monitor::Status status);
    void onLocationDeleted(const Location::ID& id);
    void onSyncFoldersReset(const Location::ID& id);

    // The page's own operations.
    void syncWatchFolder(const WatchFolderEntryPtr& entry);
    void editWatchFolder(const WatchFolderEntryPtr& entry);
    void deleteSelected();
    void decoupleWatchFolder(const WatchFolderEntryPtr& entry);
    void refreshView();
    void refreshWhenShown();

    std::unique_ptr<Ui::WatchFoldersWidget> mUi;
    WatchFoldersList* mList = nullptr;
    WatchFolderEdits* mEdits = nullptr;
    WatchFolderRegistration* mRegistration = nullptr;
    WatchFolderLocations mActiveEntries;
    WatchFolderLocations mOnHoldEntries;
    ServerConfigRequest* mServerConfigRequest = nullptr;
    // Writes the store off the GUI thread; made before the entries are loaded.
    std::unique_ptr<WatchFolderStoreWriter> mStoreWriter;
    bool mRefreshNeeded = true;
    std::set<uint64_t> mPendingDeletions;

signals:
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void createList();
    void startServerConfigRequest();
    void connectSignals();
    void connectScheduler();
    void connectSendReceive();
    void loadWatchFolders();
    void onFilterChanged();

    // Sleeps while the scheduler works on the entry; false (with a warning) when it stays busy.
    bool waitWhileBusy(const WatchFolderEntry& entry);
    void enqueueJob(int kind, const WatchFolderEntryPtr& entry, const WatchFolderMutableProperties& old = {});
    void recordSyncOutcome(const WatchFolderEntryPtr& entry, bool complete, const QString& failure);
    void warn(const QString& text);
    bool isShownPage() const;

    PageHost* mHost = nullptr;
};
