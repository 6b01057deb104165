/*
 * Builds the summary table of an incoming transfer, whose label order must match the Row enum
 * because setValue uses the enum value as row number.
 */
#include "core/transfers/recvtransferstatsmodel.h"

#include "core/transfers/transferstatsmodel.h"

RecvTransferStatsModel::RecvTransferStatsModel(QObject* parent)
    : QStandardItemModel(parent)
{
    fillStatsLabels(*this, {tr("Name"), tr("Transfer id"), tr("Status"), tr("Size"), tr("Start time"),
                            tr("End time"), tr("Duration"), tr("Rate"), tr("Description")});
}

void RecvTransferStatsModel::setValue(Row row, const QString& text)
{
    item(row, 1)->setText(text);
}
