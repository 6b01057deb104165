#pragma once

#include "core/common/handover.h"
#include "core/common/ownercalls.h"
#include "core/locations/location.h"
#include "core/values/watchfolderentry.h"
#include "core/values/watchfoldermutableproperties.h"
#include "core/watchfolders/syncplanner.h"

#include "apiclient/API.h"
#include "apiclient/FileSrcData.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QThread>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

struct SyncPassInput;

// The one thread that carries out every server-side operation on watch folders: pairing,
// decoupling, updating and syncing, one job after another, each over two fresh connections (the
// watch Location's and the local Location's). Results go out by signal, emitted on the GUI thread.
// Owned by the application object; destroying it stops the thread between jobs and breaks off
// the connections of the job that runs.
class SyncFolderScheduler : public QThread {
    Q_OBJECT
public:
    enum JobKind : int32_t { Pair = 0, Decouple = 1, Update = 2, Sync = 3 };

    // The entry's values a job works with, copied on the GUI thread by enqueue.
    struct Properties {
        Location::ID watchLocationId;
        Location::ID localLocationId;
        QString watchUid;
        QString localUid;
        QString watchUserId;
        QString localUserId;
        QString watchUserName;
        QString localUserName;
        QString watchFolder;
        QString localFolder;
        QString includePattern;
        QString excludePattern;
        QString description;
        QHash<QString, qulonglong> watchSentHistory;
        QHash<QString, qulonglong> localSentHistory;
        QHash<QString, qulonglong> watchSuspendFiles;
        QHash<QString, qulonglong> localSuspendFiles;
        QString watchFolderSnapshot;
        QString localFolderSnapshot;
        QDateTime createTime;
        int32_t direction = 0;
        uint32_t duration = 0;
        bool ignoreSentFiles = false;
        bool propagateSrcDeletion = false;

        static Properties of(const WatchFolderEntry& entry);
    };

    struct Job {
        JobKind kind = Pair;
        WatchFolderEntryPtr entry;
        Properties properties;
        // For Update: the values before the edit.
        WatchFolderMutableProperties old;
        // The two Locations as the model held them at enqueue; unset when not in the list.
        std::optional<Location> watchLocation;
        std::optional<Location> localLocation;
    };

    explicit SyncFolderScheduler(QObject* parent);
    // Stops the thread: the job that runs is broken off, jobs still queued are dropped.
    ~SyncFolderScheduler() override;

    // GUI thread only. Takes the entry's current values and both Locations from the model.
    void enqueue(const Job& job);

    static SyncFolderScheduler* sSingleton;

signals:
    void watchFolderPaired(bool success, QString message, WatchFolderEntryPtr entry);
    void watchFolderUpdated(bool success, QString message, WatchFolderEntryPtr entry,
                            WatchFolderMutableProperties old);
    void watchFolderDecoupled(bool success, QString message, WatchFolderEntryPtr entry);
    void watchFolderSyncStart(Location::ID sender, Location::ID receiver, QString srcFolder, QString dstFolder,
                              zx::velmorant::FileDestMappingRef mappings, WatchFolderEntryPtr entry,
                              QString pendingSnapshotJson, bool snapshotForWatchFolder);
    void watchFolderSyncNotRequired(WatchFolderEntryPtr entry, QString pendingSnapshotJson,
                                    bool snapshotForWatchFolder);
    void watchFolderSyncFailed(QString message, WatchFolderEntryPtr entry, bool registrationMissing);

protected:
    void run() override;

private:
    // The two connections of one job.
    struct Connections {
        zx::velmorant::SharedApi remote;
        zx::velmorant::SharedApi local;
    };
    // One direction's result.
    struct PassResult {
        SyncOutcome outcome = SyncOutcome::Failed;
        zx::velmorant::FileDestMappingRef mappings;
        QString pendingSnapshot;
        bool forWatchFolder = true;
        const Location* source = nullptr;
        const Location* destination = nullptr;
        QString sourceFolder;
        QString destinationFolder;
    };

    void runJob(Job& job);
    void runPair(const Job& job, const Connections& c);
    void runDecouple(const Job& job, const Connections& c);
    void runUpdate(const Job& job, const Connections& c);
    void runSync(const Job& job, const Connections& c);
    void reportSync(const Job& job, const PassResult& watchToLocal, const PassResult& localToWatch, bool both);
    void reportFailure(const Job& job, const QString& message);

    bool authenticate(const Job& job, const Connections& c, QString& message, bool* tokenNotFound = nullptr);
    bool validateSyncFolders(const Job& job, const Connections& c, bool checkUserWatch, QString& message,
                             bool* registrationMissing);
    PassResult runSyncPass(const Job& job, const Connections& c, bool watchToLocal);
    bool rollBackUpdate(const Job& job, zx::velmorant::API& remote, std::string& serverMessage);

    // Sets the connections the destructor breaks off; false once a stop was asked for.
    bool setRunning(const Connections* connections);
    // Hands the job's entry to the thread that owns this object, so its last release is there.
    void releaseEntry(WatchFolderEntryPtr entry);

    std::mutex mMutex;
    // The thread's end, handed over to the destructor, which then frees what the thread used.
    HandOver mEnd;
    std::condition_variable mWake;
    QList<Job> mJobs;

    std::mutex mRunningLock;
    Connections mRunning;
    bool mStopping = false;

    // The signals and the entries' last references, handed to the GUI thread.
    OwnerCalls mToOwner;
};
