#include "ui/transfers/eventitemdelegate.h"

#include "core/transfers/eventdetailstext.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>

void EventItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() != 2) {
        zx::ItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    QLabel label;
    label.setTextFormat(Qt::RichText);
    label.setOpenExternalLinks(false);
    label.setTextInteractionFlags(Qt::NoTextInteraction);
    label.setProperty("compactStyle", true);
    // The label is drawn outside any window, so no window's sheet colours it: it takes the colour
    // the other cells of the row are drawn in, which the base delegate keeps readable.
    const bool selected = opt.state & QStyle::State_Selected;
    const QColor ink = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    label.setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(ink.name()));
    label.setText(safeEventDetails(index.data(Qt::DisplayRole).toString()));
    label.resize(option.rect.size());
    painter->save();
    painter->translate(option.rect.left() + 4, option.rect.top());
    label.render(painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter->restore();
}
