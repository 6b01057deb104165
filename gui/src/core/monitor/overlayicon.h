#pragma once

#include <QIcon>
#include <QList>
#include <QPair>
#include <QString>

class QAbstractItemModel;

// A 22 x 22 icon of small 10 x 10 badges, one per (corner, resource path): corner 0 top left,
// 1 top right, 2 bottom left, 3 bottom right. Composed once per device pixel ratio and list.
QIcon overlayIcon(const QList<QPair<int, QString>>& overlays);

// Repaints every cell: the texts of the transfer lists depend on the Locations.
void refreshAllRows(QAbstractItemModel& model);
