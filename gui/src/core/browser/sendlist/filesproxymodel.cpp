/*
 * Compares two rows by their sort role values, read straight from the source model. In the size
 * column the size status is compared first, and the values decide only between rows of equal
 * status.
 */
#include "core/browser/sendlist/filesproxymodel.h"

#include "core/browser/sendlist/filesmodel.h"

bool FilesProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QAbstractItemModel* source = sourceModel();
    if (left.column() == FilesModel::SizeColumn) {
        // Rows whose size is not known yet gather before the known ones.
        const int leftStatus = source->data(left, FilesModel::SizeStatusRole).toInt();
        const int rightStatus = source->data(right, FilesModel::SizeStatusRole).toInt();
        if (leftStatus != rightStatus)
            return leftStatus < rightStatus;
    }
    const QVariant leftValue = source->data(left, sortRole());
    const QVariant rightValue = source->data(right, sortRole());
    // Both sides must be qulonglong; as text, "10" would sort before "9". Anything else falls
    // through to the case-sensitive text comparison.
    const bool numbers = leftValue.typeId() == QMetaType::ULongLong && rightValue.typeId() == QMetaType::ULongLong;
    if (numbers)
        return leftValue.toULongLong() < rightValue.toULongLong();
    return QString::compare(leftValue.toString(), rightValue.toString(), Qt::CaseSensitive) < 0;
}
