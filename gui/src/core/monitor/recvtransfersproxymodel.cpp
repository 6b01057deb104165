/*
 * Filters incoming rows by passing the chosen sources, destinations, statuses and users, each
 * paired with its column, to the shared accepts().
 */
#include "core/monitor/recvtransfersproxymodel.h"

#include "core/monitor/recvtransfersmodel.h"

RecvTransfersProxyModel::RecvTransfersProxyModel(QObject* parent)
    : TransferListProxyModel(parent)
{
}

bool RecvTransfersProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const FilterChoice choices[] = {
        {&mSources, 3}, {&mDestinations, 4}, {&mStatuses, 2}, {&mUsers, 8},
    };
    // Positions in RecvTransfersModel; they must follow if its columns are renumbered.
    const int searchedColumns[] = {0, 3, 4};
    return accepts<RecvTransfersModel>(sourceRow, choices, searchedColumns);
}
