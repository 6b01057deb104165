#pragma once

#include "core/monitor/recvtransfer.h"
#include "core/monitor/transferrowsmodel.h"

// The incoming transfers, one row per transfer id, each row a shared snapshot of its latest
// record. Texts and sort values are computed on demand; the transfers page feeds the rows.
class RecvTransfersModel : public TransferRowsModel<monitor::RecvTransfer> {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 15;

    explicit RecvTransfersModel(QObject* parent = nullptr);
    ~RecvTransfersModel() override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The cell's display text, as data() shows it; empty for a cell that shows none. For readers
    // of many cells (the filter) that need no QVariant.
    QString displayString(int row, int column) const;

    static QString sourceText(const monitor::RecvTransfer& transfer);
    static QString destinationText(const monitor::RecvTransfer& transfer);

protected:
    bool sameRow(const monitor::RecvTransfer& a, const monitor::RecvTransfer& b) const override;

private:
    static bool hasDisplayText(int column);
    QString displayText(const monitor::RecvTransfer& transfer, int column) const;
    QVariant sortValue(const monitor::RecvTransfer& transfer, int column) const;
};
