/*
 * Supplies the cell texts, sort values, tooltip and status of the incoming list, each worked out
 * from the record passed in. Display and sorting are separate paths: displayText formats for
 * people, while sortValue returns the raw number behind the same column. The column numbers in
 * kColumns and EndColumn tie them together, so a new column needs its number, a header and a case
 * in each path that applies.
 */
#include "core/monitor/recvtransfersmodel.h"

#include "core/common/apphelpers.h"
#include "core/monitor/locationaddress.h"
#include "core/monitor/transferlistroles.h"
#include "core/values/texts/bytesize.h"
#include "core/values/texts/formatduration.h"
#include "core/values/texts/ratetext.h"

#include <QMap>

namespace {

// The columns both lists show, then this list's own.
constexpr TransferListColumns kColumns{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
// Follows the 14 shared columns, 0 to 13, and has to stay below ColumnCount, which hasDisplayText
// uses as its upper bound.
constexpr int EndColumn = 14;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// The sender, or a shortened form of the sender's token: tokens are never shown whole.
QString srcUserText(const monitor::RecvTransfer& t)
{
    // A token user whose sender token is empty falls through to the sender's user name.
    if (t.tokenUser && !t.senderToken.empty())
        return shortenedToken(t.senderToken);
    return qs(t.senderUser);
}

} // namespace

RecvTransfersModel::RecvTransfersModel(QObject* parent)
    : TransferListModel(ColumnCount, 0, kColumns, parent)
{
}

const QMap<int, QString>& RecvTransfersModel::headerTexts() const
{
    // Built on the first call and kept, so the translation is the one active at that moment.
    static const QMap<int, QString> texts = {
        {EndColumn, tr("End")},
    };
    return texts;
}

QVariant RecvTransfersModel::toolTip(const monitor::RecvTransfer& t, int column) const
{
    if (column != kColumns.progress)
        return {};
    // A progress of 0.426 reads as 43%. The two texts go in through one arg() call, so a percent
    // sign and digit inside the first can't be taken for a placeholder of the second.
    return QStringLiteral("%1%; owner:%2; destination: %3")
        .arg(t.metrics.progress * 100, 0, 'f', 0)
        .arg(srcUserText(t), destinationText(t));
}

// The error message takes part because the status alone doesn't settle whether a transfer was
// cancelled.
int RecvTransfersModel::rowStatus(const monitor::RecvTransfer& t) const
{
    return static_cast<int>(statusWithCancellation(t.status, t.lastErrorMsg));
}

// Also true for columns that have no case in displayText, which then yield an empty string.
bool RecvTransfersModel::hasDisplayText(int column) const
{
    return column >= 0 && column < ColumnCount && column != kColumns.progress;
}

QString RecvTransfersModel::displayText(const monitor::RecvTransfer& t, int column) const
{
    switch (column) {
    case kColumns.status:
        return qs(statusName(t.status, t.lastErrorMsg, false));
    case kColumns.source:
        return sourceText(t);
    case kColumns.destination:
        return destinationText(t);
    case kColumns.size:
        return ByteSize{t.size, 1}.toString();
    case kColumns.srcUser:
        return srcUserText(t);
    case kColumns.dstUser:
        return qs(t.user);
    case kColumns.rate:
        // Uses the computed average, the same figure sortValue returns, so the order agrees with
        // the text shown.
        return formatBandwidth(zx::velmorant::SendRate(t.metrics.averageRate), 1);
    case kColumns.start:
        return formatDateTime(microsToDateTime(t.startTime));
    case EndColumn:
        return formatDateTime(microsToDateTime(t.endTime));
    default:
        return {};
    }
}

// Numbers rather than texts, since as text "10" would sort before "9". Columns without a case give
// an invalid QVariant.
QVariant RecvTransfersModel::sortValue(const monitor::RecvTransfer& t, int column) const
{
    switch (column) {
    case kColumns.size:
        return static_cast<qulonglong>(t.size);
    case kColumns.rate:
        return t.metrics.averageRate;
    case kColumns.start:
        return static_cast<qulonglong>(t.startTime);
    case EndColumn:
        return static_cast<qulonglong>(t.endTime);
    default:
        return {};
    }
}

QString RecvTransfersModel::sourceText(const monitor::RecvTransfer& transfer)
{
    return qs(transfer.sourceAddr);
}

QString RecvTransfersModel::destinationText(const monitor::RecvTransfer& transfer)
{
    const QString address = locationAddressById(transfer.reportingServer.locationId);
    // Tests for null, not empty: only a null string leads to the address the server record
    // carries.
    return address.isNull() ? qs(transfer.reportingServer.address) : address;
}

bool RecvTransfersModel::sameRow(const monitor::RecvTransfer& a, const monitor::RecvTransfer& b) const
{
    return monitor::RecvTransfer::sameRow(a, b);
}
