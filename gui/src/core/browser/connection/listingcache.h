#pragma once

#include "apiclient/FileEntry.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// Recent folder listings by folder path; a listing older than 60 seconds is not used.
class ListingCache {
public:
    // Microseconds of a monotonic clock; tests give their own.
    using Clock = std::function<int64_t()>;

    static constexpr int64_t kLifetimeUs = 60000000;

    explicit ListingCache(Clock clock = {});

    // Copies a fresh listing of the path into entries; false when there is none.
    bool lookup(const zx::velmorant::RemotePath& path, std::vector<zx::velmorant::FileEntry>& entries) const;
    // The path's entry sized to count and stamped now, for the caller to fill.
    std::vector<zx::velmorant::FileEntry>& entryFor(const zx::velmorant::RemotePath& path, size_t count);
    // Keeps a listing just received from the server, stamped now.
    void store(const zx::velmorant::RemotePath& path, std::vector<zx::velmorant::FileEntry> entries);
    // True when a fresh listing of the path is kept.
    bool contains(const zx::velmorant::RemotePath& path) const;
    void erase(const zx::velmorant::RemotePath& path);
    void clear() { mListings.clear(); }

private:
    struct Listing {
        int64_t stampUs = 0;
        std::vector<zx::velmorant::FileEntry> entries;
    };

    Clock mClock;
    std::map<zx::velmorant::RemotePath, Listing> mListings;
};
