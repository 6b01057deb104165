#pragma once

#include "core/values/watchfolderentry.h"

#include <QString>

class QSettings;

// The watch-folder entries in the settings store: the current form (group "WatchFolders", an
// array "Locations" of arrays "WatchFolder" with the 33 keys of each entry) and the legacy
// form (group "WatchFolderV1", one data-stream blob per watch Location). Every write leaves the
// whole group as a rewrite from scratch would, but hands the settings only the keys whose
// stored text changes: a store that would not change is not written. A store whose current group
// could not be read whole (a damaged line, a file cut short) is never written: what the reader left
// out would be lost for good. Each call opens the store anew, or works on the settings object it is
// given (the store writer's own, on its thread). Large snapshots are kept in files of their own
// beside the settings file, the settings naming them (see WatchFolderSnapshotFiles); readers give
// the snapshots themselves, and read inline snapshots of earlier stores as they are.

enum class StoredEntryChange { Update = 0, Add = 1, Delete = 2 };

// Writes the settings object's changes to the file, then deletes the snapshot files that the store
// no longer names. The calls without a settings object do this themselves.
void syncWatchFolderStore(QSettings& settings);
// Writes the current form of the active entries merged with the on-hold ones.
void writeWatchFoldersSettings(const WatchFolderLocations& active, const WatchFolderLocations& onHold);
// Writes the current form, then the legacy form.
void saveWatchFoldersSettings(const WatchFolderLocations& active, const WatchFolderLocations& onHold);
void saveWatchFoldersSettings(QSettings& settings, const WatchFolderLocations& active,
                              const WatchFolderLocations& onHold);
// Reads the current form into locations. False when it could not be read whole; then every entry
// that has keys is read, whatever the damaged sizes say.
bool readWatchFoldersArrays(WatchFolderLocations& locations);
bool readWatchFoldersArrays(QSettings& settings, WatchFolderLocations& locations);
// Reads the current form, or the legacy form when the current one holds no Location. False when
// what was read could not be read whole.
bool readCurrentWatchFoldersSettings(WatchFolderLocations& locations);
bool readCurrentWatchFoldersSettings(QSettings& settings, WatchFolderLocations& locations);
// After a read that was not whole: keeps a copy of the store beside it and gives the text that
// tells the user so, naming the file and the copies. An earlier whole copy is named only when it
// holds at least the watch folders that were read.
QString keepDamagedWatchFolderStore(const WatchFolderLocations& read);
// Applies one change to the stored entries and saves them with the on-hold entries. Entries with
// the entry's identity are one automation: Add replaces them, Delete removes them all.
void updateStoredEntry(const WatchFolderEntryPtr& entry, StoredEntryChange change, const WatchFolderLocations& onHold);
void updateStoredEntry(QSettings& settings, const WatchFolderEntryPtr& entry, StoredEntryChange change,
                       const WatchFolderLocations& onHold);
