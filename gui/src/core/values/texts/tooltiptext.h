#pragma once

#include <QKeySequence>
#include <QString>

// The HTML tooltip of a control by its key (0 to 85), followed by a paragraph naming its
// shortcuts when a primary one is given. An unknown key has no text of its own.
QString toolTipText(int key, const QKeySequence& primary = {}, const QKeySequence& secondary = {});
