#pragma once

#include "core/watchfolders/watchfolderstore.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class QSettings;

// Writes the watch-folder store on a thread of its own with a settings object of its own, so the
// window never waits for the store (the snapshot of 100,000 files is tens of megabytes; it goes to
// a file of its own, the settings file only names it). What is handed over is copied first: the
// caller goes on changing its entries. Changes that arrive while a write runs are applied together and written once, in the
// order given. The destructor writes whatever is still pending before it returns.
class WatchFolderStoreWriter {
public:
    WatchFolderStoreWriter();
    ~WatchFolderStoreWriter();
    WatchFolderStoreWriter(const WatchFolderStoreWriter&) = delete;
    WatchFolderStoreWriter& operator=(const WatchFolderStoreWriter&) = delete;

    // saveWatchFoldersSettings, on the writer's thread.
    void save(const WatchFolderLocations& active, const WatchFolderLocations& onHold);
    // updateStoredEntry, on the writer's thread.
    void update(const WatchFolderEntryPtr& entry, StoredEntryChange change, const WatchFolderLocations& onHold);
    // Returns once everything handed over so far is in the file.
    void flush();
    // The number of writes of the settings file so far (each one takes every change then pending).
    uint64_t writes() const;

private:
    using Change = std::function<void(QSettings&)>;

    void enqueue(Change change);
    void run();
    void writeBatch(std::vector<Change>& batch);

    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mWritten;
    std::vector<Change> mPending;
    uint64_t mQueuedCount = 0;
    uint64_t mWrittenCount = 0;
    uint64_t mWrites = 0;
    bool mStopping = false;
    std::thread mThread;
};
