#pragma once

class QSettings;

// The settings library gives a failed read and a failed write the same error status (a write of
// changes that failed is tried again, and fails again, when the store is next opened). These
// tell the two apart.

// What the store holds is unknown: its file could not be opened or parsed.
bool storeReadFailed(const QSettings& settings);
// The store was read whole, but changes cannot be written to it (a read-only folder, a full disk).
bool storeWriteFailed(const QSettings& settings);
