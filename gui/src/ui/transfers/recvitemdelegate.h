#pragma once

#include "ui/transfers/buttonhoverstate.h"

#include <QStyledItemDelegate>

// Rows of the incoming list: coloured cells and the progress groove; no button.
class RecvItemDelegate : public QStyledItemDelegate, public ButtonHoverState {
    Q_OBJECT
public:
    explicit RecvItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
