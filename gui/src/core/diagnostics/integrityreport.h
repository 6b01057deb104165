#pragma once

#include <QString>

class QAbstractItemModel;

// The integrity check's export texts: tab-separated rows ended by CR LF, in UTF-8.
namespace IntegrityReport {

struct Summary {
    QString sourceLocation;
    QString destinationLocation;
    QString transferName;
    QString transferId;
    QString transferStartTime;
    QString transferCompleteTime;
    QString checkTime;
    bool pass = false;
};

// The nine export values of one row of model (FilesHashListModel or a proxy over it).
QString rowText(const QAbstractItemModel* model, int row);
// "+05:45", "-03:30": the offset from UTC in seconds as hours and minutes.
QString timeZoneText(int offsetSeconds);
QString reportText(const Summary& summary, const QAbstractItemModel* model, int offsetSeconds);
// folder + "/integrity_report_<id>.tsv"; the id comes from a server, so only letters, digits,
// '-' and '_' of it are kept and everything else becomes '_'.
QString proposedFileName(const QString& folder, const QString& transferId);

} // namespace IntegrityReport
