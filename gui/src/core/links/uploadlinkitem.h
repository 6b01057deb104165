#pragma once

#include <QStandardItem>

#include <cstdint>

// One cell of a shared-folder row: the raw value in LinkValueRole, shown by column. A permission
// cell holds 1 or 0 (all bits of its mask granted) and the whole mask in PermissionsRole.
class UploadLinkItem : public QStandardItem {
public:
    UploadLinkItem() = default;
    explicit UploadLinkItem(uint64_t value);
    UploadLinkItem(uint64_t permissions, uint64_t mask);

    QVariant data(int role = Qt::UserRole + 1) const override;
    void setData(const QVariant& value, int role = Qt::UserRole + 1) override;

private:
    QVariant displayText() const;
    QString toolTip() const;
    Qt::Alignment alignment() const;
    bool isPermissionColumn() const;
};
