#pragma once

#include <QStyledItemDelegate>

// Colours a link row's validity mark and its expiry date by the theme's status colours.
class LinkItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
