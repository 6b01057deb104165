#pragma once

#include "widgets/src/itemdelegate.h"

// The incoming summary's delegate: the status value is drawn in its status colour.
class RecvTransferStatsItemDelegate : public zx::ItemDelegate {
    Q_OBJECT
public:
    using zx::ItemDelegate::ItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
