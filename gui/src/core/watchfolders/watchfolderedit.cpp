/*
 * Supports editing a watch-folder entry: saves its editable settings, puts them back, works out
 * the consequences of a change and takes entries out of the location map. propertiesOf has to run
 * before the edit, because needsServerUpdate and forgetAfterUpdate compare the changed entry with
 * that saved copy. The two removal functions also drop a location that ends up empty.
 */
#include "core/watchfolders/watchfolderedit.h"

namespace watchfolderedit {

// Must copy the same fields as restore; one missing from either function would not be rolled back.
WatchFolderMutableProperties propertiesOf(const WatchFolderEntry& e)
{
    WatchFolderMutableProperties p;
    p.direction = e.direction;
    p.duration = e.duration;
    p.description = e.description;
    p.interval = e.interval;
    p.enabled = e.enabled;
    p.ignoreSentFiles = e.ignoreSentFiles;
    p.propagateSrcDeletion = e.propagateSrcDeletion;
    p.includePattern = e.includePattern;
    p.excludePattern = e.excludePattern;
    p.intervalStr = e.intervalStr;
    p.durationStr = e.durationStr;
    p.transferFilesIndividually = e.transferFilesIndividually;
    p.urgency = e.urgency;
    p.startImmediately = e.startImmediately;
    return p;
}

void restore(WatchFolderEntry& e, const WatchFolderMutableProperties& p)
{
    e.direction = p.direction;
    e.duration = p.duration;
    e.description = p.description;
    e.interval = p.interval;
    e.enabled = p.enabled;
    e.ignoreSentFiles = p.ignoreSentFiles;
    e.propagateSrcDeletion = p.propagateSrcDeletion;
    e.includePattern = p.includePattern;
    e.excludePattern = p.excludePattern;
    e.intervalStr = p.intervalStr;
    e.durationStr = p.durationStr;
    e.transferFilesIndividually = p.transferFilesIndividually;
    e.urgency = p.urgency;
    e.startImmediately = p.startImmediately;
}

bool needsServerUpdate(const WatchFolderEntry& entry, const WatchFolderMutableProperties& old)
{
    return entry.description != old.description || entry.duration != old.duration || entry.direction != old.direction;
}

void forgetAfterUpdate(WatchFolderEntry& entry, const WatchFolderMutableProperties& old)
{
    // Apart from a turned direction, only a switch from on to off clears anything; turning an
    // option on keeps what is stored.
    const bool turned = entry.direction != old.direction;
    if (turned || (old.ignoreSentFiles && !entry.ignoreSentFiles)) {
        entry.watchSentHistory.clear();
        entry.localSentHistory.clear();
    }
    if (turned || (old.propagateSrcDeletion && !entry.propagateSrcDeletion)) {
        entry.watchFolderSnapshot.clear();
        entry.localFolderSnapshot.clear();
    }
    // Reset whichever property changed, and even when none did.
    entry.failureCount = 0;
    entry.lastSyncAttemptMs = 0;
}

// Matches the pointer, not the contents, so an equal copy of the entry removes nothing.
void removeEntry(WatchFolderLocations& map, const WatchFolderEntryPtr& entry)
{
    auto location = map.find(entry->watchLocationId);
    if (location == map.end())
        return;
    for (auto it = location->begin(); it != location->end(); ++it) {
        if (it.value() == entry) {
            location->erase(it);
            break;
        }
    }
    if (location->isEmpty())
        map.erase(location);
}

WatchFolderEntryPtr takeSameEntry(WatchFolderLocations& map, const WatchFolderEntry& entry)
{
    auto location = map.find(entry.watchLocationId);
    if (location == map.end())
        return nullptr;
    const uint64_t hash = entry.identityHash();
    WatchFolderEntryPtr found;
    // Several entries can share a watch folder, so this walks the run of equal keys and compares
    // identity hashes. An entry filed under another folder is not considered.
    for (auto it = location->find(entry.watchFolder); it != location->end() && it.key() == entry.watchFolder; ++it) {
        if (it.value() && it.value()->identityHash() == hash) {
            // Keeps a reference before the erase, which might otherwise release the entry.
            found = it.value();
            location->erase(it);
            break;
        }
    }
    if (location->isEmpty())
        map.erase(location);
    return found;
}

} // namespace watchfolderedit
