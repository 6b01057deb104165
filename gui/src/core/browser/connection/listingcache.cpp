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
    if (found == mListings.end() || mClock() - found->second.stampUs > kLifetimeUs)
        return false;
    entries = found->second.entries;
    return true;
}

std::vector<FileEntry>& ListingCache::entryFor(const RemotePath& path, size_t count)
{
    Listing& listing = mListings[keyOf(path)];
    listing.entries.resize(count);
    listing.stampUs = mClock();
    return listing.entries;
}

void ListingCache::store(const RemotePath& path, std::vector<FileEntry> entries)
{
    Listing& listing = mListings[keyOf(path)];
    listing.entries = std::move(entries);
    listing.stampUs = mClock();
}

bool ListingCache::contains(const RemotePath& path) const
{
    const auto found = mListings.find(keyOf(path));
    return found != mListings.end() && mClock() - found->second.stampUs <= kLifetimeUs;
}

void ListingCache::erase(const RemotePath& path)
{
    mListings.erase(keyOf(path));
}
