#pragma once

#include "core/monitor/transferlistproxymodel.h"

// The outgoing list's filter: the common choices and the urgencies.
class TransfersProxyModel : public TransferListProxyModel {
public:
    explicit TransfersProxyModel(QObject* parent = nullptr);

    void setUrgencies(const std::set<QString>& values);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    std::set<QString> mUrgencies;
};
