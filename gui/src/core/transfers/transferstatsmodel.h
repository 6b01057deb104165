#pragma once

#include <QStandardItemModel>

// The summary table of an outgoing transfer: a label and a value column, 13 rows. The pane
// fills the values; the status value also carries the status code under StatusCodeRole.
class TransferStatsModel : public QStandardItemModel {
    Q_OBJECT
public:
    enum Row {
        NameRow = 0,
        StatusRow,
        SizeRow,
        UrgencyRow,
        StartTimeRow,
        EndTimeRow,
        DurationRow,
        RateRow,
        RetransmitRow,
        TransportRow,
        ConnectionRow,
        DescriptionRow,
        TransferIdRow,
        RowCount
    };
    static constexpr int StatusCodeRole = Qt::UserRole + 1;

    explicit TransferStatsModel(QObject* parent = nullptr);

    void setValue(Row row, const QString& text);
};

// Fills a two-column summary model with its labels and empty value items.
void fillStatsLabels(QStandardItemModel& model, const QStringList& labels);
