/*
 * Runs link creation from the options dialog to the finished link, in the same steps for downloads
 * and shared folders. Each flow copies the accepted options into a request, and runRequest then
 * blocks the flow, though not the window's events, until the request ends, times out or is
 * cancelled. A finished request may still have failed, so its error and then its token are checked
 * before the URL is built and shown. Each way out sets the status text and returns the matching
 * outcome.
 */
#include "ui/links/createlinkflows.h"

#include "core/links/createdownloadlinkrequest.h"
#include "core/links/createuploadlinkrequest.h"
#include "core/links/linkchoices.h"
#include "core/links/linkrequestwait.h"
#include "core/locations/location.h"
#include "core/values/linkurl.h"
#include "core/values/privatestring.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/common/validatedlineedit.h"
#include "ui/links/createdownloadlinkdialog.h"
#include "ui/links/createuploadlinkdialog.h"
#include "ui/links/downloadlinkdialog.h"
#include "ui/links/uploadlinkdialog.h"
#include "widgets/src/application.h"

#include "ui_createdownloadlinkdialog.h"
#include "ui_createuploadlinkdialog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>

namespace {

// Free functions have no tr of their own, so the translations of these texts are looked up under
// this fixed context.
QString tr(const char* text)
{
    return QCoreApplication::translate("CreateLinkFlows", text);
}

// The passphrase leaves the field in protected form only; the clear copies are overwritten.
QByteArray takePassphrase(QLineEdit* field)
{
    QString text = field->text();
    // QString copies share one buffer. Were the field still holding the text, fill would detach
    // and overwrite a new copy, so the field is emptied first.
    field->clear();
    // No passphrase gives an empty array, which the flows later read as no password required.
    const QByteArray protectedForm = text.isEmpty() ? QByteArray() : PrivateString::encryptQString(text);
    text.fill(QChar(0));
    return protectedForm;
}

// Builds a request for the server that location describes. The deleter stays with the shared
// pointer even when runRequest converts it to the base type, so whichever holder lets go last
// releases the request through it.
template <typename Request>
std::shared_ptr<Request> newRequest(const Location& location)
{
    return std::shared_ptr<Request>(new Request(location.mAddress.toStdString(), location.mApiControlPort,
                                                location.credentials(), location.hostIdentityForCheck(),
                                                location.certificateCheck()),
                                    AsyncAPIRequest::Deleter());
}

QString timeOutText(const QString& what, int limitMs)
{
    // The division drops fractions: 30000 ms is shown as 30 seconds, 1500 ms as 1.
    return tr("Could not create %1: the server did not answer within %2 seconds. The link may have been made all "
              "the same; the shared links page lists it.")
        .arg(what)
        .arg(limitMs / 1000);
}

// A server that is slow to answer gets a notice with Cancel; a quick answer shows none.
constexpr int kWaitNoticeDelayMs = 400;

// Runs the request to its end, to the time limit or until the user cancels; false (and the text
// set) when it did not finish.
bool runRequest(const std::shared_ptr<AsyncAPIRequest>& request, int limitMs, const QString& what, QString& text,
                bool* mayExist)
{
    if (!request->startOnce()) {
        text = timeOutText(what, limitMs);
        return false;
    }
    LinkRequestWait wait(request);
    MessageDialog notice(tr("Please Wait"), tr("<p>Creating the %1 on the server...</p>").arg(what),
                         zx::Application::mainWindow());
    notice.setObjectName(QStringLiteral("linkWaitNotice"));
    notice.setProperty("waitNotice", true);
    notice.setOkOnly();
    notice.setButtonText(QDialogButtonBox::Yes, tr("Cancel"));
    // finished is emitted however the notice is closed, so dismissing it by key cancels the wait
    // just as its button does.
    QObject::connect(&notice, &QDialog::finished, &wait, &LinkRequestWait::cancel);
    // The notice is the timer's context object. If the answer comes within the delay, the notice
    // is destroyed on return and the timer never runs the lambda, whose reference would be
    // dangling. open returns at once, where exec would hold up the wait in a nested loop.
    QTimer::singleShot(kWaitNoticeDelayMs, &notice, [&notice] { notice.open(); });
    const LinkRequestWait::Outcome outcome = wait.run(limitMs);
    // Once run has returned, closing the notice must no longer count as a cancel.
    QObject::disconnect(&notice, &QDialog::finished, &wait, &LinkRequestWait::cancel);
    // Finished means that the request ended, not that a link exists; the callers still check
    // mError and mToken.
    if (outcome == LinkRequestWait::Finished)
        return true;
    text = outcome == LinkRequestWait::Cancelled
        ? tr("Stopped waiting for the %1. It may have been made all the same; the shared links page lists it.")
              .arg(what)
        : timeOutText(what, limitMs);
    // Set after a cancel as well as after a timeout, since the request was already under way. It
    // is left untouched otherwise, so the caller must initialise it.
    if (mayExist)
        *mayExist = true;
    return false;
}

} // namespace

// params.location must not be null. The dimmer is a local of the whole function, so the window
// stays dimmed from the options dialog until the link dialog closes.
int createDownloadLink(const CreateDownloadLinkParams& params, QString& text, bool* mayExist)
{
    ModalDimmer dimmer;
    Location& location = *params.location;
    QWidget* parent = zx::Application::mainWindow();
    const LinkAddressInputs addresses =
        linkAddressInputs(params.actualAddress, params.expectedAddress, params.preferredAddress);

    auto request = newRequest<CreateDownloadLinkRequest>(location);
    QString description;
    QString linkAddress;
    {
        // The dialog lives in its own block, so it is gone before the wait begins; what is needed
        // later is copied out first.
        CreateDownloadLinkDialog dialog(parent, &location, location.mAddress, addresses.expected,
                                        addresses.preferred, !params.serverWebShareUrl.empty());
        if (dialog.exec() != QDialog::Accepted) {
            text = tr("Download link creation cancelled.");
            return LinkCancelled;
        }
        // The clock is read after exec returns, so time spent in the dialog does not shift the
        // limit.
        request->mTimeLimitSeconds = expiryTimeLimitSeconds(QDateTime::currentDateTime(), dialog.expiryDate());
        request->mPassword = takePassphrase(dialog.ui->passphrase->lineEdit());
        description = dialog.ui->description->lineEdit()->text();
        linkAddress = dialog.ui->serverAddressComboBox->currentText();
    }
    // Judged by the protected form, because takePassphrase has already emptied the field.
    const bool passwordRequired = !request->mPassword.isEmpty();
    request->mFileMappings = params.fileMappings;
    request->mDescription = description.toStdString();
    request->mDownloadLimit = 0;
    request->mLinkAddress = linkAddress.toStdString();

    if (!runRequest(request, params.waitLimitMs, tr("download link"), text, mayExist))
        return LinkFailed;
    // The error comes first because it carries a reason to show. An empty token without an error
    // still means failure, since the URL needs the token.
    if (!request->mError.isEmpty()) {
        text = tr("Could not create download link: %1").arg(request->mError);
        return LinkFailed;
    }
    if (request->mToken.isEmpty()) {
        text = tr("Could not create download link.");
        return LinkFailed;
    }
    const QUrl url = makeLinkUrl(LinkAction::Download, linkAddress, location.mApiControlPort, request->mToken,
                                 QString(), QString());
    // The status line shows the link with its token hidden; the dialog below holds it whole.
    text = tr("Download link created: %1").arg(shownUrlText(url));

    WebShareInfo web;
    // The address comes from the finished request; the one in params merely told the options
    // dialog that a web share exists.
    web.webShareUrl = QString::fromStdString(request->mServerWebShareUrl);
    web.containsS3Files = request->mContainsS3Files;
    web.webShareWarnSize = request->mServerWebShareWarnSize;
    web.webLinkId = request->mWebLinkId;
    DownloadLinkDialog shown(parent, url.toString(), QString::fromStdString(location.credentials().user()),
                             description, request->mTotalFiles, request->mTotalSize, request->mExpiryTime,
                             passwordRequired, web);
    shown.exec();
    return LinkCreated;
}

// Differs from the download flow in its options: apiVersion decides which permissions are offered,
// and the folder path can be edited before acceptance.
int createUploadLink(const CreateUploadLinkParams& params, QString& text, int apiVersion, bool* mayExist)
{
    ModalDimmer dimmer;
    Location& location = *params.location;
    QWidget* parent = zx::Application::mainWindow();
    const LinkAddressInputs addresses =
        linkAddressInputs(params.actualAddress, params.expectedAddress, params.preferredAddress);

    auto request = newRequest<CreateUploadLinkRequest>(location);
    QString description;
    QString linkAddress;
    {
        CreateUploadLinkDialog dialog(parent, &location, location.mAddress, addresses.expected, addresses.preferred,
                                      apiVersion);
        dialog.ui->path->lineEdit()->setText(params.path);
        uint32_t expiry = 0;
        // The expiry is read only after acceptance. If it cannot be read, the flow ends as
        // cancelled and no request is sent.
        if (dialog.exec() != QDialog::Accepted || !dialog.expirySeconds(&expiry)) {
            text = tr("Shared folder creation cancelled.");
            return LinkCancelled;
        }
        // Read back from the field, because the user may have changed the path given in params.
        request->mPath = dialog.ui->path->lineEdit()->text().toStdString();
        request->mTimeLimitSeconds = expiry;
        request->mPassword = takePassphrase(dialog.ui->passphrase->lineEdit());
        request->mPermissions = uploadPermissionMask(dialog.permissions());
        description = dialog.ui->description->lineEdit()->text();
        linkAddress = dialog.ui->serverAddressComboBox->currentText();
    }
    const bool passwordRequired = !request->mPassword.isEmpty();
    request->mDescription = description.toStdString();
    request->mLinkAddress = linkAddress.toStdString();

    if (!runRequest(request, params.waitLimitMs, tr("shared folder"), text, mayExist))
        return LinkFailed;
    if (!request->mError.isEmpty()) {
        text = tr("Could not create shared folder: %1").arg(request->mError);
        return LinkFailed;
    }
    if (request->mToken.isEmpty()) {
        text = tr("Could not create shared folder.");
        return LinkFailed;
    }
    // A shared folder link carries the Open action, where the other flow uses Download.
    const QUrl url =
        makeLinkUrl(LinkAction::Open, linkAddress, location.mApiControlPort, request->mToken, QString(), QString());
    text = tr("Folder shared: %1").arg(shownUrlText(url));
    UploadLinkDialog shown(parent, url.toString(), QString::fromStdString(location.credentials().user()),
                           description, request->mExpiryTime, passwordRequired);
    shown.exec();
    return LinkCreated;
}
