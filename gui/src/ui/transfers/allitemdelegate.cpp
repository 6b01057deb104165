/*
 * Gives a combined row its button only when its Incoming role reads 0, which missing data also
 * does.
 */
#include "ui/transfers/allitemdelegate.h"

#include "core/monitor/transferlistroles.h"

AllItemDelegate::AllItemDelegate(QObject* parent)
    : ItemDelegate(TransferRowKind::Combined, parent)
{
}

bool AllItemDelegate::hasButton(const QModelIndex& index) const
{
    return index.data(TransferListRole::Incoming).toInt() == 0;
}
