#pragma once

#include <QString>

// Copies of the settings store as it was before a write changed it, so that the user can go back
// to it when the store is later found damaged (a file cut short, a lost line). Readable by the
// owner only, like the store.

// Before a write that replaces stored lists, for a store that was read whole: keeps the file as
// "<file>.whole"; the copy that was there moves to "<file>.whole.1". Nothing when there is no file.
void keepWholeStore(const QString& path);

// When the store is found damaged: keeps the newest whole copy as "<file>.restore" (with the time
// appended when a different one has that name), where no later write replaces it. Its path, or
// empty when there is no whole copy.
QString pinWholeStore(const QString& path);
