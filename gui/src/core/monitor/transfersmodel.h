#pragma once

#include "core/monitor/transfer.h"
#include "core/monitor/transferlistmodel.h"

// The outgoing transfers, one row per transfer id, each row a shared snapshot of its latest
// record. Texts, icons and sort values are computed on demand; the transfers page feeds the rows.
class TransfersModel : public TransferListModel<monitor::Transfer> {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 19;

    explicit TransfersModel(QObject* parent = nullptr);

    static QString sourceText(const monitor::Transfer& transfer);
    static QString destinationText(const monitor::Transfer& transfer);
    // The integrity column's icon; empty for none. Only "Pass" and "Fail" count as results of
    // a check the user ran.
    static QString integrityIconPath(const monitor::Transfer& transfer);

protected:
    bool sameRow(const monitor::Transfer& a, const monitor::Transfer& b) const override;
    const QMap<int, QString>& headerTexts() const override;
    bool hasDisplayText(int column) const override;
    QString displayText(const monitor::Transfer& transfer, int column) const override;
    QVariant sortValue(const monitor::Transfer& transfer, int column) const override;
    QVariant toolTip(const monitor::Transfer& transfer, int column) const override;
    QVariant decoration(const monitor::Transfer& transfer, int column) const override;
    int rowStatus(const monitor::Transfer& transfer) const override;
};
