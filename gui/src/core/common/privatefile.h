#pragma once

#include <QByteArray>
#include <QString>

// Creates the file readable by its owner only before anything is written into it, or narrows an
// existing one to that; a symbolic link is refused. False when the file cannot be made so.
bool preparePrivateFile(const QString& path);

// Writes the whole content as a file readable by its owner only, replacing the file at once: a
// write that fails (a full disk) leaves nothing, not an empty or cut file. False when it failed.
bool writePrivateFile(const QString& path, const QByteArray& content);
