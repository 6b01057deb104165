/*
 * Carries links in both directions between the user, the Location model and the servers. A link
 * received through the dialog ends either as a listed Location, for connect and open links, or as
 * a temporary Location with a queued start, for download links. Requests from a panel arrive
 * through connectPanel, are checked, and become a shared link or a watch folder automation. Their
 * outcome leaves as status signals and, on success, as a request to refresh the views. Both
 * directions look Locations up in the model singleton, and downloads go to the TransferStarts
 * object given at construction.
 */
#include "ui/sendreceive/links/sendreceivelinks.h"

#include "core/common/localserver.h"
#include "core/common/seam.h"
#include "core/locations/locationmodel.h"
#include "core/locations/locationsui.h"
#include "core/sendreceive/starttransferrequest.h"
#include "core/sendreceive/transferrequestparams.h"
#include "core/sendreceive/watchfolderautomationui.h"
#include "core/values/linkurl.h"
#include "core/values/privatestring.h"
#include "ui/browser/panel/locationcombobox.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/userquestions.h"
#include "ui/links/createlinkflows.h"
#include "ui/sendreceive/start/transferstarts.h"
#include "widgets/src/application.h"

#include <QDialogButtonBox>
#include <QMainWindow>

SendReceiveLinks::SendReceiveLinks(TransferStarts* starts, QWidget* page)
    : QObject(page)
    , mStarts(starts)
    , mPage(page)
{
}

QWidget* SendReceiveLinks::dialogParent()
{
    // The main window is preferred as parent; while there is none, the page's own top-level window
    // stands in.
    QWidget* main = zx::Application::mainWindow();
    return main ? main : mPage->window();
}

bool SendReceiveLinks::connectFromLink(const CreateTransferFromLinkDialog::Result& result)
{
    LocationModel* model = LocationModel::sSingleton;
    // A dismissed dialog leaves exec at 0, so it ends here before anything is read from the link.
    if (result.exec != 1 || !model)
        return false;
    const QUrl& link = result.link;
    // The two link kinds are told apart because they differ below: an open link's passphrase is
    // compared with the stored one, while a connect link that matches a listed Location just
    // selects it.
    const bool openLink = isLinkUrl(link, LinkAction::Open, 0);
    const bool connectLink = link.isValid() && link.scheme() == QLatin1String("velmorant")
        && linkAction(link) == LinkAction::Connect;
    if (!openLink && !connectLink)
        return false;
    // A connect link may carry its password itself; the dialog's passphrase goes first.
    QByteArray passphrase = result.passphrase;
    if (passphrase.isEmpty()) {
        // FullyDecoded turns percent escapes back into characters, so "a%20b" in the link is taken
        // as the password "a b".
        QString inLink = link.password(QUrl::FullyDecoded);
        passphrase = inLink.isEmpty() ? QByteArray() : PrivateString::encryptQString(inLink);
        // The overwrite has to follow the encryption, which still needs the characters.
        inLink.fill(QChar(0));
    }
    Location location;
    if (!Location::fromLinkUrl(link, passphrase, location))
        return false;
    // No match means a new Location. The second argument of addLocationFromLink tells the two
    // outcomes apart: false here for a new one, true at the end for one already listed.
    const Location* listed = model->findMatching(location);
    if (!listed)
        return model->addLocationFromLink(location, false);
    // Works on a copy, since the question and the edit below can change the model while this
    // function still needs the old values and the id.
    const Location matching = *listed;
    if (openLink) {
        // With equal passphrases nothing is asked or changed. With different ones, "Replace"
        // writes the new passphrase and any other answer opens the editor; if editLocation returns
        // false, the whole connect ends with false and no Location is selected.
        const bool same = PrivateString::equal(matching.mLogin.password(), passphrase);
        if (!same && !askToReplacePassphrase(matching)) {
            if (!model->editLocation(matching.mId))
                return false;
        } else if (!same) {
            const LoginCredentials& old = matching.mLogin;
            // Only the passphrase is exchanged; user, token authentication and token session are
            // carried over from the listed login.
            const LoginCredentials replaced(old.tokenAuth(), old.user(), old.tokenSession(), passphrase);
            model->setData(model->indexById(matching.mId, LocationModel::LoginColumn),
                           QVariant::fromValue(replaced), Qt::EditRole);
        }
    }
    // Fetched again by id so that the edited or replaced entry is handed on instead of the earlier
    // copy. The copy serves if the entry is gone by now.
    const Location* current = model->findById(matching.mId);
    return model->addLocationFromLink(current ? *current : matching, true);
}

// True for "Replace"; any other answer edits the Location instead.
bool SendReceiveLinks::askToReplacePassphrase(const Location&)
{
    // Lives until the function returns, so it is gone before the caller opens the Location editor.
    ModalDimmer dimmer;
    MessageDialog question(tr("Location Passphrase Exists"),
                           tr("<p>This location already exists and the passphrase you entered is different from the "
                              "existing one.</p><p>Would you like to replace the old passphrase?</p>"),
                           mPage);
    question.mFrame->mBanner->mKind = DialogBanner::Kind::Alert;
    question.mFrame->mBanner->updateStyle(false);
    question.setButtonText(QDialogButtonBox::Yes, tr("Replace"));
    question.setButtonText(QDialogButtonBox::No, tr("Edit location..."));
    UserQuestions* questions = Seam<UserQuestions>::get();
    // Without a UserQuestions object the answer counts as not "Replace", so the stored passphrase
    // is not overwritten unasked.
    return questions && questions->ask(question) == 1;
}

bool SendReceiveLinks::startDownloadFromLink(const CreateTransferFromLinkDialog::Result& result)
{
    LocationModel* model = LocationModel::sSingleton;
    if (result.exec != 1 || !model || !isLinkUrl(result.link, LinkAction::Download, 0))
        return false;
    Location location;
    if (!Location::fromLinkUrl(result.link, result.passphrase, location))
        return false;
    // A stranger's server: the user confirms what it presents, and that identity is pinned,
    // before its token and passphrase go out.
    LocationsUi* locations = Seam<LocationsUi>::get();
    // Comes before addTemporaryLocation and makeStartTransferRequest, which both take the Location
    // as it stands after the confirmation. If there is no LocationsUi to ask, the link is refused
    // just as if the user had declined.
    if (!locations || !locations->confirmLinkIdentity(location))
        return false;
    // An id that is already in the model ends the download, so the temporary Location does not
    // share an id with a listed one.
    if (model->findById(location.mId))
        return false;
    // The entry and the request below refer to the Location by id, so it has to be in the model
    // before the start is handed over.
    model->addTemporaryLocation(location);

    const auto named = result.metadata.find("name");
    // A "name" key wins even when its text is empty; only a missing key falls back to the
    // Location's name.
    const QString name = named != result.metadata.end() ? named->second : location.mName;
    const boost::filesystem::path target = pathFromText(result.targetFolder);
    // The link's Location is the source and the local one the destination. The item list holds a
    // single default FilesData; what to download is described to the request by
    // setDownloadFromLink below.
    auto entry = std::make_shared<TransferRequestParams>(
        nullptr, nullptr, nullptr, LocalServer::sSingleton ? LocalServer::sSingleton->connection() : nullptr,
        location.mId, Location::sLocalId, QList<FilesData>{FilesData()}, target, false,
        int(location.mTransferFlags));
    entry->requestName = name;
    entry->request = makeStartTransferRequest(location, name);
    entry->request->setDownloadFromLink(location.mId, Location::sLocalId, target, result.metadata);
    // True means that the start was handed over, not that the transfer succeeded.
    mStarts->startCurrent(entry, false);
    return true;
}

bool SendReceiveLinks::downloadSharedFiles()
{
    CreateTransferFromLinkDialog::Result result;
    {
        // The inner block ends the dimming with the link dialog, before startDownloadFromLink asks
        // about the server's identity.
        ModalDimmer dimmer;
        result = CreateTransferFromLinkDialog::getLink(CreateTransferFromLinkDialog::DownloadLink, dialogParent());
    }
    return startDownloadFromLink(result);
}

// Call this once for each panel: a second call would connect the lambdas again and handle each
// request twice. The lambdas add the panel, which the signals do not carry, so that the outcome
// can refresh its view.
void SendReceiveLinks::connectPanel(LocationPanel* panel)
{
    connect(panel, &LocationPanel::downloadLinkRequested, this,
            [this, panel](const Location::ID& id, const QList<FilesData>& paths, const QString& root,
                          const QString& actual, const QString& expected, const QString& preferred) {
                onDownloadLinkRequested(panel, id, paths, root, actual, expected, preferred);
            });
    connect(panel, &LocationPanel::uploadLinkRequested, this,
            [this, panel](const Location::ID& id, const QString& path, const QString& actual, const QString& expected,
                          const QString& preferred, int apiVersion) {
                onUploadLinkRequested(panel, id, path, actual, expected, preferred, apiVersion);
            });
    connect(panel, &LocationPanel::watchfolderAutomationRequested, this,
            [this, panel](bool optional, const Location::ID& id, const QString& path, int) {
                onWatchfolderAutomationRequested(panel, optional, id, path);
            });
}

void SendReceiveLinks::onDownloadLinkRequested(LocationPanel* panel, const Location::ID& id,
                                               const QList<FilesData>& paths, const QString& logicalRootPath,
                                               const QString& actualAddress, const QString& expectedAddress,
                                               const QString& preferredAddress)
{
    if (Location::isLocalId(id)) {
        emit statusWarning(StatusMessage(tr("Cannot share local files.")));
        return;
    }
    // An id the model no longer knows ends the request without a message, unlike an empty
    // selection, which is reported.
    Location* location = LocationModel::sSingleton ? LocationModel::sSingleton->findById(id) : nullptr;
    if (!location)
        return;
    if (paths.isEmpty()) {
        emit statusWarning(StatusMessage(tr("No files selected to share.")));
        return;
    }
    emit statusMessage(StatusMessage(tr("Creating shared link...")));
    CreateDownloadLinkParams params;
    params.location = location;
    const boost::filesystem::path root = pathFromText(logicalRootPath);
    // Maps each item's path to its place below the root: with root "/jobs/a", the logical path
    // "/jobs/a/day1/x.mov" becomes "day1/x.mov". The relation is worked out from the text alone,
    // without touching the disk. Two items with the same path leave one entry, the later one's.
    for (const FilesData& item : paths)
        params.fileMappings[pathToText(item.path).toStdString()] =
            pathToText(item.logicalPath.lexically_relative(root)).toStdString();
    params.actualAddress = actualAddress.toStdString();
    params.expectedAddress = expectedAddress.toStdString();
    params.preferredAddress = preferredAddress.toStdString();
    if (panel)
        params.serverWebShareUrl = panel->lastServerInfo().serverWebShareUrl;
    params.waitLimitMs = mLinkWaitLimitMs;
    QString text;
    bool mayExist = false;
    // The text is filled in by the call and shown for success, cancellation and failure alike;
    // mayExist matters for a failure.
    const int outcome = createDownloadLink(params, text, &mayExist);
    reportLinkOutcome(panel, outcome, text, mayExist);
}

void SendReceiveLinks::onUploadLinkRequested(LocationPanel* panel, const Location::ID& id, const QString& path,
                                             const QString& actualAddress, const QString& expectedAddress,
                                             const QString& preferredAddress, int apiVersion)
{
    if (Location::isLocalId(id)) {
        emit statusWarning(StatusMessage(tr("Cannot share local path.")));
        return;
    }
    // The checks run in the same order as for download links: local Location, unknown id, then
    // empty selection.
    Location* location = LocationModel::sSingleton ? LocationModel::sSingleton->findById(id) : nullptr;
    if (!location)
        return;
    if (path.isEmpty()) {
        emit statusWarning(StatusMessage(tr("No path selected to share.")));
        return;
    }
    emit statusMessage(StatusMessage(tr("Creating shared link...")));
    CreateUploadLinkParams params;
    params.location = location;
    params.path = path;
    params.actualAddress = actualAddress.toStdString();
    params.expectedAddress = expectedAddress.toStdString();
    params.preferredAddress = preferredAddress.toStdString();
    params.waitLimitMs = mLinkWaitLimitMs;
    QString text;
    bool mayExist = false;
    // An upload link shares one folder path instead of a file mapping, and its request also
    // depends on the apiVersion the panel passed along.
    const int outcome = createUploadLink(params, text, apiVersion, &mayExist);
    reportLinkOutcome(panel, outcome, text, mayExist);
}

void SendReceiveLinks::reportLinkOutcome(LocationPanel* panel, int outcome, const QString& text, bool mayExist)
{
    switch (outcome) {
    case LinkCreated:
        emit statusMessage(StatusMessage(text));
        emit sharedLinkCreated();
        // The refresh is for the panel's current Location, read now and not when the request was
        // made. Without a panel there is no Location to name, so the signal is left out.
        if (panel)
            emit refreshViews(panel->locationSelector()->currentLocationId(), false);
        return;
    case LinkCancelled:
        emit statusWarning(StatusMessage(text));
        return;
    default:
        emit statusError(StatusMessage(text));
        // The server may have made the link after all: the links page looks again.
        if (mayExist)
            emit sharedLinkCreated();
        return;
    }
}

void SendReceiveLinks::onWatchfolderAutomationRequested(LocationPanel* panel, bool optional, const Location::ID& id,
                                                        const QString& path)
{
    if (Location::isLocalId(id)) {
        emit statusWarning(StatusMessage(tr("Cannot add watchfolder to local location.")));
        return;
    }
    if (path.isEmpty()) {
        emit statusWarning(StatusMessage(tr("No path selected for watchfolder automation.")));
        return;
    }
    // The id goes on as it is, without the model lookup that the link handlers make.
    WatchFolderAutomationUi* automation = Seam<WatchFolderAutomationUi>::get();
    if (!automation)
        return;
    emit statusMessage(StatusMessage(tr("Creating watch folder automation...")));
    QString message;
    // Zero is success; any other value shows the message as a warning and leaves the views alone.
    if (automation->createWatchFolderAutomation(optional, id, path, message) != 0) {
        emit statusWarning(StatusMessage(message));
        return;
    }
    // Unlike a new link, a new automation also refreshes panels that show the Local Location,
    // hence the true below.
    emit statusMessage(StatusMessage(message));
    if (panel)
        emit refreshViews(panel->locationSelector()->currentLocationId(), true);
}
