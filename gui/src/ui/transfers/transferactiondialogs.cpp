/*
 * Asks before deleting or cancelling transfers, and opens the integrity check for a single
 * transfer. The three confirming functions pass a Question form to confirm and, after a Yes, call
 * the monitor once per id; without a monitor they return before asking. runIntegrityCheck asks
 * nothing, but opens its dialog only when the transfer's record qualifies and both of its
 * Locations are found.
 */
#include "ui/transfers/transferactiondialogs.h"

#include "core/common/seam.h"
#include "core/locations/locationmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/userquestions.h"
#include "ui/diagnostics/integritycheckdialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>

namespace {

// The wording of one confirmation, held as untranslated literals. confirm translates them when it
// builds the dialog, so a caller can write the form inline.
struct Question {
    const char* title;
    const char* participle;
    const char* yes;
    bool wranglerNote;
};

QString translate(const char* text)
{
    return QCoreApplication::translate("TransfersWidget", text);
}

// The number of ids shapes the text and the labels of both buttons. Without a UserQuestions object
// in the seam nobody can be asked; the result is then false and the callers leave the transfers
// alone.
bool confirm(QWidget* parent, const TransferIds& ids, const Question& form)
{
    const int count = int(ids.size());
    QString text = MessageDialog::confirmationText(
        count, translate("transfer"), translate(form.participle),
        translate("For active transfers, there may be missing or incomplete files at the destination."));
    if (form.wranglerNote)
        text += wranglerNote(ids);
    MessageDialog question(translate(form.title), text, parent);
    question.mFrame->mBanner->mKind = DialogBanner::Kind::Alert;
    question.mFrame->mBanner->updateStyle(false);
    question.setButtonText(QDialogButtonBox::Yes, pluralize(count, translate(form.yes), QString()));
    question.setButtonText(QDialogButtonBox::No, pluralize(count, translate("Keep Transfer"), QString()));
    UserQuestions* questions = Seam<UserQuestions>::get();
    return questions && questions->ask(question) == QDialog::Accepted;
}

} // namespace

void confirmAndDeleteTransfers(QWidget* parent, const TransferIds& ids)
{
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    if (!monitor || !confirm(parent, ids, {"Delete Transfers", "deleted", "Delete Transfer", true}))
        return;
    for (const std::string& id : ids)
        monitor->deleteTransfer(id);
}

void confirmAndDeleteRecvTransfers(QWidget* parent, const TransferIds& ids)
{
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    if (!monitor || !confirm(parent, ids, {"Delete Transfers", "deleted", "Delete Transfer", false}))
        return;
    for (const std::string& id : ids)
        monitor->deleteRecvTransfer(id);
}

void confirmAndCancelTransfers(QWidget* parent, const TransferIds& ids)
{
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    if (!monitor || !confirm(parent, ids, {"Cancel Transfers", "cancelled", "Cancel Transfer", true}))
        return;
    for (const std::string& id : ids)
        monitor->cancelTransfer(id);
}

void runIntegrityCheck(QWidget* parent, const std::string& id)
{
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    const LocationModel* locations = LocationModel::sSingleton;
    if (!monitor || !locations)
        return;
    const auto record = monitor->transfer(id);
    const Location* sender = locations->findById(record->reportingServer.locationId);
    const auto recvId = record->userData.find("recvLocationId");
    // The receiver is found through the recvLocationId entry of the user data, so a transfer
    // without that entry ends here. The test against end() must come before recvId is dereferenced
    // below.
    if (!sender || !record->manifest.filesObtained || record->isTestTransfer() || recvId == record->userData.end())
        return;
    const Location* receiver = locations->findById(QUuid::fromString(QString::fromStdString(recvId->second)));
    if (!receiver)
        return;
    // Declared before the dialog and so destroyed after it: the dimmer spans the whole modal
    // exec().
    ModalDimmer dimmer;
    IntegrityCheckDialog dialog(record, *sender, *receiver, parent);
    dialog.exec();
}
