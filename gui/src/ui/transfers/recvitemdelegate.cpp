#include "ui/transfers/recvitemdelegate.h"

#include "ui/transfers/progressgroove.h"
#include "ui/transfers/transferrowstyle.h"

namespace {

constexpr int kRowHeight = 40;
constexpr int kProgressColumn = 5;

} // namespace

RecvItemDelegate::RecvItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void RecvItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (index.column() == kProgressColumn)
        paintProgressGroove(painter, option.rect, index);
}

QSize RecvItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(kRowHeight);
    return size;
}

void RecvItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    applyTransferRowStyle(option, index, TransferListKind::Incoming);
}
