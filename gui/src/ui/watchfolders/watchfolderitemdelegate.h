#pragma once

#include <QStyledItemDelegate>

// Colours the Enabled mark, a missing local folder and a passed expiry date in the theme's
// status colours.
class WatchFolderItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit WatchFolderItemDelegate(QObject* parent = nullptr);
    ~WatchFolderItemDelegate() override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
