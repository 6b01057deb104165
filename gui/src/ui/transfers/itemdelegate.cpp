/*
 * Draws the outgoing rows: the base class paints each cell, then column 0 gets a three-dot button
 * on top. hasButton decides per row and can be overridden, while the protected constructor lets a
 * subclass pass another row kind. The button's look follows the hover and mouse state kept by the
 * base.
 */
#include "ui/transfers/itemdelegate.h"

#include "widgets/theme/themecolors.h"

#include <QPainter>

namespace {

constexpr int kProgressColumn = 6;

} // namespace

ItemDelegate::ItemDelegate(QObject* parent)
    : ItemDelegate(TransferRowKind::Outgoing, parent)
{
}

ItemDelegate::ItemDelegate(TransferRowKind kind, QObject* parent)
    : TransferRowDelegate(kind, kProgressColumn, parent)
{
}

void ItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    TransferRowDelegate::paint(painter, option, index);
    if (index.column() == 0 && hasButton(index))
        paintButton(painter, option, index);
}

bool ItemDelegate::hasButton(const QModelIndex&) const
{
    return true;
}

std::pair<const char*, const char*> ItemDelegate::buttonColours(bool rowSelected, bool onButton, bool leftHeld)
{
    if (rowSelected) {
        if (!onButton)
            return {"highlight_text", "highlight_text"};
        return {"interaction", leftHeld ? "highlight_text" : "interaction"};
    }
    if (!onButton)
        return {"ui_4", "ui_2"};
    return {"accent_1", leftHeld ? "accent_2" : "accent_1"};
}

QRectF ItemDelegate::buttonRect(const QRect& cell)
{
    // A 40 by 30 cell gives a 24 by 8 button. The half-pixel shift puts the one-pixel outline on
    // pixel centres, so it stays sharp when antialiased.
    return QRectF(cell.marginsRemoved(QMargins(8, 11, 8, 11))).translated(0.5, 0.5);
}

void ItemDelegate::paintButton(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRectF rect = buttonRect(option.rect);
    const QPointF c = rect.center();
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const auto [outline, dots] = buttonColours(selected, mHoverIndex == index, (mMouseButtons & Qt::LeftButton) != 0);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The outline needs just the hovered row; its colour then tells whether the pointer is on the
    // button itself.
    if (index.row() == mHoverRow.row()) {
        painter->setPen(QPen(AppTheme::color(outline), 0));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(rect, 3, 3);
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(AppTheme::color(dots));
    // Three dots of radius 2, spaced 6 apart around the centre.
    for (const double dx : {0.0, 6.0, -6.0})
        painter->drawEllipse(c + QPointF(dx, 0), 2, 2);
    painter->restore();
}
