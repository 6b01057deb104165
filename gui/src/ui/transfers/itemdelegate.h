#pragma once

#include "ui/transfers/transferrowdelegate.h"

#include <QRectF>

#include <utility>

// Rows of the outgoing list: coloured cells, the progress groove and the three-dot button.
class ItemDelegate : public TransferRowDelegate {
    Q_OBJECT
public:
    explicit ItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Outline and dot colour names for a button's look.
    static std::pair<const char*, const char*> buttonColours(bool rowSelected, bool onButton, bool leftHeld);
    // The button's rectangle inside its cell, also the view's hit area.
    static QRectF buttonRect(const QRect& cell);

protected:
    ItemDelegate(TransferRowKind kind, QObject* parent);

    // Whether the row has the button: every outgoing row does.
    virtual bool hasButton(const QModelIndex& index) const;

private:
    void paintButton(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
};
