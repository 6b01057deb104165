#pragma once

#include <QString>

// Keeps a copy of a damaged file beside it, before anything of it is dropped: "<file>.damaged",
// or with the time appended when a different copy already has that name. A copy with the same
// content is not made twice. The copy is readable by its owner only (the file may hold logins).
// The copy's path, or empty when none could be made; a failed copy leaves no file behind.
QString keepDamagedCopy(const QString& path);

// The same for any source and copy name: a copy of source as copy, or as copy with the time
// appended when a different file already has that name.
QString keepCopyOf(const QString& source, const QString& copy);
