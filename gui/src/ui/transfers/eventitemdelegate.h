#pragma once

#include "widgets/src/itemdelegate.h"

// The event log's delegate: the details column is drawn as rich text, limited to the safe
// markup the client writes itself.
class EventItemDelegate : public zx::ItemDelegate {
    Q_OBJECT
public:
    using zx::ItemDelegate::ItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
