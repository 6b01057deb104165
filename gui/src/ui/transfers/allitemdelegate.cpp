#include "ui/transfers/allitemdelegate.h"

#include "core/monitor/transferlistroles.h"
#include "ui/transfers/progressgroove.h"
#include "ui/transfers/transferrowstyle.h"

namespace {

constexpr int kProgressColumn = 6;

} // namespace

AllItemDelegate::AllItemDelegate(QObject* parent)
    : ItemDelegate(parent)
{
}

void AllItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (index.column() == 0 && index.data(TransferListRole::Incoming).toInt() == 0)
        paintButton(painter, option, index);
    else if (index.column() == kProgressColumn)
        paintProgressGroove(painter, option.rect, index);
}

void AllItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    applyTransferRowStyle(option, index, TransferListKind::Combined);
}
