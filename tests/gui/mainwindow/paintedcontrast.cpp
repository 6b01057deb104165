#include "paintedcontrast.h"

#include "widgets/src/contrast.h"

#include <QHash>
#include <QWidget>

#include <algorithm>

namespace {

QRgb mostCommon(const QHash<QRgb, int>& counts)
{
    QRgb best = 0;
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return best;
}

} // namespace

PaintedContrast measurePaintedContrast(const QImage& page, QWidget* pageWidget, QWidget* item, const QRect& part)
{
    QImage alone(item->size(), QImage::Format_ARGB32_Premultiplied);
    alone.fill(Qt::transparent);
    item->render(&alone, QPoint(), QRegion(), QWidget::RenderFlags());

    const QPoint origin = item->mapTo(pageWidget, QPoint(0, 0));
    const QRect area = (part.isEmpty() ? item->rect() : part) & item->rect();
    const QImage painted = page.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> glyphColours;
    QHash<QRgb, int> behind;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QPoint at = origin + QPoint(x, y);
            if (!painted.rect().contains(at))
                continue;
            const int alpha = qAlpha(alone.pixel(x, y));
            const QRgb colour = painted.pixel(at) | 0xff000000u;
            if (alpha == 0)
                ++behind[colour];
            else if (alpha >= 250)
                ++glyphColours[colour];
        }
    }

    PaintedContrast result;
    const bool opaqueWidget = behind.isEmpty();
    if (opaqueWidget) {
        // The widget paints its own background: the commonest colour is that background.
        behind = glyphColours;
        result.background = QColor(mostCommon(behind));
        glyphColours.remove(result.background.rgb());
    } else {
        result.background = QColor(mostCommon(behind));
    }
    for (int count : glyphColours)
        result.glyphPixels += count;
    // Each colour the glyphs are painted in counts; a stray pixel or two of a blend does not.
    const int enough = std::max(3, result.glyphPixels / 50);
    bool first = true;
    for (auto it = glyphColours.cbegin(); it != glyphColours.cend(); ++it) {
        if (it.value() < enough)
            continue;
        const double ratio = contrast::ratio(QColor(it.key()), result.background);
        // A widget with its own background also paints the blends of its text edges: there the
        // text colour is the one furthest from the background.
        const bool better = opaqueWidget ? ratio > result.ratio : ratio < result.ratio;
        if (first || better) {
            result.ratio = ratio;
            result.glyph = QColor(it.key());
            first = false;
        }
    }
    return result;
}
