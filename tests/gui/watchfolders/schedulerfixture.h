#pragma once

#include "core/values/watchfolderentry.h"
#include "core/watchfolders/syncfolderscheduler.h"

#include "../sendreceive/startfixture.h"

#include <QSignalSpy>

#include <memory>
#include <string>

namespace watch_test {

// Two stand-in instances known to a Location model: "Remote" (127.0.0.2) holds the watch folder
// "/data/w", the Local Location (127.0.0.1) the connected folder "/data/l". A scheduler of the
// test's own runs the jobs; every signal it sends is recorded.
class SchedulerSetup {
public:
    explicit SchedulerSetup(const start_test::StartEnvironment::Options& options = {});
    ~SchedulerSetup();

    bool ready() const { return mEnvironment.ready(); }
    const std::string& error() const { return mEnvironment.error(); }
    start_test::StartEnvironment& environment() { return mEnvironment; }
    SyncFolderScheduler& scheduler() { return *mScheduler; }
    // Stops the scheduler as the application does at shutdown.
    void destroyScheduler() { mScheduler.reset(); }

    // The folders on disk behind "/data/w" and "/data/l".
    std::string watchDir() const;
    std::string localDir() const;

    // An entry pairing the two folders with the instances' real ids, marked busy as the page does.
    WatchFolderEntryPtr makeEntry(int32_t direction) const;
    // Queues a job for the entry and waits until the scheduler has cleared its busy flag.
    bool runJob(SyncFolderScheduler::JobKind kind, const WatchFolderEntryPtr& entry,
                const WatchFolderMutableProperties& old = {});
    void enqueue(SyncFolderScheduler::JobKind kind, const WatchFolderEntryPtr& entry);

    // The manifests an instance still holds.
    static uint64_t manifestCount(test_support::StandInServer& server);

    std::unique_ptr<QSignalSpy> paired;
    std::unique_ptr<QSignalSpy> updated;
    std::unique_ptr<QSignalSpy> decoupled;
    std::unique_ptr<QSignalSpy> syncStart;
    std::unique_ptr<QSignalSpy> notRequired;
    std::unique_ptr<QSignalSpy> syncFailed;

private:
    struct Identity {
        QString uid;
        QString userId;
    };
    static Identity identityOf(test_support::StandInServer& server);

    start_test::StartEnvironment mEnvironment;
    std::unique_ptr<SyncFolderScheduler> mScheduler;
    Identity mWatch;
    Identity mLocal;
};

// Writes a file whose modification time lies ageSeconds in the past.
void writeAged(const std::string& path, const std::string& text, int ageSeconds);

} // namespace watch_test
