#include "core/browser/tree/filebrowserproxymodel.h"

#include "core/browser/tree/filebrowsermodel.h"

#include <algorithm>

namespace {

using zx::velmorant::FileEntry;

// Fewer steps than this are cheaper read straight from the rows.
constexpr int kFewestStepsForRanks = 1000;

} // namespace

bool FileBrowserProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Read straight from the browser model: this runs about n log n times per sort.
    const auto* model = qobject_cast<const FileBrowserModel*>(left.model());
    if (!model || right.model() != model)
        return QSortFilterProxyModel::lessThan(left, right);
    switch (left.column()) {
    case FileBrowserModel::NameColumn: {
        if (const FileNameRanks* ranks = nameRanksFor(*model, left, right))
            return ranks->rank(left.row()) < ranks->rank(right.row());
        const uint16_t leftGroup = FileNameRanks::groupOf(model->entryAt(left).type);
        const uint16_t rightGroup = FileNameRanks::groupOf(model->entryAt(right).type);
        if (leftGroup != rightGroup)
            return leftGroup < rightGroup;
        return FileNameRanks::nameLess(model->shownName(left), model->shownName(right));
    }
    case FileBrowserModel::SizeColumn:
        return model->entryAt(left).size < model->entryAt(right).size;
    case FileBrowserModel::TimeColumn: {
        const FileEntry& a = model->entryAt(left);
        const FileEntry& b = model->entryAt(right);
        // Only files carry a time; every other row sorts as 0.
        const uint64_t leftTime = (a.type & FileEntry::File) ? a.mtimeus : 0;
        const uint64_t rightTime = (b.type & FileEntry::File) ? b.mtimeus : 0;
        return leftTime < rightTime;
    }
    default:
        return left.data(Qt::DisplayRole).toString() < right.data(Qt::DisplayRole).toString();
    }
}

void FileBrowserProxyModel::setSourceModel(QAbstractItemModel* model)
{
    for (const auto& connection : mSourceConnections)
        disconnect(connection);
    mSourceConnections.clear();
    dropNameRanks();
    // Connected ahead of the base class, so the ranks are gone before it re-sorts for a change.
    if (model) {
        const auto drop = [this] { dropNameRanks(); };
        mSourceConnections = {
            connect(model, &QAbstractItemModel::dataChanged, this, drop),
            connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, drop),
            connect(model, &QAbstractItemModel::rowsInserted, this, drop),
            connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, drop),
            connect(model, &QAbstractItemModel::rowsRemoved, this, drop),
            connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, drop),
            connect(model, &QAbstractItemModel::rowsMoved, this, drop),
            connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, drop),
            connect(model, &QAbstractItemModel::layoutChanged, this, drop),
            connect(model, &QAbstractItemModel::modelAboutToBeReset, this, drop),
            connect(model, &QAbstractItemModel::modelReset, this, drop),
        };
        // A rename changes a name in place and says so only by this signal.
        if (const auto* browserModel = qobject_cast<const FileBrowserModel*>(model))
            mSourceConnections.push_back(connect(browserModel, &FileBrowserModel::pathRenamed, this, drop));
    }
    QSortFilterProxyModel::setSourceModel(model);
}

const FileNameRanks* FileBrowserProxyModel::nameRanksFor(const FileBrowserModel& model, const QModelIndex& left,
                                                         const QModelIndex& right) const
{
    if (model.isRanked(left, mNameRanks) && model.isRanked(right, mNameRanks))
        return &mNameRanks;
    // A few steps, such as placing one changed row, never pay for ranking a whole folder.
    if (mUnrankedSteps == 0)
        mStepsBeforeRanking = std::max(kFewestStepsForRanks, model.rowsBeside(left));
    if (++mUnrankedSteps < mStepsBeforeRanking)
        return nullptr;
    mUnrankedSteps = 0;
    mNameRanks = model.nameRanksBeside(left);
    return model.isRanked(right, mNameRanks) ? &mNameRanks : nullptr;
}

void FileBrowserProxyModel::dropNameRanks()
{
    mNameRanks = FileNameRanks();
    mUnrankedSteps = 0;
}
