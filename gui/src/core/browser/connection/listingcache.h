#pragma once

#include "apiclient/FileEntry.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// Recent folder listings by folder path; a listing older than 60 seconds is not used, and is
// dropped when the next listing is kept. At most kMaxEntries entries are kept in all: the oldest
// listings go first.
class ListingCache {
public:
    // Microseconds of a monotonic clock; tests give their own.
    using Clock = std::function<int64_t()>;

    static constexpr int64_t kLifetimeUs = 60000000;
    static constexpr size_t kMaxEntries = 100000;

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
    // Drops the listings too old to be used; true when some listing is still kept.
    bool dropStale();
    // Entries kept, over every listing.
    size_t entryCount() const;

private:
    struct Listing {
        int64_t stampUs = 0;
        std::vector<zx::velmorant::FileEntry> entries;
    };

    // Drops stale listings, then the oldest ones while more than kMaxEntries entries are kept;
    // the listing of keep stays.
    void prune(const zx::velmorant::RemotePath& keep);

    Clock mClock;
    std::map<zx::velmorant::RemotePath, Listing> mListings;
};
