#pragma once

#include "ui/transfers/itemdelegate.h"

// Rows of the combined list: outgoing rows get the button, incoming rows none.
class AllItemDelegate : public ItemDelegate {
    Q_OBJECT
public:
    explicit AllItemDelegate(QObject* parent = nullptr);

protected:
    bool hasButton(const QModelIndex& index) const override;
};
