#pragma once

#include "ui/transfers/buttonhoverstate.h"

#include <QRectF>
#include <QStyledItemDelegate>

#include <utility>

// Rows of the outgoing list: coloured cells, the progress groove and the three-dot button.
class ItemDelegate : public QStyledItemDelegate, public ButtonHoverState {
    Q_OBJECT
public:
    explicit ItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Outline and dot colour names for a button's look.
    static std::pair<const char*, const char*> buttonColours(bool rowSelected, bool onButton, bool leftHeld);
    // The button's rectangle inside its cell, also the view's hit area.
    static QRectF buttonRect(const QRect& cell);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    void paintButton(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
};
