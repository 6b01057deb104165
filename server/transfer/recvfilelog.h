#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class JsonWriter;

// What an incoming transfer's record keeps of its files: how many arrived and failed, the most
// recent ones and the first failures, each with its index in the whole transfer. A sender decides
// how many files and how long their paths are, so the kept paths are bounded in number and bytes.
class RecvFileLog {
public:
    // The most recent files kept, and the bytes of their paths; the oldest go first.
    static constexpr size_t kRecentFiles = 1000;
    static constexpr size_t kRecentPathBytes = 64u << 10;
    // The first failures kept, and the bytes of their paths; later ones are only counted.
    static constexpr size_t kKeptFailures = 256;
    static constexpr size_t kFailurePathBytes = 32u << 10;

    void add(std::string path, uint64_t size, uint32_t error);
    // The file added last has failed after all.
    void failLast(uint32_t error);

    uint64_t count() const { return mCount; }
    uint64_t failures() const { return mFailures; }
    // Roughly what the log holds in memory.
    size_t keptBytes() const;

    // "filePaths", "fileSizes", "fileErrors" and "fileOverallIndexes" of the kept files, in the
    // order they arrived.
    void write(JsonWriter& writer) const;

private:
    struct Entry {
        uint64_t index = 0;
        uint64_t size = 0;
        uint32_t error = 0;
        std::string path;
    };

    void keepFailure(const Entry& entry);
    std::vector<const Entry*> keptInOrder() const;

    std::deque<Entry> mRecent;
    size_t mRecentBytes = 0;
    std::vector<Entry> mFailed;
    size_t mFailedBytes = 0;
    uint64_t mCount = 0;
    uint64_t mFailures = 0;
};
