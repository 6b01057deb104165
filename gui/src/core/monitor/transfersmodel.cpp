/*
 * Turns an outgoing transfer record into the texts, sort values, tooltips and icons of its cells,
 * computed from the record passed in with nothing kept between calls. Each override picks by
 * column: the shared columns come from kColumns, this list's own from the constants beside it. The
 * file-local helpers are shared where two answers must agree, such as the integrity icon and its
 * tooltip, which both begin with the user's own check. An invalid QVariant means the column has
 * nothing of that kind to offer.
 */
#include "core/monitor/transfersmodel.h"

#include "core/common/apphelpers.h"
#include "core/monitor/locationaddress.h"
#include "core/monitor/overlayicon.h"
#include "core/monitor/transferlistroles.h"
#include "core/values/texts/bytesize.h"
#include "core/values/texts/formatduration.h"
#include "core/values/texts/ratetext.h"
#include "widgets/theme/themeicons.h"

#include <QMap>

namespace {

// The columns both lists show, then this list's own.
constexpr TransferListColumns kColumns{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17};
// These four numbers fill the gaps that kColumns leaves between 1 and 18. A new column needs a
// number of its own in one of the two places and a larger ColumnCount.
constexpr int MaxRateColumn = 12;
constexpr int UrgencyColumn = 13;
constexpr int TransportColumn = 14;
constexpr int IntegrityColumn = 18;

QString tr(const char* text)
{
    return TransfersModel::tr(text);
}

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// Takes the same three inputs as rowStatus, so the text and the status code describe the same
// state. Being unreachable is passed separately because it is not a value of the status field.
QString statusText(const monitor::Transfer& t)
{
    return qs(statusName(t.status, t.errorMessage, t.isUnreachable()));
}

// The owner, or a shortened form of the token the owner used: tokens are never shown whole.
QString srcUserText(const monitor::Transfer& t)
{
    return t.owner.empty() ? shortenedToken(t.ownerToken) : qs(t.owner);
}

// Used for both the text and the sort value, so a transfer that is not connected yet is shown and
// sorted under the transport it asked for. Only transportToolTip tells the two cases apart.
const std::string& chosenTransport(const monitor::Transfer& t)
{
    return t.transport.empty() ? t.requestedTransport : t.transport;
}

QString timeText(uint64_t micros)
{
    return formatDateTime(microsToDateTime(micros));
}

QString rateText(double kbps)
{
    return formatBandwidth(zx::velmorant::SendRate(kbps), 1);
}

// Only these two values are results of a check the user ran.
std::string integrityCheckResult(const monitor::Transfer& t)
{
    // Three outcomes: empty when there is no entry, "Pass" or "Fail" as they stand, and "?" for
    // other text. The "?" is not empty, so callers can tell that an entry exists and do not fall
    // back to the transfer's own integrity value.
    const auto it = t.userData.find("integrityCheck");
    if (it == t.userData.end())
        return {};
    return it->second == "Pass" || it->second == "Fail" ? it->second : std::string("?");
}

QVariant statusToolTip(const monitor::Transfer& t)
{
    // Tested before the status, so an unreachable transfer explains the connection even when its
    // status is Waiting. The most specific reason wins: the error of a suspended transfer, then
    // the limiting reason, then the general text.
    if (t.isUnreachable()) {
        if (t.suspendedUnreachable && !t.errorMessage.empty())
            return qs(t.errorMessage);
        if (!t.limitedByReason.empty())
            return qs(t.limitedByReason);
        return tr("Cannot reach the destination. The sending server keeps retrying, and the transfer continues by "
                  "itself when it succeeds.");
    }
    if (t.status == monitor::Waiting) {
        // The position may be unknown, and then the sentence is given without it rather than with
        // a gap.
        const QString position = queuePositionText(t.queuePosition);
        if (position.isEmpty())
            return tr("Queued on the sending server: there is no bandwidth free for it yet. It starts on its own.");
        return tr("Queued on the sending server, %1. There is no bandwidth free for it yet. It starts on its own.")
            .arg(position);
    }
    if (t.status == monitor::Held)
        return tr("Queued by the receiving server: there is no bandwidth free for it yet. It starts on its own.");
    // A failure tells its reason on the row, not only in the details.
    if (t.status == monitor::Error && !t.errorMessage.empty())
        return qs(t.errorMessage);
    return {};
}

QVariant connectionToolTip(const monitor::Transfer& t)
{
    // The path and the wrangler note are independent, so a relayed transfer owned by someone else
    // gets two paragraphs with a blank line between them.
    QStringList lines;
    if (t.connectionPath == "reverse")
        lines << tr("Reverse dial: this receiver dialled back to the sender through its registration channel (how a "
                    "receiver behind NAT is reached).");
    if (t.connectionPath == "relay")
        lines << tr("Relayed: sender and receiver both dialled out to a relay, which joined the two connections (how "
                    "peers behind NAT are reached).");
    if (t.isWranglerView())
        lines << tr("Owned by %1. You can control this transfer because your login is a wrangler on %2.")
                     .arg(qs(t.owner), qs(t.reportingServer.address));
    if (lines.isEmpty())
        return {};
    return lines.join(QStringLiteral("\n\n"));
}

QVariant transportToolTip(const monitor::Transfer& t)
{
    // A filled transport is the one in use. The requested one is only a wish until then, and the
    // wording says that it may still change.
    if (!t.transport.empty())
        return tr("Running over %1.").arg(qs(upperCaseOrDash(t.transport)));
    if (!t.requestedTransport.empty())
        return tr("Not connected yet. This transfer asked for %1; a transport route on the server, or a fallback to "
                  "TCP if QUIC cannot establish a session, can still change what runs.")
            .arg(qs(upperCaseOrDash(t.requestedTransport)));
    return {};
}

QVariant integrityToolTip(const monitor::Transfer& t)
{
    // The user's check comes before the integrity value of the transfer: with "Fail" here and
    // "verified" there, the tooltip reports the failed check.
    const std::string check = integrityCheckResult(t);
    if (check == "Pass")
        return tr("You ran an integrity check on this transfer and every file matched.");
    if (check == "Fail")
        return tr("You ran an integrity check on this transfer and at least one file did not match. Run it again to "
                  "see which.");
    // Reached with "?", where neither the check nor the older integrity value is put forward as
    // the answer.
    if (!check.empty())
        return {};
    if (t.integrity == "verified")
        return tr("Checked: the receiving server confirmed the data it wrote matches what was sent.");
    if (t.integrity == "verifiedOnDisk")
        return tr("Checked twice: the receiving server confirmed the data as it arrived, then read the files back and "
                  "confirmed them again before delivering them.");
    if (t.integrity == "failed")
        return tr("The data did not match what was sent, so the transfer was refused and nothing was delivered. Send "
                  "it again.");
    if (t.integrity == "unverified")
        return tr("Delivered, but NOT checked: the sending server's checksum never reached the receiver. The files are "
                  "almost certainly fine. Use Run Integrity Check to confirm them.");
    if (t.integrity == "disabled")
        return tr("Checking was turned off for this transfer.");
    return {};
}

QVariant connectionIcon(const monitor::Transfer& t)
{
    // Uses the same conditions as connectionToolTip, so each mark on the icon has a line that
    // explains it. Change the two together.
    QList<QPair<int, QString>> overlays;
    if (t.connectionPath == "reverse" || t.connectionPath == "relay")
        overlays.append({0, AppTheme::iconPath(QStringLiteral(":/application/connection-nat"))});
    if (t.isWranglerView())
        overlays.append({1, AppTheme::iconPath(QStringLiteral(":/application/owner-key"))});
    if (overlays.isEmpty())
        return {};
    return overlayIcon(overlays);
}

} // namespace

TransfersModel::TransfersModel(QObject* parent)
    : TransferListModel(ColumnCount, 1, kColumns, parent)
{
}

const QMap<int, QString>& TransfersModel::headerTexts() const
{
    // Built at the first call and kept, so the translations in force at that moment stay for the
    // life of the program. Column 0 has an empty header, and the shared columns are not listed
    // here.
    static const QMap<int, QString> texts = {
        {0, QString()},
        {MaxRateColumn, tr("Max. Rate")},
        {UrgencyColumn, tr("Urgency")},
        {TransportColumn, tr("Transport")},
        {IntegrityColumn, tr("Integrity")},
    };
    return texts;
}

int TransfersModel::rowStatus(const monitor::Transfer& t) const
{
    return static_cast<int>(effectiveStatus(t.status, t.errorMessage, t.isUnreachable()));
}

bool TransfersModel::hasDisplayText(int column) const
{
    // Column 0, progress and integrity have no text of their own. The range test also turns away
    // -1 and anything from ColumnCount up.
    return column > 0 && column < ColumnCount && column != kColumns.progress && column != IntegrityColumn;
}

QString TransfersModel::displayText(const monitor::Transfer& t, int column) const
{
    switch (column) {
    case kColumns.status:
        return statusText(t);
    case kColumns.source:
        return sourceText(t);
    case kColumns.destination:
        return destinationText(t);
    case kColumns.size:
        return ByteSize{t.totalBytes, 1}.toString();
    case kColumns.srcUser:
        return srcUserText(t);
    case kColumns.dstUser:
        // The destination user is transferOwner; owner belongs to the source user column.
        return qs(t.transferOwner);
    case kColumns.rate:
        return rateText(t.metrics.currentRate);
    case MaxRateColumn:
        return rateText(t.sendRateMax);
    case UrgencyColumn:
        return qs(t.urgency);
    case TransportColumn:
        return qs(upperCaseOrDash(chosenTransport(t)));
    case kColumns.start:
        return timeText(t.requestTime);
    // Columns without a case get a null string, among them some that hasDisplayText accepts, such
    // as the name.
    default:
        return {};
    }
}

QVariant TransfersModel::sortValue(const monitor::Transfer& t, int column) const
{
    // Gives raw numbers where the text would sort wrongly: as text "1.5 GB" comes before "900 MB",
    // as bytes it comes after. Other columns return an invalid value.
    switch (column) {
    case kColumns.size:
        // QVariant has a constructor for qulonglong but none for unsigned long, which is what
        // uint64_t is on some platforms, hence the cast.
        return static_cast<qulonglong>(t.totalBytes);
    case kColumns.rate:
        return t.metrics.currentRate;
    case MaxRateColumn:
        return t.sendRateMax;
    case TransportColumn:
        return qs(chosenTransport(t));
    case kColumns.start:
        return static_cast<qulonglong>(t.requestTime);
    default:
        return {};
    }
}

QVariant TransfersModel::toolTip(const monitor::Transfer& t, int column) const
{
    switch (column) {
    case kColumns.name:
    case kColumns.description:
        return qs(t.description());
    case kColumns.status:
        return statusToolTip(t);
    case kColumns.destination:
        return connectionToolTip(t);
    case kColumns.progress:
        // Progress runs from 0 to 1, so 0.426 shows as "43%". The last arg call fills both
        // remaining places in one pass, so a "%3" inside an owner's name stays plain text.
        return QStringLiteral("%1%; owner:%2; destination: %3")
            .arg(t.metrics.progress * 100, 0, 'f', 0)
            .arg(qs(t.owner), destinationText(t));
    case TransportColumn:
        return transportToolTip(t);
    case IntegrityColumn:
        return integrityToolTip(t);
    default:
        return {};
    }
}

QVariant TransfersModel::decoration(const monitor::Transfer& t, int column) const
{
    if (column == IntegrityColumn) {
        // No path gives an invalid QVariant, so the cell has no decoration at all instead of an
        // empty icon.
        const QString path = integrityIconPath(t);
        return path.isEmpty() ? QVariant() : QVariant(AppTheme::icon(path));
    }
    if (column == kColumns.destination)
        return connectionIcon(t);
    return {};
}

QString TransfersModel::integrityIconPath(const monitor::Transfer& transfer)
{
    const std::string check = integrityCheckResult(transfer);
    bool pass = check == "Pass";
    bool fail = check == "Fail";
    // The transfer's own integrity value counts only when there is no entry of a user check. With
    // "?" both flags stay false and no icon is shown, even if integrity is "verified".
    if (check.empty()) {
        pass = transfer.integrity == "verified" || transfer.integrity == "verifiedOnDisk";
        fail = transfer.integrity == "failed";
    }
    if (pass)
        return QStringLiteral(":/application/integrity-pass");
    if (fail)
        return QStringLiteral(":/application/integrity-fail");
    return {};
}

QString TransfersModel::sourceText(const monitor::Transfer& transfer)
{
    const QString address = locationAddressById(transfer.reportingServer.locationId);
    // Tests for null, not for empty: only a null result makes the address reported by the server
    // stand in.
    return address.isNull() ? qs(transfer.reportingServer.address) : address;
}

QString TransfersModel::destinationText(const monitor::Transfer& transfer)
{
    // Web transfers are settled first, from the client's address alone; the destination fields are
    // not consulted for them.
    if (transfer.kind == "web") {
        if (transfer.clientAddress.empty())
            return tr("Browser");
        return tr("Browser (%1)").arg(qs(transfer.clientAddress));
    }
    const monitor::Destination& d = transfer.destination;
    const std::string recvLocation = transfer.recvLocationId();
    // A receiver that names its Location is looked up by that id. Otherwise the address and the IP
    // are matched, and if that gives null the record's own address is shown, with the IP as the
    // last resort.
    const QString address = recvLocation.empty()
        ? locationAddressMatching(d.destinationAddress, d.destinationIP)
        : locationAddressById(QUuid::fromString(QString::fromStdString(recvLocation)));
    if (!address.isNull())
        return address;
    return qs(d.destinationAddress.empty() ? d.destinationIP : d.destinationAddress);
}

bool TransfersModel::sameRow(const monitor::Transfer& a, const monitor::Transfer& b) const
{
    // The rows model stores the new record either way but repaints only when this is false. A
    // value shown in a cell must therefore be part of rowTie, or the cell keeps its old look until
    // something else repaints it.
    return a.rowTie() == b.rowTie();
}
