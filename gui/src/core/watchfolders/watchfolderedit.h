#pragma once

#include "core/values/watchfolderentry.h"
#include "core/values/watchfoldermutableproperties.h"

// What an edit of a watch-folder entry changes, and how it is rolled back or followed up.
namespace watchfolderedit {

// The editable part of the entry, as it is before an edit.
WatchFolderMutableProperties propertiesOf(const WatchFolderEntry& entry);
// Puts the properties back: a failed update leaves the entry as it was.
void restore(WatchFolderEntry& entry, const WatchFolderMutableProperties& old);
// Whether the servers' registration has to change too (description, expiry, direction).
bool needsServerUpdate(const WatchFolderEntry& entry, const WatchFolderMutableProperties& old);
// After an update: a new direction forgets every sent file and snapshot; otherwise switching
// off "no resend" forgets the sent files and switching off propagated deletion the snapshots.
// The back-off starts again.
void forgetAfterUpdate(WatchFolderEntry& entry, const WatchFolderMutableProperties& old);

// The entry itself leaves the map (its Location goes once it has none left).
void removeEntry(WatchFolderLocations& map, const WatchFolderEntryPtr& entry);
// Takes out the entry with the same identity; null when there is none.
WatchFolderEntryPtr takeSameEntry(WatchFolderLocations& map, const WatchFolderEntry& entry);

} // namespace watchfolderedit
