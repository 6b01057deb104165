#pragma once

#include <QStandardItemModel>

// The summary table of an incoming transfer: the outgoing form with 9 rows.
class RecvTransferStatsModel : public QStandardItemModel {
    Q_OBJECT
public:
    enum Row {
        NameRow = 0,
        TransferIdRow,
        StatusRow,
        SizeRow,
        StartTimeRow,
        EndTimeRow,
        DurationRow,
        RateRow,
        DescriptionRow,
        RowCount
    };
    static constexpr int StatusCodeRole = Qt::UserRole + 1;

    explicit RecvTransferStatsModel(QObject* parent = nullptr);

    void setValue(Row row, const QString& text);
};
