/*
 * Builds the integrity check's export as one string. reportText writes the "# " summary lines, a
 * blank line, the column header and then the model's rows; the header and the rows both go through
 * joinFields, so they share one column order and line ending. Cells are read with ExportRole, and
 * a sorting proxy passed as model gives its rows in sorted order.
 */
#include "core/diagnostics/integrityreport.h"

#include "core/diagnostics/fileshashlistmodel.h"

#include <QCoreApplication>

#include <cstdlib>

namespace IntegrityReport {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("IntegrityCheckDialog", text);
}

QString joinFields(const QStringList& fields)
{
    return fields.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
}

QString headerText(const QAbstractItemModel* model)
{
    QStringList fields;
    for (int column = 0; column < FilesHashListModel::ColumnCount; ++column)
        fields << model->headerData(column, Qt::Horizontal, FilesHashListModel::ExportRole).toString();
    return joinFields(fields);
}

} // namespace

QString rowText(const QAbstractItemModel* model, int row)
{
    QStringList fields;
    for (int column = 0; column < FilesHashListModel::ColumnCount; ++column)
        fields << model->index(row, column).data(FilesHashListModel::ExportRole).toString();
    return joinFields(fields);
}

// The sign is taken from offsetSeconds itself because the arithmetic runs on its absolute value.
// For -12600, 12600 / 60 is 210 minutes, which gives 3 and 30 and so "-03:30". Seconds short of a
// whole minute are dropped.
QString timeZoneText(int offsetSeconds)
{
    const int minutes = std::abs(offsetSeconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(offsetSeconds < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString reportText(const Summary& summary, const QAbstractItemModel* model, int offsetSeconds)
{
    QString text;
    text += tr("# Source Location: %1\r\n").arg(summary.sourceLocation);
    text += tr("# Destination Location: %1\r\n").arg(summary.destinationLocation);
    text += tr("# Transfer Name: %1\r\n").arg(summary.transferName);
    text += tr("# Transfer Id: %1\r\n").arg(summary.transferId);
    text += tr("# Transfer Start Time: %1\r\n").arg(summary.transferStartTime);
    text += tr("# Transfer Complete Time: %1\r\n").arg(summary.transferCompleteTime);
    text += tr("# Integrity Check Time: %1\r\n").arg(summary.checkTime);
    text += tr("# Integrity Check Time Zone: %1\r\n").arg(timeZoneText(offsetSeconds));
    text += tr("# Integrity Check Result: %1\r\n").arg(summary.pass ? QStringLiteral("Pass") : QStringLiteral("Fail"));
    text += QStringLiteral("\r\n");
    text += headerText(model);
    for (int row = 0; row < model->rowCount(); ++row)
        text += rowText(model, row);
    return text;
}

// The ASCII test matters because isLetterOrNumber also accepts letters of other scripts. The id
// "a/b.1-c" becomes "a_b_1-c", so a path separator in it cannot change the folder.
QString proposedFileName(const QString& folder, const QString& transferId)
{
    QString safeId;
    for (QChar c : transferId)
        safeId += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') ? c : QLatin1Char('_');
    return folder + QStringLiteral("/integrity_report_") + safeId + QStringLiteral(".tsv");
}

} // namespace IntegrityReport
