/*
 * Lets the base fill the style option first, then applies the status colour to row 2, column 1.
 */
#include "ui/transfers/recvtransferstatsitemdelegate.h"

#include "ui/transfers/statusitemcolour.h"

void RecvTransferStatsItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    zx::ItemDelegate::initStyleOption(option, index);
    if (index.row() == 2 && index.column() == 1)
        applyStatusColour(option, index);
}
