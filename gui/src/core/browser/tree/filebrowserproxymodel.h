#pragma once

#include "core/browser/tree/filenameranks.h"

#include <QSortFilterProxyModel>

#include <vector>

class FileBrowserModel;

// Sorts the browser's tree: by name with folders before files before roots, or by size, time or
// access text, by the column.
class FileBrowserProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setSourceModel(QAbstractItemModel* model) override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    const FileNameRanks* nameRanksFor(const FileBrowserModel& model, const QModelIndex& left,
                                      const QModelIndex& right) const;
    void dropNameRanks();

    // Worked out when a sort has compared about as many names as the folder holds, and dropped
    // on every change of the source, before the base class re-sorts for it.
    mutable FileNameRanks mNameRanks;
    mutable int mUnrankedSteps = 0;
    mutable int mStepsBeforeRanking = 0;
    std::vector<QMetaObject::Connection> mSourceConnections;
};
