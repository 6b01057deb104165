#pragma once

#include <QSortFilterProxyModel>

// Sorts the browser's tree: by name with folders before files before roots, or by size, time or
// access text, by the column.
class FileBrowserProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};
