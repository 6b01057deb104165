#include "core/watchfolders/watchfolderstorewriter.h"

#include <QSettings>

#include <utility>

namespace {

// Copies of the stored fields: the caller's entries change on its thread while this one writes.
WatchFolderLocations storedCopies(const WatchFolderLocations& locations)
{
    WatchFolderLocations copies;
    for (auto location = locations.constBegin(); location != locations.constEnd(); ++location) {
        WatchFolderEntries& entries = copies[location.key()];
        // Inserted back to front: a multi-map puts each new value first among equal keys.
        const WatchFolderEntries& source = location.value();
        for (auto it = source.constEnd(); it != source.constBegin();) {
            --it;
            entries.insert(it.key(), it.value() ? it.value()->storedCopy() : WatchFolderEntryPtr());
        }
    }
    return copies;
}

} // namespace

WatchFolderStoreWriter::WatchFolderStoreWriter()
    : mThread([this] { run(); })
{
}

WatchFolderStoreWriter::~WatchFolderStoreWriter()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mWake.notify_one();
    mThread.join();
}

void WatchFolderStoreWriter::save(const WatchFolderLocations& active, const WatchFolderLocations& onHold)
{
    enqueue([active = storedCopies(active), onHold = storedCopies(onHold)](QSettings& settings) {
        saveWatchFoldersSettings(settings, active, onHold);
    });
}

void WatchFolderStoreWriter::update(const WatchFolderEntryPtr& entry, StoredEntryChange change,
                                    const WatchFolderLocations& onHold)
{
    if (!entry)
        return;
    enqueue([entry = entry->storedCopy(), change, onHold = storedCopies(onHold)](QSettings& settings) {
        updateStoredEntry(settings, entry, change, onHold);
    });
}

void WatchFolderStoreWriter::flush()
{
    std::unique_lock<std::mutex> lock(mMutex);
    const uint64_t target = mQueuedCount;
    mWritten.wait(lock, [&] { return mWrittenCount >= target; });
}

uint64_t WatchFolderStoreWriter::writes() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mWrites;
}

void WatchFolderStoreWriter::enqueue(Change change)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPending.push_back(std::move(change));
        ++mQueuedCount;
    }
    mWake.notify_one();
}

void WatchFolderStoreWriter::run()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return mStopping || !mPending.empty(); });
        if (mPending.empty())
            return; // stopping, and everything is written
        std::vector<Change> batch;
        batch.swap(mPending);
        lock.unlock();
        writeBatch(batch);
        lock.lock();
        mWrittenCount += batch.size();
        ++mWrites;
        mWritten.notify_all();
    }
}

void WatchFolderStoreWriter::writeBatch(std::vector<Change>& batch)
{
    // One settings object for the whole batch: each change sees the ones before it, and the file
    // is written once, atomically, at the end (the snapshot files it names before it).
    QSettings settings;
    for (Change& change : batch)
        change(settings);
    syncWatchFolderStore(settings);
}
