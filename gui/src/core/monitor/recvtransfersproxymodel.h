#pragma once

#include "core/monitor/transferlistproxymodel.h"

// The incoming list's filter: the common choices in the incoming list's columns.
class RecvTransfersProxyModel : public TransferListProxyModel {
public:
    explicit RecvTransfersProxyModel(QObject* parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
