/*
 * Turns selected browser rows into the text lines of a drag picture, then paints such lines as
 * rounded labels on a transparent pixmap. The two functions share no state; the lines from the
 * first are the input of the second.
 */
#include "core/browser/dragdrop/browserdragpixmap.h"

#include "core/browser/tree/filebrowsermodel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kMaxNames = 20;

} // namespace

QStringList dragPixmapLines(const QModelIndexList& selectedRows)
{
    QStringList lines;
    for (const QModelIndex& row : selectedRows) {
        const int type = row.data(FileBrowserModel::FileTypeRole).toInt();
        if (type == zx::velmorant::FileEntry::Folder)
            lines << QStringLiteral("%1/").arg(row.data().toString());
        else if (type == zx::velmorant::FileEntry::File)
            lines << row.data().toString();
        // The limit is tested after each row: 25 plain files give 20 names and "(5 more...)",
        // while exactly 20 leave a rest of 0 and no last line.
        if (lines.size() == kMaxNames) {
            const qsizetype rest = selectedRows.size() - kMaxNames;
            if (rest > 0)
                lines << QStringLiteral("(%1 more...)").arg(rest);
            break;
        }
    }
    return lines;
}

QPixmap paintDragPixmap(const QStringList& lines, const QFont& font, const QColor& textColour, qreal devicePixelRatio)
{
    const QRect textRect = QFontMetrics(font).boundingRect(QRect(), Qt::AlignLeft, lines.join(QLatin1Char('\n')));
    // The extra 40 and 24 are twice the painter's offset of 20 and 12, which leaves room for the
    // pills' 8 pixel overhang. Text of 100 x 40 at ratio 2 needs 280 x 128 device pixels; drawing
    // stays in logical units.
    QPixmap pixmap(QSize(textRect.width() + 40, textRect.height() + 24) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    painter.translate(20, 12);
    const int ascent = QFontMetrics(font).ascent();
    for (const QString& line : lines) {
        const QRect lineRect = painter.boundingRect(QRect(), Qt::TextSingleLine, line);
        QPainterPath pill;
        pill.addRoundedRect(lineRect.adjusted(-8, 0, 8, 0), 7, 7, Qt::AbsoluteSize);
        painter.fillPath(pill, QColor(27, 121, 198));
        painter.setPen(textColour);
        painter.drawText(0, ascent + 1, line);
        painter.translate(0, lineRect.height());
    }
    return pixmap;
}
