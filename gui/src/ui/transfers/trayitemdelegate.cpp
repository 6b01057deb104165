/*
 * Paints the cells of the tray list, leaving most columns to QStyledItemDelegate. The base paint
 * calls initStyleOption, which is where the status column gets its row style; the progress and ETA
 * columns get their own drawing on top of what the base has painted.
 */
#include "ui/transfers/trayitemdelegate.h"

#include "core/monitor/transferlistroles.h"
#include "ui/transfers/progressgroove.h"
#include "ui/transfers/transferrowstyle.h"

#include <QPainter>

namespace {

constexpr int kRowHeight = 32;
constexpr int kStatusColumn = 3;
constexpr int kProgressColumn = 6;
constexpr int kEtaColumn = 16;

} // namespace

TrayItemDelegate::TrayItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void TrayItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() == kStatusColumn)
        applyTransferRowStyle(option, index, TransferRowKind::Outgoing);
}

void TrayItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() == kProgressColumn) {
        QStyledItemDelegate::paint(painter, option, index);
        // The groove goes over the finished cell, 16 px in from the left and 8 px from the right:
        // a cell 222 px wide leaves it 198.
        paintProgressGroove(painter, option.rect.adjusted(16, 0, -8, 0), index);
        return;
    }
    if (index.column() == kEtaColumn) {
        // Background and selection only; the text goes in with a right margin.
        QStyledItemDelegate::paint(painter, option, QModelIndex());
        painter->save();
        painter->drawText(option.rect.adjusted(0, 0, -16, 0), Qt::AlignRight | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
}

QSize TrayItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Only the height is forced; the width remains what the base measured.
    size.setHeight(kRowHeight);
    return size;
}
