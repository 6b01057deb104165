#pragma once

#include "core/values/watchfolderentry.h"

#include <QString>

class QSettings;

// Reading the current form of the watch-folder store: inside the group "WatchFolders", an array
// "Locations" of arrays "WatchFolder" with the stored keys of each entry. Snapshots are read as
// the settings hold them (a large one as a reference to its file).

inline const QString kWatchFolderLocationsArray = QStringLiteral("Locations");
inline const QString kWatchFolderEntriesArray = QStringLiteral("WatchFolder");

// An array's stored size; -1 when it is missing or not a number.
int storedArraySize(const QSettings& settings, const QString& key);
// True when the reader takes in every key of the current group and each size counts exactly the
// elements stored: writing back what was read then loses nothing. Called inside the group.
bool currentFormWhole(const QSettings& settings);
// The array walk of the settings library, for a group known to be whole. Called inside the group.
void readWholeForm(QSettings& settings, WatchFolderLocations& locations);
// For a damaged group: every entry that has keys, whatever the sizes say; elements that share an
// id are merged, so that nothing readable is dropped. Called inside the group.
void readPresentEntries(QSettings& settings, WatchFolderLocations& locations);
