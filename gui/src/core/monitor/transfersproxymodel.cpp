#include "core/monitor/transfersproxymodel.h"

#include "core/monitor/transferfilter.h"
#include "core/monitor/transferlistroles.h"
#include "core/monitor/transfersmodel.h"


TransfersProxyModel::TransfersProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setSortRole(TransferListRole::Sort);
}

TransfersProxyModel::~TransfersProxyModel() = default;

void TransfersProxyModel::setFilterEnabled(bool enabled)
{
    if (mFilterEnabled == enabled)
        return;
    mFilterEnabled = enabled;
    invalidateFilter();
}

void TransfersProxyModel::setSearchText(const QString& text)
{
    if (mSearch.text() == text)
        return;
    mSearch = SearchText(text);
    invalidateFilter();
}

void TransfersProxyModel::setDestinations(const std::set<QString>& values)
{
    replaceSet(mDestinations, values);
}

void TransfersProxyModel::setSources(const std::set<QString>& values)
{
    replaceSet(mSources, values);
}

void TransfersProxyModel::setStatuses(const std::set<QString>& values)
{
    replaceSet(mStatuses, values);
}

void TransfersProxyModel::setUrgencies(const std::set<QString>& values)
{
    replaceSet(mUrgencies, values);
}

void TransfersProxyModel::setUsers(const std::set<QString>& values)
{
    replaceSet(mUsers, values);
}

void TransfersProxyModel::replaceSet(std::set<QString>& stored, const std::set<QString>& values)
{
    if (stored == values)
        return;
    stored = values;
    invalidateFilter();
}

bool TransfersProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const auto* model = qobject_cast<const TransfersModel*>(sourceModel());
    if (!model || !mFilterEnabled)
        return true;
    const FilterChoice choices[] = {
        {&mDestinations, 5}, {&mSources, 4}, {&mStatuses, 3}, {&mUrgencies, 13}, {&mUsers, 10},
    };
    const int searchedColumns[] = {1, 4, 5};
    return passesTransferFilter(*model, sourceRow, choices, mSearch, searchedColumns);
}
