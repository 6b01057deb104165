#pragma once

#include "ui/transfers/buttonhoverstate.h"
#include "ui/transfers/transferrowstyle.h"

#include <QStyledItemDelegate>

// Rows of a transfers list: 40 pixels high, cells coloured by the list's kind and the progress
// groove in the list's progress column. The outgoing and combined lists add their button.
class TransferRowDelegate : public QStyledItemDelegate, public ButtonHoverState {
    Q_OBJECT
public:
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    TransferRowDelegate(TransferRowKind kind, int progressColumn, QObject* parent);

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    const TransferRowKind mKind;
    const int mProgressColumn;
};
