#pragma once

#include <QStandardItem>

#include <cstdint>

// One cell of a download link row: the raw value in LinkValueRole, shown by column.
class DownloadLinkItem : public QStandardItem {
public:
    DownloadLinkItem() = default;
    explicit DownloadLinkItem(uint64_t value);

    QVariant data(int role = Qt::UserRole + 1) const override;
    void setData(const QVariant& value, int role = Qt::UserRole + 1) override;

private:
    QVariant displayText() const;
    Qt::Alignment alignment() const;
};
