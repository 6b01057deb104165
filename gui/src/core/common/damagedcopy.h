#pragma once

#include <QString>

// Keeps a copy of a damaged file beside it, before anything of it is dropped: "<file>.damaged",
// or with the time appended when a different copy already has that name. A copy with the same
// content is not made twice. The copy is readable by its owner only (the file may hold logins).
// The copy's path, or empty when none could be made.
QString keepDamagedCopy(const QString& path);
