#pragma once

#include "core/values/watchfoldertimer.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QMetaType>
#include <QMultiMap>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>

// One watch-folder automation: a folder on a remote Location kept in step with a folder of the
// Local Location. The first 33 fields are stored under keys of the same names; the rest is the
// page's run-time state. Shared between the GUI thread and the scheduler through
// WatchFolderEntryPtr; workers only touch `busy` and `pendingLegs`.
struct WatchFolderEntry {
    // Source path to the modification time (microseconds) sent or held back. Always keyed by the
    // path on the sending side, which is what the planner looks up.
    using FileTimes = QHash<QString, qulonglong>;

    WatchFolderEntry();
    // An entry without timers, only to be stored: a QObject of it would belong to the thread that
    // made it, and the thread that stores it could not end it.
    struct WithoutTimers {};
    explicit WatchFolderEntry(WithoutTimers);
    WatchFolderEntry(const WatchFolderEntry&) = delete;
    WatchFolderEntry& operator=(const WatchFolderEntry&) = delete;

    // Hash of the two sides' users and folders; equal hashes mean the same automation.
    uint64_t identityHash() const;
    bool isExpired() const;
    // Expired when a duration is set and createTime + duration is at or before nowUtc.
    bool isExpiredAt(const QDateTime& nowUtc) const;
    // The 33 stored keys and their values.
    QVariantMap toVariantMap() const;
    // A new entry with the 33 stored fields of this one (texts and histories shared until one
    // side changes them) and no timers, for a thread that stores it while this one goes on
    // changing.
    std::shared_ptr<WatchFolderEntry> storedCopy() const;

    QUuid watchLocationId;
    QUuid localLocationId;
    QString watchUid;
    QString localUid;
    QString watchUserId;
    QString localUserId;
    int32_t watchApiVersion = 0;
    int32_t localApiVersion = 0;
    QString watchUserName;
    QString localUserName;
    QString watchFolder;
    QString localFolder;
    QString includePattern;
    QString excludePattern;
    QString description;
    FileTimes watchSentHistory;
    FileTimes localSentHistory;
    FileTimes watchSuspendFiles;
    FileTimes localSuspendFiles;
    QString watchFolderSnapshot;
    QString localFolderSnapshot;
    QDateTime createTime;
    int32_t direction = 0; // 0 Download, 1 Upload, 2 Bidirection
    uint32_t duration = 0; // seconds from createTime; 0 never expires
    uint32_t interval = 0; // seconds between syncs
    QString durationStr;
    QString intervalStr;
    bool enabled = false;
    bool ignoreSentFiles = false;
    bool propagateSrcDeletion = false;
    uint32_t watchFolderVersion = 1;
    QString urgency = QStringLiteral("medium");
    bool transferFilesIndividually = false;

    WatchFolderTimerPtr syncTimer;
    std::atomic<bool> busy = false;
    std::atomic<int32_t> pendingLegs = 0;
    bool startImmediately = false;
    WatchFolderTimerPtr retryTimer; // replacing it deletes the previous timer
    QDateTime lastSync;
    QString status;
    int32_t failureCount = 0;
    int64_t lastSyncAttemptMs = 0;
    bool enabledBeforeHold = true;
    int32_t retryCount = 0;
};

using WatchFolderEntryPtr = std::shared_ptr<WatchFolderEntry>;

// A Location's entries by watchFolder, and every Location's entries by its id.
using WatchFolderEntries = QMultiMap<QString, WatchFolderEntryPtr>;
using WatchFolderLocations = QMap<QUuid, WatchFolderEntries>;

// FNV-1a over the octets with each octet sign-extended before the XOR, as stored identities
// and legacy history hashes were made; differs from standard FNV-1a above 0x7f.
uint64_t watchFolderHash(const QByteArray& octets);
