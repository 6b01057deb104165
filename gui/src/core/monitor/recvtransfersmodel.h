#pragma once

#include "core/monitor/recvtransfer.h"
#include "core/monitor/transferlistmodel.h"

// The incoming transfers, one row per transfer id, each row a shared snapshot of its latest
// record. Texts and sort values are computed on demand; the transfers page feeds the rows.
class RecvTransfersModel : public TransferListModel<monitor::RecvTransfer> {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 15;

    explicit RecvTransfersModel(QObject* parent = nullptr);

    static QString sourceText(const monitor::RecvTransfer& transfer);
    static QString destinationText(const monitor::RecvTransfer& transfer);

protected:
    bool sameRow(const monitor::RecvTransfer& a, const monitor::RecvTransfer& b) const override;
    const QMap<int, QString>& headerTexts() const override;
    bool hasDisplayText(int column) const override;
    QString displayText(const monitor::RecvTransfer& transfer, int column) const override;
    QVariant sortValue(const monitor::RecvTransfer& transfer, int column) const override;
    QVariant toolTip(const monitor::RecvTransfer& transfer, int column) const override;
    int rowStatus(const monitor::RecvTransfer& transfer) const override;
};
