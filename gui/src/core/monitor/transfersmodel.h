#pragma once

#include "core/monitor/transfer.h"
#include "core/monitor/transferrowsmodel.h"

// The outgoing transfers, one row per transfer id, each row a shared snapshot of its latest
// record. Texts, icons and sort values are computed on demand; the transfers page feeds the rows.
class TransfersModel : public TransferRowsModel<monitor::Transfer> {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 19;

    explicit TransfersModel(QObject* parent = nullptr);
    ~TransfersModel() override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The cell's display text, as data() shows it; empty for a cell that shows none. For readers
    // of many cells (the filter) that need no QVariant.
    QString displayString(int row, int column) const;

    static QString sourceText(const monitor::Transfer& transfer);
    static QString destinationText(const monitor::Transfer& transfer);
    // The integrity column's icon; empty for none. Only "Pass" and "Fail" count as results of
    // a check the user ran.
    static QString integrityIconPath(const monitor::Transfer& transfer);

protected:
    bool sameRow(const monitor::Transfer& a, const monitor::Transfer& b) const override;

private:
    static bool hasDisplayText(int column);
    QString displayText(const monitor::Transfer& transfer, int column) const;
    QVariant sortValue(const monitor::Transfer& transfer, int column) const;
    QVariant toolTip(const monitor::Transfer& transfer, int column) const;
    QVariant decoration(const monitor::Transfer& transfer, int column) const;
};
