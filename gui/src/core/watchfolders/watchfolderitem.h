#pragma once

#include <QStandardItem>

// A cell of the watch-folder list: keeps the raw value under the edit role and formats it for
// display by its column.
class WatchFolderItem : public QStandardItem {
public:
    WatchFolderItem() = default;
    explicit WatchFolderItem(const QVariant& value);
    ~WatchFolderItem() override;

    QVariant data(int role = Qt::UserRole + 1) const override;

private:
    QVariant displayText() const;
    QVariant alignment() const;
};
