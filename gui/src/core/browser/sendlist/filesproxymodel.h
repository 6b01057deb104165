#pragma once

#include <QSortFilterProxyModel>

// Sorts a FilesModel: paths as text, sizes (after their status) and times as numbers.
class FilesProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};
