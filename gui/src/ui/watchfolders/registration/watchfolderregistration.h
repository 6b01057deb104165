#pragma once

#include "core/values/watchfolderentry.h"
#include "core/watchfolders/watchfoldertiming.h"

#include <QObject>
#include <QString>

#include <cstdint>

class ServerConfigRequest;
class WatchFoldersList;

// Keeping the page's watch folders registered with the embedded server: the stored entries at
// start, the answers to each registration (active, or on hold with a retry timer), the retries,
// and the sync timer of every active entry. The page owns the entry maps and the request.
class WatchFolderRegistration : public QObject {
    Q_OBJECT
public:
    WatchFolderRegistration(WatchFolderLocations& active, WatchFolderLocations& onHold, WatchFoldersList* list,
                            QObject* parent);

    // The embedded server's request queue; null once it ended.
    void setRequest(ServerConfigRequest* request) { mRequest = request; }
    // How long a registration that failed in transport waits for its retry.
    void setRetryDelay(int ms) { mRetryDelayMs = ms; }

    // Expired entries are listed at once; the others are registered.
    void load(const WatchFolderLocations& stored);
    // The embedded server's answer: 1 registered, 2 failed in transport (retried), else refused.
    void onAdded(uint8_t success, const QString& message, const WatchFolderEntryPtr& entry);
    void retry(const WatchFolderEntryPtr& entry);
    void startSyncTimer(const WatchFolderEntryPtr& entry);

signals:
    // The entry is to be synced: its timer ran out, or it starts at once.
    void syncDue(const WatchFolderEntryPtr& entry);
    // The lists of entries changed: the page's list is rebuilt.
    void entriesChanged();
    void warning(const QString& text);

private:
    void startRetryTimer(const WatchFolderEntryPtr& entry);

    WatchFolderLocations& mActive;
    WatchFolderLocations& mOnHold;
    WatchFoldersList* mList;
    ServerConfigRequest* mRequest = nullptr;
    int mRetryDelayMs = watchfoldertiming::kRegistrationRetryMs;
};
