/*
 * Extends the styled item delegate with switchable extras: tooltips for clipped cells, elide mode
 * and palette taken from model roles, and text kept readable on its background. The style option
 * is adjusted in that order, so the contrast step works on the palette the model supplied.
 */
#include "widgets/src/itemdelegate.h"

#include "widgets/src/contrast.h"

#include <QHelpEvent>
#include <QToolTip>

namespace zx {

namespace {

constexpr int kMaxToolTipLength = 2048;

const int sRegisteredTypes = [] {
    qRegisterMetaType<QAbstractItemView*>("QAbstractItemView*");
    qRegisterMetaType<QStyleOptionViewItem>("QStyleOptionViewItem");
    return 0;
}();

} // namespace

bool ItemDelegate::helpEvent(QHelpEvent* helpEvent, QAbstractItemView* view,
                             const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!showClippedToolTip || helpEvent->type() != QEvent::ToolTip)
        return QAbstractItemDelegate::helpEvent(helpEvent, view, option, index);
    // A tooltip supplied by the model takes precedence over the one for clipped text.
    if (index.isValid() && index.data(Qt::ToolTipRole).isValid())
        return QAbstractItemDelegate::helpEvent(helpEvent, view, option, index);

    // Cutting the cell to the viewport makes a partly scrolled-out cell count as clipped: 120
    // pixels in view of a 200 pixel cell that wants 150 brings up the tooltip.
    const QRect visible = view->visualRect(index).intersected(view->viewport()->rect());
    const QSize wanted = view->sizeHintForIndex(index);
    if (visible.width() < wanted.width() || visible.height() < wanted.height()) {
        QVariant value = index.data(Qt::DisplayRole);
        if (!value.canConvert<QString>())
            value = index.data(Qt::EditRole);
        if (value.canConvert<QString>()) {
            QToolTip::showText(helpEvent->globalPos(), value.toString().left(kMaxToolTipLength), view);
            return true;
        }
    }
    // Removes a tip left over from another cell before the base class handles the event.
    QToolTip::hideText();
    return QAbstractItemDelegate::helpEvent(helpEvent, view, option, index);
}

void ItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (elideModeFromRole) {
        const QVariant mode = index.model() ? index.data(elideModeRole) : QVariant();
        if (mode.isValid() && !mode.isNull()) {
            const int value = mode.toInt();
            // Values outside the enum's range leave the elide mode the base class chose.
            if (value >= Qt::ElideLeft && value <= Qt::ElideNone)
                option->textElideMode = Qt::TextElideMode(value);
        }
    }
    if (paletteFromRole) {
        const QVariant palette = index.model() ? index.data(paletteRole) : QVariant();
        if (palette.canConvert<QPalette>())
            option->palette = palette.value<QPalette>();
    }
    // Selected text is drawn with the highlight colours, and disabled text keeps its dimmed look.
    if (readableText && (option->state & QStyle::State_Enabled) && !(option->state & QStyle::State_Selected)) {
        QColor background = option->palette.color(QPalette::Base);
        // A pattern or translucent brush gives no single colour to measure against, so Base stands
        // in.
        if (option->backgroundBrush.style() == Qt::SolidPattern && option->backgroundBrush.color().alpha() == 255)
            background = option->backgroundBrush.color();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            option->palette.setColor(group, QPalette::Text,
                                     contrast::readableOn(option->palette.color(group, QPalette::Text), background));
    }
}

} // namespace zx
