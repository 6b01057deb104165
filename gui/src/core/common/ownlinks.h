#pragma once

#include <QString>

// Whether a link target is one of the program's own action links ("editLocation:<id>" or
// "monitorTransfer:<id>"): exactly two parts split at ':' with a known action.
bool isOwnActionLink(const QString& link);
