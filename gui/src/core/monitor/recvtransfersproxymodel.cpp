#include "core/monitor/recvtransfersproxymodel.h"

#include "core/monitor/recvtransfersmodel.h"
#include "core/monitor/transferfilter.h"
#include "core/monitor/transferlistroles.h"


RecvTransfersProxyModel::RecvTransfersProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setSortRole(TransferListRole::Sort);
}

RecvTransfersProxyModel::~RecvTransfersProxyModel() = default;

void RecvTransfersProxyModel::setFilterEnabled(bool enabled)
{
    if (mFilterEnabled == enabled)
        return;
    mFilterEnabled = enabled;
    invalidateFilter();
}

void RecvTransfersProxyModel::setSearchText(const QString& text)
{
    if (mSearch.text() == text)
        return;
    mSearch = SearchText(text);
    invalidateFilter();
}

void RecvTransfersProxyModel::setDestinations(const std::set<QString>& values)
{
    replaceSet(mDestinations, values);
}

void RecvTransfersProxyModel::setSources(const std::set<QString>& values)
{
    replaceSet(mSources, values);
}

void RecvTransfersProxyModel::setStatuses(const std::set<QString>& values)
{
    replaceSet(mStatuses, values);
}

void RecvTransfersProxyModel::setUsers(const std::set<QString>& values)
{
    replaceSet(mUsers, values);
}

void RecvTransfersProxyModel::replaceSet(std::set<QString>& stored, const std::set<QString>& values)
{
    if (stored == values)
        return;
    stored = values;
    invalidateFilter();
}

bool RecvTransfersProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const auto* model = qobject_cast<const RecvTransfersModel*>(sourceModel());
    if (!model || !mFilterEnabled)
        return true;
    const FilterChoice choices[] = {
        {&mSources, 3}, {&mDestinations, 4}, {&mStatuses, 2}, {&mUsers, 8},
    };
    const int searchedColumns[] = {0, 3, 4};
    return passesTransferFilter(*model, sourceRow, choices, mSearch, searchedColumns);
}
