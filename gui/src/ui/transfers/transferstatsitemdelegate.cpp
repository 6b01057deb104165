/*
 * Gives the cell in row 1, column 1 its status colour once the base delegate has filled the
 * option.
 */
#include "ui/transfers/transferstatsitemdelegate.h"

#include "ui/transfers/statusitemcolour.h"

void TransferStatsItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    zx::ItemDelegate::initStyleOption(option, index);
    if (index.row() == 1 && index.column() == 1)
        applyStatusColour(option, index);
}
