#include "core/monitor/recvtransfersmodel.h"

#include "core/common/apphelpers.h"
#include "core/monitor/locationaddress.h"
#include "core/monitor/transferlistroles.h"
#include "core/values/texts/bytesize.h"
#include "core/values/texts/formatduration.h"
#include "core/values/texts/ratetext.h"

#include <QMap>

namespace {

enum Column {
    NameColumn = 0,
    DescriptionColumn = 1,
    StatusColumn = 2,
    SourceColumn = 3,
    DestinationColumn = 4,
    ProgressColumn = 5,
    PercentColumn = 6,
    SizeColumn = 7,
    SrcUserColumn = 8,
    DstUserColumn = 9,
    RateColumn = 10,
    ElapsedColumn = 11,
    EtaColumn = 12,
    StartColumn = 13,
    EndColumn = 14,
};

QString tr(const char* text)
{
    return RecvTransfersModel::tr(text);
}

const QMap<int, QString>& columnTitles()
{
    static const QMap<int, QString> texts = {
        {NameColumn, tr("Name")},
        {DescriptionColumn, tr("Description")},
        {StatusColumn, tr("Status")},
        {SourceColumn, tr("Source")},
        {DestinationColumn, tr("Destination")},
        {ProgressColumn, tr("Progress")},
        {PercentColumn, tr("%")},
        {SizeColumn, tr("Size")},
        {SrcUserColumn, tr("Src. User")},
        {DstUserColumn, tr("Dst. User")},
        {RateColumn, tr("Rate")},
        {ElapsedColumn, tr("Elapsed")},
        {EtaColumn, tr("ETA")},
        {StartColumn, tr("Start")},
        {EndColumn, tr("End")},
    };
    return texts;
}

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// The sender, or a shortened form of the sender's token: tokens are never shown whole.
QString srcUserText(const monitor::RecvTransfer& t)
{
    if (t.tokenUser && !t.senderToken.empty())
        return shortenedToken(t.senderToken);
    return qs(t.senderUser);
}

QString durationText(int64_t ms)
{
    return formatDuration(ms, 0, QStringLiteral("-"));
}

} // namespace

RecvTransfersModel::RecvTransfersModel(QObject* parent)
    : TransferListModel(ColumnCount, 0, parent)
{
}

RecvTransfersModel::~RecvTransfersModel() = default;

const QMap<int, QString>& RecvTransfersModel::headerTexts() const
{
    return columnTitles();
}

QVariant RecvTransfersModel::toolTip(const monitor::RecvTransfer& t, int column) const
{
    if (column != ProgressColumn)
        return {};
    return QStringLiteral("%1%; owner:%2; destination: %3")
        .arg(t.metrics.progress * 100, 0, 'f', 0)
        .arg(srcUserText(t), destinationText(t));
}

bool RecvTransfersModel::isStatusCell(int column) const
{
    return column == StatusColumn || column == ProgressColumn;
}

int RecvTransfersModel::rowStatus(const monitor::RecvTransfer& t) const
{
    return static_cast<int>(statusWithCancellation(t.status, t.lastErrorMsg));
}

bool RecvTransfersModel::hasDisplayText(int column) const
{
    return column >= 0 && column < ColumnCount && column != ProgressColumn;
}

QString RecvTransfersModel::displayText(const monitor::RecvTransfer& t, int column) const
{
    switch (column) {
    case NameColumn:
        return qs(t.name());
    case DescriptionColumn:
        return qs(t.description());
    case StatusColumn:
        return qs(statusName(t.status, t.lastErrorMsg, false));
    case SourceColumn:
        return sourceText(t);
    case DestinationColumn:
        return destinationText(t);
    case PercentColumn:
        return QStringLiteral("%1").arg(t.metrics.progress * 100, 0, 'f', 1);
    case SizeColumn:
        return ByteSize{t.size, 1}.toString();
    case SrcUserColumn:
        return srcUserText(t);
    case DstUserColumn:
        return qs(t.user);
    case RateColumn:
        return formatBandwidth(zx::velmorant::SendRate(t.metrics.averageRate), 1);
    case ElapsedColumn:
        return durationText(t.metrics.elapsedMs);
    case EtaColumn:
        return durationText(t.metrics.etaMs);
    case StartColumn:
        return formatDateTime(microsToDateTime(t.startTime));
    case EndColumn:
        return formatDateTime(microsToDateTime(t.endTime));
    default:
        return {};
    }
}

QVariant RecvTransfersModel::sortValue(const monitor::RecvTransfer& t, int column) const
{
    switch (column) {
    case ProgressColumn:
        return t.metrics.progress;
    case PercentColumn:
        return t.metrics.progress * 100;
    case SizeColumn:
        return static_cast<qulonglong>(t.size);
    case RateColumn:
        return t.metrics.averageRate;
    case ElapsedColumn:
        return static_cast<qlonglong>(t.metrics.elapsedMs);
    case EtaColumn:
        return static_cast<qlonglong>(t.metrics.etaMs);
    case StartColumn:
        return static_cast<qulonglong>(t.startTime);
    case EndColumn:
        return static_cast<qulonglong>(t.endTime);
    default:
        return hasDisplayText(column) ? QVariant(displayText(t, column)) : QVariant();
    }
}

QString RecvTransfersModel::sourceText(const monitor::RecvTransfer& transfer)
{
    return qs(transfer.sourceAddr);
}

QString RecvTransfersModel::destinationText(const monitor::RecvTransfer& transfer)
{
    const QString address = locationAddressById(transfer.reportingServer.locationId);
    return address.isNull() ? qs(transfer.reportingServer.address) : address;
}

bool RecvTransfersModel::sameRow(const monitor::RecvTransfer& a, const monitor::RecvTransfer& b) const
{
    return monitor::RecvTransfer::sameRow(a, b);
}
