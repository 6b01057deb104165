#pragma once

#include <QString>

// Creates the file readable by its owner only before anything is written into it, or narrows an
// existing one to that; a symbolic link is refused. False when the file cannot be made so.
bool preparePrivateFile(const QString& path);
