#pragma once

#include <QString>

#include <functional>

// Copies of the settings store as it was before a write changed it, so that the user can go back
// to it when the store is later found damaged (a file cut short, a lost line). Readable by the
// owner only, like the store.

// How many entries of the caller's kind (Locations, watch folders) a settings file holds.
using StoredEntryCount = std::function<int(const QString& file)>;

// Before a write that replaces stored lists, for a store that was read whole: keeps the file as
// "<file>.whole"; the copy that was there moves to "<file>.whole.1". Nothing when there is no file,
// or when it holds no entry: such a copy is no way back, and the older ones stay as they are.
void keepWholeStore(const QString& path, const StoredEntryCount& count);

// When the store is found damaged: keeps the newest whole copy that holds at least as many
// entries as were read from the damaged store (and at least one) as "<file>.restore" (with the
// time appended when a different one has that name), where no later write replaces it: going back
// to a copy with fewer would lose what is still readable. Its path, or empty when no copy holds
// that many.
QString pinWholeStore(const QString& path, const StoredEntryCount& count, int entriesRead);
