/*
 * Builds the outgoing summary table and holds the label filler that both summary models share; the
 * label order must match the Row enum, whose values setValue uses as row numbers.
 */
#include "core/transfers/transferstatsmodel.h"

void fillStatsLabels(QStandardItemModel& model, const QStringList& labels)
{
    model.setColumnCount(2);
    for (const QString& label : labels) {
        auto* labelItem = new QStandardItem(label);
        labelItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The empty value item is needed because item(row, 1) returns null for a cell that was
        // never given one, and setValue uses the result unchecked.
        model.appendRow({labelItem, new QStandardItem()});
    }
}

TransferStatsModel::TransferStatsModel(QObject* parent)
    : QStandardItemModel(parent)
{
    fillStatsLabels(*this, {tr("Name"), tr("Status"), tr("Size"), tr("Urgency"), tr("Start time"), tr("End time"),
                            tr("Duration"), tr("Rate"), tr("Retransmit"), tr("Transport"), tr("Connection"),
                            tr("Description"), tr("Transfer id")});
}

void TransferStatsModel::setValue(Row row, const QString& text)
{
    item(row, 1)->setText(text);
}
