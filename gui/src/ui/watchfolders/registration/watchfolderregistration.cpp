/*
 * Moves entries between the active and the on-hold maps as the server answers, and runs their
 * timers. Stored entries that have not expired go to the request queue, and each answer comes back
 * through onAdded, which files the entry as active or held. A transport failure can start a retry
 * timer, whose end takes the entry off hold and queues it again. setRequest has to come before
 * load: without a request only the expired entries are taken in.
 */
#include "ui/watchfolders/registration/watchfolderregistration.h"

#include "core/serverconfig/serverconfigrequest.h"
#include "core/watchfolders/watchfolderedit.h"
#include "core/watchfolders/watchfoldersmodel.h"
#include "ui/watchfolders/list/watchfolderslist.h"

#include <QTimer>

#include <memory>

WatchFolderRegistration::WatchFolderRegistration(WatchFolderLocations& active, WatchFolderLocations& onHold,
                                                 WatchFoldersList* list, QObject* parent)
    : QObject(parent)
    , mActive(active)
    , mOnHold(onHold)
    , mList(list)
{
}

void WatchFolderRegistration::load(const WatchFolderLocations& stored)
{
    for (const WatchFolderEntries& entries : stored) {
        for (const WatchFolderEntryPtr& entry : entries) {
            if (!entry)
                continue;
            // No entriesChanged is emitted here, so filing an expired entry does not by itself
            // rebuild the list.
            if (entry->isExpired()) {
                entry->status = tr("Expired");
                mActive[entry->watchLocationId].insert(entry->watchFolder, entry);
                startSyncTimer(entry);
                continue;
            }
            if (mRequest)
                mRequest->addWatchFolder(entry);
        }
    }
}

void WatchFolderRegistration::startSyncTimer(const WatchFolderEntryPtr& entry)
{
    QTimer* timer = entry->syncTimer.get();
    // Drops the connection of an earlier start; otherwise each timeout would emit syncDue twice.
    timer->disconnect(this);
    // The entry owns its timer, so a strong pointer in the lambda would keep the entry alive
    // through its own timer.
    const std::weak_ptr<WatchFolderEntry> weak = entry;
    connect(timer, &QTimer::timeout, this, [this, weak] {
        if (const WatchFolderEntryPtr alive = weak.lock())
            emit syncDue(alive);
    });
    timer->setSingleShot(false);
    timer->start(watchfoldertiming::syncTimerPeriodMs(entry->interval));
}

void WatchFolderRegistration::startRetryTimer(const WatchFolderEntryPtr& entry)
{
    entry->retryTimer.reset(new QTimer);
    QTimer* timer = entry->retryTimer.get();
    timer->setSingleShot(true);
    const std::weak_ptr<WatchFolderEntry> weak = entry;
    connect(timer, &QTimer::timeout, this, [this, weak] {
        if (const WatchFolderEntryPtr alive = weak.lock())
            retry(alive);
    });
    timer->start(mRetryDelayMs);
}

void WatchFolderRegistration::onAdded(uint8_t success, const QString& message, const WatchFolderEntryPtr& entry)
{
    if (!entry)
        return;
    const QString failed = tr("Failed to add watch folder. ") + message;
    if (success == 1) {
        mActive[entry->watchLocationId].insert(entry->watchFolder, entry);
        emit entriesChanged();
        if (entry->startImmediately)
            emit syncDue(entry);
        startSyncTimer(entry);
        return;
    }
    mOnHold[entry->watchLocationId].insert(entry->watchFolder, entry);
    if (success == 2) {
        // When holdForRetry says no, the entry stays in mOnHold without a new timer.
        if (watchfoldertiming::holdForRetry(*entry)) {
            startRetryTimer(entry);
            emit warning(failed);
        } else {
            emit warning(failed + tr(" Retries stopped after 10 attempts. The entry stays on hold."));
        }
        emit entriesChanged();
        return;
    }
    entry->status = tr("On hold: %1").arg(message);
    mList->setCell(entry, WatchFoldersModel::StatusColumn, entry->status);
    emit entriesChanged();
    emit warning(failed + tr(" Automatic retry is off."));
}

void WatchFolderRegistration::retry(const WatchFolderEntryPtr& entry)
{
    // With nothing held for this Location the entry has already left the hold, so it is not queued
    // again.
    auto location = mOnHold.find(entry->watchLocationId);
    if (location == mOnHold.end())
        return;
    watchfolderedit::removeEntry(mOnHold, entry);
    entry->enabled = entry->enabledBeforeHold;
    entry->retryTimer.reset();
    if (mRequest)
        mRequest->addWatchFolder(entry);
}
