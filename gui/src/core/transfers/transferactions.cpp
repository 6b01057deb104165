/*
 * Decides which actions a selection of transfers allows and carries them out through the
 * TransfersMonitor. The availability check merges the answers for all selected ids into one set of
 * flags, so a set action flag says that at least one transfer qualifies, not that all do. The
 * suspend, resume and retry functions therefore test each id again and pass over those that do not
 * fit. Re-sending and opening a folder go through seams that may be empty, and the monitor itself
 * may be null, so each of these is checked before use.
 */
#include "core/transfers/transferactions.h"

#include "arch/Logger.h"
#include "core/common/seam.h"
#include "core/common/statushub.h"
#include "core/locations/locationmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "core/transfers/folderopener.h"
#include "core/transfers/transferresender.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <map>

namespace {

constexpr int32_t kIntegrityApiVersion = 35;

// Covers the running states of outgoing and incoming transfers alike, so one test serves both
// lists. Suspended and Stalled are left out because the availability check treats them as
// resumable.
bool isActive(uint32_t status)
{
    return status == monitor::Sending || status == monitor::Waiting || status == monitor::Held
        || status == monitor::Pending || status == monitor::Receiving;
}

TransfersMonitor* theMonitor()
{
    return TransfersMonitor::sSingleton.get();
}

const Location* findLocation(const QUuid& id)
{
    const LocationModel* model = LocationModel::sSingleton;
    return model && !id.isNull() ? model->findById(id) : nullptr;
}

// Null means either that the record carries no recvLocationId or that the id matches no known
// Location; mayResend looks for the key itself to tell the two apart.
const Location* receivingLocation(const monitor::Transfer& transfer)
{
    const auto it = transfer.userData.find("recvLocationId");
    return it == transfer.userData.end() ? nullptr : findLocation(QUuid::fromString(QString::fromStdString(it->second)));
}

// A text that is no unsigned decimal number, or one above 32 bits, reads 0.
uint32_t readApiVersion(const std::string& text)
{
    bool ok = false;
    const qulonglong value = QString::fromStdString(text).toULongLong(&ok, 10);
    return ok && value <= 4294967295ULL ? uint32_t(value) : 0;
}

// The incoming record's description is used when the outgoing one has none. Searching backwards
// from position 0 matches the prefix only at the very start of the text.
bool isWatchFolderTransfer(TransfersMonitor& monitor, const std::string& id)
{
    static const std::string prefix = "Watch folder sync from";
    std::string description = monitor.transfer(id)->description();
    if (description.empty())
        description = monitor.recvTransfer(id)->description();
    return description.rfind(prefix, 0) == 0;
}

QString translate(const char* text)
{
    // The context string is part of the key for looking up translations, so a different one would
    // leave these texts untranslated.
    return QCoreApplication::translate("TransfersWidget", text);
}

} // namespace

bool mayResend(const monitor::Transfer& transfer, bool requireReceiver)
{
    if (transfer.isTestTransfer())
        return false;
    const Location* sender = findLocation(transfer.reportingServer.locationId);
    if (!sender)
        return false;
    const bool hasReceiver = transfer.userData.count("recvLocationId") > 0;
    if (requireReceiver && !hasReceiver)
        return false;
    // A record that names a receiving Location needs that Location to be known even when
    // requireReceiver is false; a record that names none passes in that case.
    if (hasReceiver && !receivingLocation(transfer))
        return false;
    // The sending Location must be logged in as the transfer's owner, without token
    // authentication. The test for an empty user keeps a missing login from matching a record with
    // an empty owner.
    const LoginCredentials login = sender->credentials();
    return !login.tokenAuth() && !login.user().empty() && login.user() == transfer.owner;
}

bool qualifiesForIntegrityCheck(const monitor::Transfer& transfer)
{
    if (transfer.status != monitor::Complete || !transfer.manifest.filesObtained || transfer.isTestTransfer())
        return false;
    if (!findLocation(transfer.reportingServer.locationId) || !receivingLocation(transfer))
        return false;
    const auto version = transfer.userData.find("recvApiVersion");
    // A missing or unreadable receiver version becomes 0 and so fails the comparison below.
    const uint32_t recvVersion = version == transfer.userData.end() ? 0 : readApiVersion(version->second);
    return transfer.reportingServer.apiVersion >= kIntegrityApiVersion && recvVersion >= uint32_t(kIntegrityApiVersion);
}

TransferActionFlags transferActionAvailability(const TransferIds& ids, int kind)
{
    TransferActionFlags flags;
    // Set before the monitor is looked up, so it is right even when there is no monitor and the
    // other flags stay false.
    flags.hasSelection = !ids.empty();
    TransfersMonitor* monitor = theMonitor();
    if (!monitor)
        return flags;
    bool watchFolderSelected = false;
    for (const std::string& id : ids) {
        // An outgoing web transfer can only be cancelled, and only while its status is above
        // Error; the continue keeps it away from all the other checks.
        if (kind == OutgoingKind && monitor->transfer(id)->kind == "web") {
            if (monitor->transferStatus(id) > monitor::Error)
                flags.canCancel = true;
            continue;
        }
        if (isReceivedLocally(id))
            flags.canOpen = true;
        const uint32_t status = kind == IncomingKind ? monitor->recvTransferStatus(id) : monitor->transferStatus(id);
        if (isActive(status)) {
            // One match is enough, so the descriptions of later transfers are no longer looked up.
            if (!watchFolderSelected)
                watchFolderSelected = isWatchFolderTransfer(*monitor, id);
            flags.canSuspend = true;
            flags.canCancel = true;
        }
        if (status == monitor::Suspended || status == monitor::Stalled) {
            flags.canResume = true;
            flags.canCancel = true;
        }
        if (kind == OutgoingKind && status <= monitor::Error) {
            const auto record = monitor->transfer(id);
            if (mayResend(*record, true))
                flags.canRetry = true;
            if (qualifiesForIntegrityCheck(*record))
                flags.canCheckIntegrity = true;
        }
    }
    // One active watch folder transfer withdraws suspending for the whole selection. This has to
    // wait until after the loop, since a later active transfer would set the flag again.
    if (watchFolderSelected)
        flags.canSuspend = false;
    return flags;
}

void suspendTransfers(const TransferIds& ids)
{
    TransfersMonitor* monitor = theMonitor();
    for (const std::string& id : ids) {
        // The status is read afresh because it may have changed since the actions were offered.
        // Without a monitor it counts as Unknown, which also keeps the call below from using the
        // null pointer.
        const uint32_t status = monitor ? monitor->transferStatus(id) : monitor::Unknown;
        if (status == monitor::Sending || status == monitor::Pending)
            monitor->suspendTransfer(id);
    }
}

void resumeTransfers(const TransferIds& ids)
{
    TransfersMonitor* monitor = theMonitor();
    for (const std::string& id : ids) {
        if (monitor && monitor->transferStatus(id) == monitor::Suspended)
            monitor->resumeTransfer(id);
    }
}

void suspendRecvTransfers(const TransferIds& ids)
{
    TransfersMonitor* monitor = theMonitor();
    for (const std::string& id : ids) {
        const uint32_t status = monitor ? monitor->recvTransferStatus(id) : monitor::Unknown;
        if (status == monitor::Pending || status == monitor::Receiving)
            monitor->suspendRecvTransfer(id);
    }
}

void resumeRecvTransfers(const TransferIds& ids)
{
    TransfersMonitor* monitor = theMonitor();
    for (const std::string& id : ids) {
        const uint32_t status = monitor ? monitor->recvTransferStatus(id) : monitor::Unknown;
        if (status == monitor::Suspended || status == monitor::Stalled)
            monitor->resumeRecvTransfer(id);
    }
}

void retryTransfers(const TransferIds& ids)
{
    TransfersMonitor* monitor = theMonitor();
    if (!monitor)
        return;
    TransferResender* resender = Seam<TransferResender>::get();
    for (const std::string& id : ids) {
        const auto record = monitor->transfer(id);
        if (!mayResend(*record, false))
            continue;
        // Tested only after mayResend, so the warning appears only if some transfer could have
        // been sent again. Returning at once shows it a single time, however many are selected.
        if (!resender) {
            LOG_WARNING("Transfer %s is not sent again: nothing can start transfers here.", id.c_str());
            emit StatusHub::instance()->statusWarning(StatusMessage(translate("Sending transfers again is not available.")));
            return;
        }
        resender->resendTransfer(record);
    }
}

bool isReceivedLocally(const std::string& id)
{
    TransfersMonitor* monitor = theMonitor();
    return monitor && Location::isLocalId(monitor->transferLocations(id).second);
}

// The path comes from a server's report: only an existing local directory is handed to the
// desktop, never a file or a launcher it might run.
QUrl localFolderUrl(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    // Symbolic links are resolved first, and a path that does not exist gives an empty string. The
    // directory test then looks at the real target, so a link to a file is refused too.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isDir())
        return {};
    return QUrl::fromLocalFile(canonical);
}

void openTransferFolder(const std::string& id)
{
    // This is true only when a monitor exists, which is why theMonitor() is used below without
    // another check.
    if (!isReceivedLocally(id))
        return;
    const QUrl url = localFolderUrl(QString::fromStdString(theMonitor()->transfer(id)->destinationPath));
    if (url.isEmpty()) {
        LOG_WARNING("The destination of transfer %s is no local folder; nothing opened.", id.c_str());
        return;
    }
    if (FolderOpener* opener = Seam<FolderOpener>::get())
        opener->openFolder(url);
}

QString wranglerNote(const TransferIds& ids)
{
    TransfersMonitor* monitor = theMonitor();
    if (!monitor)
        return {};
    std::map<QString, int> owners; // QString order; names from the server, escaped for the rich text
    int total = 0;
    for (const std::string& id : ids) {
        const auto record = monitor->transfer(id);
        const monitor::ReportingServer& login = record->reportingServer;
        // Counts only records read through an elevated login whose owner is known and is someone
        // other than that login's user.
        if (!login.elevated || record->owner.empty() || record->owner == login.userName)
            continue;
        ++owners[QString::fromStdString(record->owner).toHtmlEscaped()];
        ++total;
    }
    if (total == 0)
        return {};
    QStringList entries;
    // With one transfer of user1 and three of user2 the entries are "user1" and "user2 (3)", and
    // the total of 4 selects "are".
    for (const auto& [owner, count] : owners)
        entries << (count == 1 ? owner : QStringLiteral("%1 (%2)").arg(owner).arg(count));
    const QString verb = total <= 1 ? translate("is") : translate("are");
    return QStringLiteral("<p><b>%1</b></p>")
        .arg(translate("%1 of these %2 owned by another user: %3. You can do this because your login is a wrangler, "
                       "and they will not be told.")
                 .arg(total)
                 .arg(verb)
                 .arg(entries.join(QStringLiteral(", "))));
}
