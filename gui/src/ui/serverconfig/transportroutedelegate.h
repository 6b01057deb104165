#pragma once

#include <QStyledItemDelegate>

// Edits a route's transport with a list of UDP and TCP (and the cell's own value when the server
// named another transport). Picking an item stores it at once and closes the editor.
class TransportRouteDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};
