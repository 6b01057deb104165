#pragma once

#include "core/values/watchfolderentry.h"

// The watch-folder entries in the settings store: the current form (group "WatchFolders", an
// array "Locations" of arrays "WatchFolder" with the 33 keys of each entry) and the legacy
// form (group "WatchFolderV1", one data-stream blob per watch Location). Every write leaves the
// whole group as a rewrite from scratch would, but hands the settings only the keys whose
// stored text changes: a store that would not change is not written. Each call opens the store
// anew. GUI thread only.

enum class StoredEntryChange { Update = 0, Add = 1, Delete = 2 };

// Writes the current form of the active entries merged with the on-hold ones.
void writeWatchFoldersSettings(const WatchFolderLocations& active, const WatchFolderLocations& onHold);
// Writes the current form, then the legacy form.
void saveWatchFoldersSettings(const WatchFolderLocations& active, const WatchFolderLocations& onHold);
// Reads the current form into locations.
void readWatchFoldersArrays(WatchFolderLocations& locations);
// Reads the current form, or the legacy form when the current one holds no Location.
void readCurrentWatchFoldersSettings(WatchFolderLocations& locations);
// Applies one change to the stored entries and saves them with the on-hold entries. Entries with
// the entry's identity are one automation: Add replaces them, Delete removes them all.
void updateStoredEntry(const WatchFolderEntryPtr& entry, StoredEntryChange change, const WatchFolderLocations& onHold);
