/*
 * Paints small badges into one square icon and keeps each result in a static cache keyed by pixel
 * ratio, corners and paths, and announces a change of all cells of a model. The cache has no lock
 * and holds icons made from pixmaps, so it belongs to the GUI thread.
 */
#include "core/monitor/overlayicon.h"

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace {

// With 10-pixel badges on a 22-pixel side, offset 12 makes a badge end exactly at the edge.
QPoint cornerPosition(int corner)
{
    switch (corner) {
    case 1:
        return {12, 0};
    case 2:
        return {0, 12};
    case 3:
        return {12, 12};
    default:
        return {0, 0};
    }
}

} // namespace

QIcon overlayIcon(const QList<QPair<int, QString>>& overlays)
{
    static QHash<QString, QIcon> cache;
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const qreal ratio = app ? app->devicePixelRatio() : 1.0;
    QString key = QString::number(ratio, 'g', 6);
    for (const auto& [corner, path] : overlays)
        key += QLatin1Char('|') + QString::number(corner) + path;
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;

    // At ratio 1.5 this is 33 device pixels, while painting below still uses 0 to 22.
    QPixmap pixmap(qRound(ratio * 22), qRound(ratio * 22));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is copied into the icon.
        QPainter painter(&pixmap);
        for (const auto& [corner, path] : overlays) {
            const QPixmap badge = QIcon(path).pixmap(QSize(10, 10), ratio, QIcon::Normal, QIcon::Off);
            painter.drawPixmap(cornerPosition(corner), badge);
        }
    }
    const QIcon icon(pixmap);
    cache.insert(key, icon);
    return icon;
}

void refreshAllRows(QAbstractItemModel& model)
{
    const int rows = model.rowCount();
    // With no rows, rows - 1 would give an invalid index.
    if (rows > 0)
        emit model.dataChanged(model.index(0, 0), model.index(rows - 1, model.columnCount() - 1), {});
}
