/*
 * Walks the visible widgets of a window, takes the texts they show together with their boxes, and
 * rates each text by counting colours in a picture of that window. The walk hands each text and
 * its box in widget coordinates to one helper, which turns the box into picture pixels and has the
 * colours there compared. Texts, positions and visibility come from the live widgets, so the
 * picture must show the window in the state it has during the call.
 */
#include "textcontrast.h"

#include "widgets/src/contrast.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace e2e {

namespace {

// A colour the glyphs' cores have covers at least this many pixels; fewer are stray edge pixels.
constexpr int kMinimumGlyphPixels = 4;

QString nameOf(const QWidget* widget)
{
    return QStringLiteral("%1#%2").arg(QLatin1String(widget->metaObject()->className()), widget->objectName());
}

// The words a label shows, without markup, so that a rich text holding nothing but tags comes out
// empty and is not measured.
QString plainText(const QLabel& label)
{
    if (label.textFormat() == Qt::PlainText || !Qt::mightBeRichText(label.text()))
        return label.text();
    QTextDocument document;
    document.setHtml(label.text());
    return document.toPlainText();
}

// The box of a widget's own area in the picture of the window.
QRect boxIn(const QWidget* window, const QWidget* widget, const QRect& local, qreal scale)
{
    const QPoint origin = widget->mapTo(window, local.topLeft());
    const QRect box(origin, local.size());
    // Widget coordinates are logical and the picture's are device pixels: at scale 2 a 50x20 box
    // at (10, 5) becomes 100x40 at (20, 10).
    return QRect(QPoint(int(box.left() * scale), int(box.top() * scale)), box.size() * scale);
}

// A widget can count as visible and still have no pixels in the picture, for instance when it is
// scrolled out of its parent; the empty visible region rules that out.
bool shownIn(const QWidget* window, const QWidget* widget)
{
    return widget->isVisibleTo(window) && !widget->visibleRegion().isEmpty();
}

} // namespace

double glyphContrast(const QImage& picture, const QRect& box)
{
    // Clipping keeps the raw scan line reads below inside the image. They also need 32-bit pixels,
    // which the conversion in measureTextContrast provides.
    const QRect area = box.intersected(picture.rect());
    if (area.isEmpty())
        return 21.0;
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[line[x] | 0xff000000u];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    double best = 1.0;
    bool drawn = false;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // With 900 white pixels, 40 black and 3 grey, white is the background, the grey is skipped
        // as stray and black sets the ratio.
        if (it.key() == background || it.value() < kMinimumGlyphPixels)
            continue;
        drawn = true;
        // Smoothed glyph edges blend text and background and so contrast less than the glyph's
        // core; the highest ratio is taken to stand for the core.
        best = std::max(best, contrast::ratio(QColor(it.key()), QColor(background)));
    }
    return drawn ? best : 21.0;
}

std::vector<TextContrast> measureTextContrast(QWidget* window, const QImage& source)
{
    const QImage picture = source.convertToFormat(QImage::Format_RGB32);
    const qreal scale = picture.devicePixelRatio() > 0 ? picture.devicePixelRatio() : 1.0;
    std::vector<TextContrast> found;
    const auto add = [&](const QWidget* widget, const QString& text, const QRect& local) {
        if (text.trimmed().isEmpty() || local.isEmpty())
            return;
        found.push_back({nameOf(widget), text.trimmed(), glyphContrast(picture, boxIn(window, widget, local, scale))});
    };
    // findChildren leaves out the window itself, which may be a widget with text of its own.
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        if (!shownIn(window, widget))
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget))
            add(label, plainText(*label), label->contentsRect());
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            add(button, button->text(), button->rect());
        else if (auto* field = qobject_cast<QLineEdit*>(widget))
            add(field, field->text(), field->rect());
        else if (auto* choice = qobject_cast<QComboBox*>(widget); choice && !choice->isEditable())
            add(choice, choice->currentText(), choice->rect());
        else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
            for (int section = 0; header->model() && section < header->count(); ++section) {
                if (header->isSectionHidden(section))
                    continue;
                const int at = header->sectionViewportPosition(section);
                const QRect rect = header->orientation() == Qt::Horizontal
                    ? QRect(at, 0, header->sectionSize(section), header->height())
                    : QRect(0, at, header->width(), header->sectionSize(section));
                // A section scrolled out of the viewport gives an empty rectangle here, and the
                // helper drops it.
                add(header->viewport(), header->model()->headerData(section, header->orientation()).toString(),
                    rect.intersected(header->viewport()->rect()));
            }
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            QAbstractItemModel* model = view->model();
            if (!model)
                continue;
            const QRect shown = view->viewport()->rect();
            std::function<void(const QModelIndex&, int)> visit = [&](const QModelIndex& parent, int depth) {
                // At most 200 rows are visited under each parent, which bounds the time on large
                // models; rows after those are not measured.
                const int rows = std::min(model->rowCount(parent), 200);
                for (int row = 0; row < rows; ++row) {
                    for (int column = 0; column < model->columnCount(parent); ++column) {
                        const QModelIndex cell = model->index(row, column, parent);
                        const QRect rect = view->visualRect(cell).intersected(shown);
                        // Cells cut to a sliver under 8 pixels at the viewport's edge show too
                        // little of their glyphs to judge.
                        if (rect.height() >= 8 && rect.width() >= 8)
                            add(view->viewport(), cell.data(Qt::DisplayRole).toString(), rect);
                    }
                    // Depth starts at 0 for the root's rows, so four levels are visited at most.
                    // Children of collapsed rows are walked too, but have no visible rectangle and
                    // add nothing.
                    if (depth < 3 && model->hasChildren(model->index(row, 0, parent)))
                        visit(model->index(row, 0, parent), depth + 1);
                }
            };
            visit(view->rootIndex(), 0);
        }
    }
    return found;
}

} // namespace e2e
