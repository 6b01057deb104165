/*
 * Decides which outgoing rows pass the filter by handing the inherited accepts template the chosen
 * value sets, each paired with a column number, and the columns to search for text.
 */
#include "core/monitor/transfersproxymodel.h"

#include "core/monitor/transfersmodel.h"

TransfersProxyModel::TransfersProxyModel(QObject* parent)
    : TransferListProxyModel(parent)
{
}

void TransfersProxyModel::setUrgencies(const std::set<QString>& values)
{
    replaceSet(mUrgencies, values);
}

bool TransfersProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const FilterChoice choices[] = {
        {&mDestinations, 5}, {&mSources, 4}, {&mStatuses, 3}, {&mUrgencies, 13}, {&mUsers, 10},
    };
    const int searchedColumns[] = {1, 4, 5};
    return accepts<TransfersModel>(sourceRow, choices, searchedColumns);
}
