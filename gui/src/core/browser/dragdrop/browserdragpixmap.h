#pragma once

#include <QModelIndexList>
#include <QPixmap>
#include <QStringList>

class QColor;
class QFont;

// The picture under the pointer while browser rows are dragged: one blue pill per name, at most
// 20 names and a last line for the rest.

// Lines for the selected rows (column 0 of the browser model): "name/" for a plain folder,
// "name" for a plain file, nothing for links and roots.
QStringList dragPixmapLines(const QModelIndexList& selectedRows);

QPixmap paintDragPixmap(const QStringList& lines, const QFont& font, const QColor& textColour, qreal devicePixelRatio);
