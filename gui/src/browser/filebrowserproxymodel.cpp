/*
 * Orders two rows by the sorted column: names by type group and then text, sizes and times by
 * number, others by displayed text.
 */
#include "browser/filebrowserproxymodel.h"

#include "browser/filebrowsermodel.h"

bool FileBrowserProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const uint16_t leftType = uint16_t(left.data(FileBrowserModel::FileTypeRole).toUInt());
    const uint16_t rightType = uint16_t(right.data(FileBrowserModel::FileTypeRole).toUInt());
    switch (left.column()) {
    case FileBrowserModel::NameColumn: {
        // A link to a folder groups with the folders.
        const uint16_t leftGroup = leftType & ~uint16_t(1);
        // Clearing the lowest bit puts types 2 and 3 both in group 2.
        const uint16_t rightGroup = rightType & ~uint16_t(1);
        if (leftGroup != rightGroup)
            return leftGroup < rightGroup;
        break;
    }
    case FileBrowserModel::SizeColumn:
        // Compared as numbers; as text, 10 would come before 9.
        return left.data(FileBrowserModel::FileSizeRole).toULongLong()
            < right.data(FileBrowserModel::FileSizeRole).toULongLong();
    case FileBrowserModel::TimeColumn:
        return left.data(FileBrowserModel::MtimeUsRole).toULongLong()
            < right.data(FileBrowserModel::MtimeUsRole).toULongLong();
    default:
        break;
    }
    // Compares character codes, so "Zoo" comes before "apple".
    return left.data(Qt::DisplayRole).toString() < right.data(Qt::DisplayRole).toString();
}
