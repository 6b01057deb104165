/*
 * Draws a transfer row's cell in two passes, the stock delegate's and then the progress groove,
 * with the colours set in between through the style option.
 */
#include "ui/transfers/transferrowdelegate.h"

#include "ui/transfers/progressgroove.h"

namespace {

constexpr int kRowHeight = 40;

} // namespace

TransferRowDelegate::TransferRowDelegate(TransferRowKind kind, int progressColumn, QObject* parent)
    : QStyledItemDelegate(parent)
    , mKind(kind)
    , mProgressColumn(progressColumn)
{
}

void TransferRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The base paint fills the cell, so the groove has to come after it or it would be covered.
    QStyledItemDelegate::paint(painter, option, index);
    if (index.column() == mProgressColumn)
        paintProgressGroove(painter, option.rect, index);
}

QSize TransferRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(kRowHeight);
    return size;
}

void TransferRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base call fills the option from the model; the row style must follow it to have the last
    // word.
    QStyledItemDelegate::initStyleOption(option, index);
    applyTransferRowStyle(option, index, mKind);
}
