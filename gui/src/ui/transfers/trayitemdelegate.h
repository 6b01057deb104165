#pragma once

#include <QStyledItemDelegate>

// Rows of the tray popup's list: 32 px high, an inset progress groove and a right-aligned ETA.
class TrayItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TrayItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
