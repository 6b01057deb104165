/*
 * Keeps listings in a map keyed by normalised path, each stamped with the time it was kept.
 * Lookups only judge the age and remove nothing; entryFor() and store() stamp a listing and then
 * prune the others, and dropStale() removes by age alone.
 */
#include "core/browser/connection/listingcache.h"

#include "arch/Time.h"

using zx::velmorant::FileEntry;
using zx::velmorant::RemotePath;

namespace {

// "/a/b/" and "/a/b" are one folder.
RemotePath keyOf(const RemotePath& path)
{
    return zx::velmorant::normalizePath(path, 0);
}

} // namespace

ListingCache::ListingCache(Clock clock) : mClock(clock ? std::move(clock) : Clock(monotonicMicroseconds))
{
}

bool ListingCache::lookup(const RemotePath& path, std::vector<FileEntry>& entries) const
{
    const auto found = mListings.find(keyOf(path));
    // An age of exactly 60000000 us still counts as fresh; 60000001 does not.
    if (found == mListings.end() || mClock() - found->second.stampUs > kLifetimeUs)
        return false;
    entries = found->second.entries;
    return true;
}

std::vector<FileEntry>& ListingCache::entryFor(const RemotePath& path, size_t count)
{
    const RemotePath key = keyOf(path);
    Listing& listing = mListings[key];
    // Resizing keeps what a previous listing left: 5 entries cut to 3 still hold the old first 3,
    // so the caller must overwrite all of them.
    listing.entries.resize(count);
    listing.stampUs = mClock();
    prune(key);
    // prune() spares key, so this finds the entry just sized. The reference stays valid until that
    // listing is erased.
    return mListings[key].entries;
}

void ListingCache::store(const RemotePath& path, std::vector<FileEntry> entries)
{
    const RemotePath key = keyOf(path);
    Listing& listing = mListings[key];
    listing.entries = std::move(entries);
    listing.stampUs = mClock();
    prune(key);
}

size_t ListingCache::entryCount() const
{
    size_t count = 0;
    for (const auto& [path, listing] : mListings)
        count += listing.entries.size();
    return count;
}

void ListingCache::prune(const RemotePath& keep)
{
    const int64_t now = mClock();
    size_t count = 0;
    for (auto it = mListings.begin(); it != mListings.end();) {
        if (it->first != keep && now - it->second.stampUs > kLifetimeUs) {
            it = mListings.erase(it);
        } else {
            count += it->second.entries.size();
            ++it;
        }
    }
    // With 70000 entries in keep and 40000 in an older listing, 110000 is too many, the older one
    // goes and 70000 remain. The callers insert keep first, so with more than one listing oldest
    // is always found. A keep that is too large by itself stays whole.
    while (count > kMaxEntries && mListings.size() > 1) {
        auto oldest = mListings.end();
        for (auto it = mListings.begin(); it != mListings.end(); ++it) {
            if (it->first != keep && (oldest == mListings.end() || it->second.stampUs < oldest->second.stampUs))
                oldest = it;
        }
        count -= oldest->second.entries.size();
        mListings.erase(oldest);
    }
}

bool ListingCache::contains(const RemotePath& path) const
{
    const auto found = mListings.find(keyOf(path));
    return found != mListings.end() && mClock() - found->second.stampUs <= kLifetimeUs;
}

bool ListingCache::dropStale()
{
    const int64_t now = mClock();
    std::erase_if(mListings, [now](const auto& entry) { return now - entry.second.stampUs > kLifetimeUs; });
    return !mListings.empty();
}

void ListingCache::erase(const RemotePath& path)
{
    mListings.erase(keyOf(path));
}
