/*
 * Keeps a bounded record of one transfer's files. Each file enters through add, which numbers it,
 * queues it among the recent files and copies it to the kept failures if it carries an error;
 * failLast turns the newest entry into a failure later. write merges both lists into four parallel
 * JSON arrays. Nothing here locks, so callers have to serialise access.
 */
#include "server/transfer/recvfilelog.h"

#include "arch/JsonWriter.h"

void RecvFileLog::add(std::string path, uint64_t size, uint32_t error)
{
    Entry entry {mCount++, size, error, std::move(path)};
    // The copy must be made before the entry and its path are moved into mRecent.
    if (error)
        keepFailure(entry);
    mRecentBytes += entry.path.size();
    mRecent.push_back(std::move(entry));
    // The newest entry stays even when its path alone exceeds the byte limit: a path of 70000
    // bytes pushes out all older entries but is kept itself.
    while (mRecent.size() > 1 && (mRecent.size() > kRecentFiles || mRecentBytes > kRecentPathBytes)) {
        mRecentBytes -= mRecent.front().path.size();
        mRecent.pop_front();
    }
}

void RecvFileLog::failLast(uint32_t error)
{
    // An entry that already carries an error is left alone, so one file is not counted as two
    // failures.
    if (mRecent.empty() || mRecent.back().index + 1 != mCount || mRecent.back().error)
        return;
    mRecent.back().error = error;
    keepFailure(mRecent.back());
}

void RecvFileLog::keepFailure(const Entry& entry)
{
    ++mFailures;
    // A path too long for the remaining bytes is passed over, while a shorter one failing later
    // may still fit.
    if (mFailed.size() < kKeptFailures && mFailedBytes + entry.path.size() <= kFailurePathBytes) {
        mFailed.push_back(entry);
        mFailedBytes += entry.path.size();
    }
}

size_t RecvFileLog::keptBytes() const
{
    return mRecentBytes + mFailedBytes + (mRecent.size() + mFailed.size()) * sizeof(Entry);
}

// The failures and the recent files merged by index; a recent failure is in both and written once.
std::vector<const RecvFileLog::Entry*> RecvFileLog::keptInOrder() const
{
    std::vector<const Entry*> kept;
    kept.reserve(mRecent.size() + mFailed.size());
    auto failed = mFailed.begin();
    for (const Entry& recent : mRecent) {
        // With failures 2 and 6 and recent files 5 to 7 the result is 2, 5, 6, 7: failure 6 is
        // skipped here and pushed as a recent file.
        for (; failed != mFailed.end() && failed->index <= recent.index; ++failed) {
            if (failed->index < recent.index)
                kept.push_back(&*failed);
        }
        kept.push_back(&recent);
    }
    for (; failed != mFailed.end(); ++failed)
        kept.push_back(&*failed);
    return kept;
}

void RecvFileLog::write(JsonWriter& writer) const
{
    const std::vector<const Entry*> kept = keptInOrder();
    writer.Key("filePaths");
    writer.StartArray();
    for (const Entry* entry : kept)
        writer.String(entry->path);
    writer.EndArray();
    writer.Key("fileSizes");
    writer.StartArray();
    for (const Entry* entry : kept)
        writer.Uint64(entry->size);
    writer.EndArray();
    writer.Key("fileErrors");
    writer.StartArray();
    for (const Entry* entry : kept)
        writer.Uint(entry->error);
    writer.EndArray();
    writer.Key("fileOverallIndexes");
    writer.StartArray();
    for (const Entry* entry : kept)
        writer.Uint64(entry->index);
    writer.EndArray();
}
