// The main window's handlers that follow links and URLs, run the settings dialog and announce
// finished transfers.
#include "ui/mainwindow/mainwindow.h"

#include "arch/Logger.h"
#include "core/locations/locationmodel.h"
#include "core/monitor/transfer.h"
#include "core/monitor/transfersmonitor.h"
#include "core/values/linkurl.h"
#include "core/values/texts/bytesize.h"
#include "core/values/texts/formatduration.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/mainwindow/navbarwidget.h"
#include "ui/mainwindow/settingsdialog.h"
#include "ui/sendreceive/createtransferfromlinkdialog.h"
#include "ui/sendreceive/links/sendreceivelinks.h"
#include "ui/sendreceive/sendreceivewidget.h"
#include "widgets/src/application.h"

#include <QLocale>
#include <QSettings>

namespace {

// QUrl keeps schemes in lower case, so this text also matches a link typed with capitals.
const QString kLinkScheme = QStringLiteral("velmorant");

} // namespace

// Sorts a link in two stages: linkAction() picks the kind, then isLinkUrl() checks the form that
// kind needs. A link that fails either one ends as a single status error and opens no dialog.
void MainWindow::handleUrl(const QUrl& url)
{
    // Links may carry a password or a token: messages show the URL without them.
    const QString shown = shownUrlText(url);
    // Holds the shown text by reference, so it must not outlive this call. It returns nothing,
    // which lets each check report and leave in one statement; simplified() folds line breaks so
    // that the message stays on one line.
    const auto reject = [this, &shown](const QString& text) {
        emit statusError(StatusMessage(text.arg(shown).simplified()));
    };
    if (!url.isValid() || url.scheme() != kLinkScheme)
        return reject(tr("Not a Velmorant URL: '%1'."));
    switch (linkAction(url)) {
    case LinkAction::Download:
        if (!isLinkUrl(url, LinkAction::Download, 0))
            return reject(tr("Not a valid download URL: '%1'."));
        return downloadFromLink(url);
    case LinkAction::Open:
        if (!isLinkUrl(url, LinkAction::Open, 0))
            return reject(tr("Not a valid shared folder URL: '%1'."));
        return runLinkDialogFor(CreateTransferFromLinkDialog::SharedFolderLink, url);
    // The scheme was right, but the link names no known action.
    case LinkAction::Unknown:
        return reject(tr("Not a token or connect URL: '%1'."));
    case LinkAction::Connect:
        if (!isLinkUrl(url, LinkAction::Connect, 1))
            return reject(tr("Not a valid connect URL: '%1'."));
        return runLinkDialogFor(CreateTransferFromLinkDialog::ConnectLink, url);
    }
}

// Asking the bar for the page first makes all pages that are still waiting, so a link that arrives
// during startup finds its target. The page can still be null while a page step is running; the
// link is then dropped without a message.
void MainWindow::runLinkDialogFor(int kind, const QUrl& url)
{
    SendReceiveWidget* page = mNavBar->sendReceiveWidget();
    if (!page)
        return;
    bool connected = false;
    {
        // The inner block ends the dimmer once the dialog and the connection attempt are over,
        // before the panel is switched.
        ModalDimmer dimmer;
        connected =
            page->links()->connectFromLink(CreateTransferFromLinkDialog::getLinkFor(kind, url, zx::Application::mainWindow()));
    }
    // Without a connection the user stays on the page that was showing.
    if (connected)
        mNavBar->showSendReceivePanel();
}

// Works like runLinkDialogFor(), but the link starts a transfer instead of a connection, so
// success leads to the transfers panel.
void MainWindow::downloadFromLink(const QUrl& url)
{
    SendReceiveWidget* page = mNavBar->sendReceiveWidget();
    if (!page)
        return;
    bool queued = false;
    {
        ModalDimmer dimmer;
        queued = page->links()->startDownloadFromLink(CreateTransferFromLinkDialog::getLinkFor(
            CreateTransferFromLinkDialog::DownloadLink, url, zx::Application::mainWindow()));
    }
    if (queued)
        mNavBar->showTransfersPanel();
}

// One dialog takes all three kinds of link, combined as flags, so the kind is only known from the
// link that comes back.
void MainWindow::openPasteLinkDialog()
{
    CreateTransferFromLinkDialog::Result result;
    {
        ModalDimmer dimmer;
        result = CreateTransferFromLinkDialog::getLink(CreateTransferFromLinkDialog::DownloadLink
                                                           | CreateTransferFromLinkDialog::SharedFolderLink
                                                           | CreateTransferFromLinkDialog::ConnectLink,
                                                       this);
    }
    SendReceiveWidget* page = mNavBar->sendReceiveWidget();
    // Any other exec value ends here, before the returned link is looked at.
    if (result.exec != 1 || !page)
        return;
    switch (linkAction(result.link)) {
    case LinkAction::Download:
        page->links()->startDownloadFromLink(result);
        mNavBar->showTransfersPanel();
        break;
    case LinkAction::Open:
    case LinkAction::Connect:
        page->links()->connectFromLink(result);
        mNavBar->showSendReceivePanel();
        break;
    case LinkAction::Unknown:
        break;
    }
}

void MainWindow::downloadSharedFiles()
{
    SendReceiveWidget* page = mNavBar->sendReceiveWidget();
    if (page && page->downloadSharedFiles())
        mNavBar->showTransfersPanel();
}

// There is no URL to start from, so the dialog asks for one and is limited to shared folder links.
void MainWindow::uploadToSharedPath()
{
    SendReceiveWidget* page = mNavBar->sendReceiveWidget();
    if (!page)
        return;
    bool connected = false;
    {
        ModalDimmer dimmer;
        connected = page->links()->connectFromLink(
            CreateTransferFromLinkDialog::getLink(CreateTransferFromLinkDialog::SharedFolderLink, this));
    }
    if (connected)
        mNavBar->showSendReceivePanel();
}

void MainWindow::showApplicationSettings()
{
    ModalDimmer dimmer;
    SettingsDialog::run(this);
    // The theme is read back from the settings once the dialog has closed. Only 1 means light; a
    // missing entry or any other number gives dark.
    const int variant = QSettings().value(QStringLiteral("theme/variant"), 0).toInt();
    if (auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance()))
        app->applyTheme(variant == 1 ? AppTheme::Light : AppTheme::Dark);
    // Must follow applyTheme(), because it takes over the variant now in force. It also stops the
    // bar's theme timer, which could otherwise put an earlier toggle over this choice.
    mNavBar->syncThemeButton();
}

// Builds the text from its arguments alone. A failure with the message "disk full" reads "Transfer
// failed. error: disk full;" followed by the route between the two names.
QString MainWindow::transferFinishedText(const monitor::Transfer& transfer, monitor::Status status,
                                         const QString& sendName, const QString& recvName)
{
    const QString route = QStringLiteral("%1 \u279B %2").arg(sendName, recvName);
    if (status == monitor::Error) {
        QString text = tr("Transfer failed. ");
        // With no message the "error:" part is left out and the route follows directly.
        if (!transfer.errorMessage.empty())
            text += tr("error: %1; ").arg(QString::fromStdString(transfer.errorMessage));
        return (text + route).simplified();
    }
    // One file gives "1 file" and two give "2 files". The cast below picks a single QLocale
    // overload, since uint64_t is not the same basic type on every platform.
    const uint64_t files = transfer.manifest.totalFiles;
    // One arg() call: a Location name holding "%2" must not take the next value.
    const QString text = tr("Transfer complete! ")
        + QStringLiteral("%1 | %2 file%3, %4 bytes | time: %5")
              .arg(route, QLocale().toString(qulonglong(files)), files > 1 ? QStringLiteral("s") : QString(),
                   ByteSize{transfer.totalBytes, 2}.toString(),
                   formatDuration(transfer.metrics.elapsedMs, 0, QString()));
    return text.simplified();
}

// Announces nothing unless the transfer and both Locations can still be found, so a transfer whose
// Location has been removed in the meantime ends without a message.
void MainWindow::onTransferFinished(const zx::velmorant::TransferId& id, monitor::Status status,
                                    const QUuid& sendLocationId, const QUuid& recvLocationId)
{
    if (!TransfersMonitor::sSingleton || !LocationModel::sSingleton)
        return;
    // The shared pointer keeps the transfer alive while its text is built, even if the monitor
    // lets go of it.
    const std::shared_ptr<monitor::Transfer> transfer = TransfersMonitor::sSingleton->transfer(id);
    const Location* sender = LocationModel::sSingleton->findById(sendLocationId);
    const Location* receiver = LocationModel::sSingleton->findById(recvLocationId);
    if (!transfer || !sender || !receiver)
        return;
    const StatusMessage message(transferFinishedText(*transfer, status, sender->mName, receiver->mName));
    emit statusNotification(message);
    // A failure also stays on the status line, where the user looks, with its reason.
    if (status == monitor::Error)
        emit statusError(message);
}
