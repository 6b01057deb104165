/*
 * Turns a drop, or a finished transfer to be sent again, into a request entry that TransferStarts
 * queues. A drop looks up both Locations, takes over the options kept for the receiving panel,
 * runs the preview if one is wanted, and then starts the transfer, keeps its items for more drops
 * or discards them. Kept entries live in mPending, one per receiving panel, and
 * mPendingButtonPanel names the one the button reopens. Changes to that map are followed by a new
 * count on the button, so the two stay in step. Reopening goes through startTransfer again, just
 * as a fresh drop does.
 */
#include "ui/sendreceive/start/dropstarts.h"

#include "core/browser/connection/apiselectionmodel.h"
#include "core/locations/locationmodel.h"
#include "core/sendreceive/startoutcome.h"
#include "core/sendreceive/starttransferfilesonebyonerequest.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/sendreceive/start/transferstarts.h"
#include "ui/sendreceive/transferstartdialog.h"
#include "widgets/src/apptheme.h"

#include <QCheckBox>
#include <QPointer>

namespace {

StatusMessage colouredMessage(const QString& text)
{
    StatusMessage message(text);
    message.hasOwnColour = true;
    message.colour = AppTheme::color("ui_3");
    return message;
}

} // namespace

// The page is the QObject parent, which deletes this object, and its window is the parent of the
// preview dialog. The starts object and the check box are borrowed and used without null checks,
// so both must outlive the calls made here.
DropStarts::DropStarts(TransferStarts* starts, QCheckBox* startImmediately, QWidget* page)
    : QObject(page)
    , mStarts(starts)
    , mStartImmediately(startImmediately)
    , mPage(page)
{
}

DropStarts::~DropStarts() = default;

bool DropStarts::startImmediately() const
{
    // The check box itself holds the setting and no copy is kept, so a click by the user and a
    // call of setStartImmediately both count for the next drop.
    return mStartImmediately->isChecked();
}

void DropStarts::setStartImmediately(bool on)
{
    mStartImmediately->setChecked(on);
}

void DropStarts::startTransfer(LocationPanel* receivingPanel, const Location::ID& source,
                               const Location::ID& destination, const QList<FilesData>& items,
                               const boost::filesystem::path& destinationFolder, Qt::KeyboardModifiers modifiers)
{
    const LocationModel* model = LocationModel::sSingleton;
    const Location* sendFound = model ? model->findById(source) : nullptr;
    const Location* recvFound = model ? model->findById(destination) : nullptr;
    // The panel's list is cleared only if the panel keeps no entry; kept items stay listed because
    // their entry still exists and can be reopened.
    if (!sendFound || !recvFound) {
        emit statusWarning(StatusMessage(tr("Transfer not started: a Location of the panels is no longer known.")));
        if (!pendingOf(receivingPanel) && receivingPanel)
            receivingPanel->clearFiles();
        return;
    }
    // Copies: the model may change while the preview runs.
    const Location sending = *sendFound;
    const Location receiving = *recvFound;
    // Becomes null if the panel is destroyed while the preview runs. After the preview the raw
    // pointer serves only as a key into mPending and is not dereferenced.
    QPointer<LocationPanel> panel(receivingPanel);

    int symlinkOptions = sending.mUseCustomSymlinkOptions ? int(sending.mSymlinkOptions) : 1;
    int transferFlags = int(sending.mTransferFlags);
    bool oneByOne = sending.mTransferFilesIndividually;
    std::map<std::string, QString> userData = dropUserData(items, sending.mName, destinationFolder, receiving.mName);
    QString urgency = QStringLiteral("medium");
    QString inclusion;
    QString exclusion;
    // An entry kept for this panel overrides the sending Location's defaults set above, so a
    // further drop goes on with the options of the earlier preview. oneByOne and userData are not
    // part of this and are built anew for each drop.
    const TransferRequestParamsPtr kept = pendingOf(receivingPanel);
    if (kept) {
        transferFlags = kept->transferFlags;
        inclusion = kept->inclusion;
        exclusion = kept->exclusion;
        symlinkOptions = kept->symlinkOptions;
        urgency = kept->urgency;
    }
    QList<FilesData> startItems = items;

    if (!wantsPreview(modifiers, startImmediately())) {
        // The panel's list holds every pending item, so they all go with this start; nothing is
        // left for the pending button to reopen.
        if (panel)
            panel->clearFiles();
        dropPending(receivingPanel);
    } else {
        ModalDimmer dimmer;
        TransferStartDialog dialog(sending, receiving, kept != nullptr, items, startImmediately(), symlinkOptions,
                                   transferFlags, oneByOne, inclusion, exclusion, userData, urgency, mPage->window());
        // exec runs a nested event loop: panels, Locations and mPending can all change before it
        // returns.
        const int code = dialog.exec();
        // Read for every outcome, not just acceptance, because items and filters edited in the
        // preview are also what gets kept when the user goes back to add files.
        startItems = dialog.topLevelItems();
        exclusion = dialog.exclusions();
        inclusion = dialog.inclusions();
        // What a kept entry remembers of this preview.
        auto keptOptions = std::make_shared<TransferRequestParams>(
            nullptr, panel.data(), nullptr, nullptr, source, destination, startItems, destinationFolder, false,
            dialog.transferFlags());
        keptOptions->inclusion = inclusion;
        keptOptions->exclusion = exclusion;
        keptOptions->symlinkOptions = dialog.symlinkOptions();
        keptOptions->urgency = dialog.urgency();
        if (code == QDialog::Accepted) {
            dropPending(receivingPanel);
            if (panel)
                panel->clearFiles();
            if (startItems.isEmpty())
                emit statusWarning(StatusMessage(tr("No items to transfer.")));
            // Only an accepted preview changes the header's switch; the other outcomes leave it as
            // it was.
            setStartImmediately(dialog.startImmediately());
            symlinkOptions = dialog.symlinkOptions();
            transferFlags = dialog.transferFlags();
            oneByOne = dialog.transferIndividually();
            urgency = dialog.urgency();
            dialog.updateUserData(userData);
        } else if (code == TransferStartDialog::kAddFiles) {
            // Unlike Escape, this replaces the options of an earlier kept entry with those just
            // set in the dialog.
            keepItemsPending(panel, keptOptions, startItems);
            return;
        } else if (code == QDialog::Rejected && pendingOf(panel) && !startItems.isEmpty()) {
            // Escape keeps what was pending with the options it had.
            keepItemsPending(panel, nullptr, startItems);
            return;
        } else {
            // Reached by Escape when nothing was kept before or the list was emptied, and by any
            // other dialog code.
            cancelPending(panel);
            return;
        }
    }

    // If the panel was destroyed during the preview the start still goes ahead, with a null panel
    // and a null selection in the entry.
    auto entry = std::make_shared<TransferRequestParams>(nullptr, panel.data(), nullptr,
                                                         panel ? panel->registry()->selectedApi() : nullptr, source,
                                                         destination, startItems, destinationFolder, false,
                                                         transferFlags);
    entry->inclusion = inclusion;
    entry->exclusion = exclusion;
    entry->symlinkOptions = symlinkOptions;
    entry->urgency = urgency;
    const auto name = userData.find("name");
    // userData is searched after the dialog had its chance to update it. A missing or empty name
    // falls back to the sending Location's name.
    entry->requestName = name != userData.end() && !name->second.isEmpty() ? name->second : sending.mName;
    entry->request = oneByOne ? makeStartTransferFilesOneByOneRequest(sending, entry->requestName)
                              : makeStartTransferRequest(sending, entry->requestName);
    entry->request->setTransfer(source, destination, startItems, exclusion, inclusion, destinationFolder,
                                boost::filesystem::path(), symlinkOptions, transferFlags, userData);
    entry->request->setUrgency(urgency);
    mStarts->startCurrent(entry, true);
}

// Needs no panel and no preview. The sender is the Location that reported the transfer and the
// receiver is read from the transfer's user data; both must still be in the model, otherwise
// nothing is queued.
void DropStarts::resendTransfer(const std::shared_ptr<monitor::Transfer>& transfer)
{
    const LocationModel* model = LocationModel::sSingleton;
    if (!transfer || !model)
        return;
    const Location::ID sendId = transfer->reportingServer.locationId;
    const Location* sending = model->findById(sendId);
    if (!sending)
        return;
    if (transfer->isTestTransfer()) {
        emit statusWarning(StatusMessage(tr("Cannot re-send a diagnosis test transfer.")));
        return;
    }
    const auto recv = transfer->userData.find("recvLocationId");
    if (recv == transfer->userData.end()) {
        emit statusWarning(StatusMessage(tr("Cannot start re-transfer: missing receiver data.")));
        return;
    }
    const Location::ID recvId(QString::fromStdString(recv->second));
    if (recvId.isNull() || !model->findById(recvId))
        return;
    const auto name = transfer->userData.find("name");
    // The transfer itself goes to setResend below, so the entry carries no real paths: its list
    // has a single default element and its folder is empty.
    auto entry = std::make_shared<TransferRequestParams>(nullptr, nullptr, nullptr, nullptr, sendId, recvId,
                                                         QList<FilesData>{FilesData()}, boost::filesystem::path(),
                                                         false, int(sending->mTransferFlags));
    entry->requestName = name != transfer->userData.end() && !name->second.empty()
                             ? QString::fromStdString(name->second)
                             : sending->mName;
    entry->request = makeStartTransferRequest(*sending, entry->requestName);
    entry->request->setResend(transfer, sendId, recvId);
    mStarts->startCurrent(entry, false);
}

// Items kept for more drops

TransferRequestParamsPtr DropStarts::pendingOf(const LocationPanel* panel) const
{
    // Compares addresses only, so a null panel is a valid question. It finds nothing, since
    // keepItemsPending refuses null keys.
    const auto found = mPending.find(panel);
    return found == mPending.end() ? nullptr : found->second;
}

void DropStarts::keepItemsPending(LocationPanel* receivingPanel, const TransferRequestParamsPtr& options,
                                  const QList<FilesData>& items)
{
    // A panel closed while its preview ran keeps nothing.
    if (!receivingPanel)
        return;
    // operator[] creates an empty slot for a panel that kept nothing so far. Null options mean
    // that the old ones stay; if there are none either, the slot is erased again, so that
    // showPendingButton never meets a null entry.
    TransferRequestParamsPtr& kept = mPending[receivingPanel];
    if (options)
        kept = options;
    if (kept)
        kept->files = items;
    else
        mPending.erase(receivingPanel);
    mPendingButtonPanel = receivingPanel;
    receivingPanel->setFiles(items);
    showPendingButton();
    emit statusMessage(colouredMessage(tr("File list preserved. New drops will add files to the transfer.")));
}

void DropStarts::cancelPending(LocationPanel* receivingPanel)
{
    dropPending(receivingPanel);
    if (receivingPanel)
        receivingPanel->clearFiles();
    emit statusWarning(StatusMessage(tr("Transfer cancelled.")));
}

void DropStarts::dropPending(const LocationPanel* panel)
{
    mPending.erase(panel);
    // When the button's own panel lets go, the button turns to the first remaining key. That is
    // the lowest address, not the latest kept, which makes no difference while at most one other
    // panel keeps items.
    if (mPendingButtonPanel == panel)
        mPendingButtonPanel = mPending.empty() ? nullptr : mPending.begin()->first;
    showPendingButton();
}

void DropStarts::clearPending()
{
    // Asked before the map is cleared, so the message appears only if something was really kept.
    if (keepPending())
        emit statusMessage(colouredMessage(tr("Transfer location has been changed. Pending files cleared.")));
    mPending.clear();
    mPendingButtonPanel = nullptr;
    mStarts->dropKept();
}

void DropStarts::showPendingButton()
{
    int kept = 0;
    // With 2 items kept for one panel and 3 for the other, kept is 5; if 4 more are queued, the
    // button shows 9.
    for (const auto& [panel, entry] : mPending)
        kept += int(entry->files.size());
    mStarts->showKept(kept, !mPending.empty());
}

void DropStarts::reopenPendingTransfer()
{
    // Only the entry whose items wait, and only while its panel is still there.
    const TransferRequestParamsPtr pending = pendingParams();
    if (!pending)
        return;
    auto* panel = qobject_cast<LocationPanel*>(pending->receivingPanel.data());
    if (!panel)
        return;
    // The local pointer keeps the entry alive during this call: startTransfer receives references
    // into it and may erase it from mPending on the way.
    startTransfer(panel, pending->sendLocationId, pending->recvLocationId, pending->files, pending->destinationFolder,
                  Qt::ShiftModifier);
}
