/*
 * Turns the result of a start into the messages shown to the user, and settles the preview choice
 * and the descriptive texts of a drop. startedReports and failedReport read the request's state
 * after the start, choose a level and a text, and use linkToLocation where a Location could be
 * edited or paired again. That step leaves the message plain when the model has no lasting
 * Location for the id.
 */
#include "core/sendreceive/startoutcome.h"

#include "core/locations/locationmodel.h"

#include "widgets/theme/themecolors.h"

#include <QCoreApplication>

namespace {

// These are free functions without a tr of their own, so the lookup names the SendReceiveWidget
// context; translations filed under another context would not be found.
QString tr(const char* text)
{
    return QCoreApplication::translate("SendReceiveWidget", text);
}

QString monitorLinkText()
{
    return tr("Click to monitor Transfer");
}

QString monitorLinkTarget(const std::string& transferId)
{
    return QStringLiteral("monitorTransfer:%1").arg(QString::fromStdString(transferId));
}

} // namespace

bool wantsPreview(Qt::KeyboardModifiers modifiers, bool startImmediately)
{
    // Shift is tested first, so Shift and Ctrl together still preview.
    if (modifiers & Qt::ShiftModifier)
        return true;
    if (modifiers & Qt::ControlModifier)
        return false;
    return !startImmediately;
}

std::map<std::string, QString> dropUserData(const QList<FilesData>& items, const QString& sendName,
                                            const boost::filesystem::path& destinationFolder,
                                            const QString& recvName)
{
    std::map<std::string, QString> userData;
    if (items.isEmpty())
        return userData;
    const QString first = QString::fromStdString(items.first().path.string());
    const bool several = items.size() > 1;
    // The several-argument arg fills its places in one pass, so a file name that itself holds %2
    // stays as it is. Three items starting with /a/x.mov give "/a/x.mov" + more.
    userData["name"] = QStringLiteral("\"%1\"%2").arg(first, several ? tr(" + more") : QString());
    userData["description"] = tr("\"%1\"%2 sent from \"%3\" to folder \"%4\" on \"%5\"")
                                  .arg(first, several ? tr(" and more") : QString(), sendName,
                                       QString::fromStdString(destinationFolder.string()), recvName);
    return userData;
}

void linkToLocation(StatusMessage& message, const Location::ID& id, const QString& linkText, const QString& action)
{
    const LocationModel* model = LocationModel::sSingleton;
    const Location* location = model ? model->findById(id) : nullptr;
    // A missing model also ends here, since it leaves location null.
    if (!location || location->mTransient)
        return;
    message.linkText = linkText;
    message.linkTarget = QStringLiteral("%1:%2").arg(action, id.toString(QUuid::WithBraces));
    message.hasLink = true;
}

QList<StartReport> startedReports(const StartTransferRequest& request, const QString& name,
                                  const std::string& transferId)
{
    // The start itself gives exactly one report; the other two are added only when their text is
    // not empty, so the list holds one to three entries.
    QList<StartReport> reports;
    const QString id = QString::fromStdString(transferId);
    if (request.buffersOk()) {
        StatusMessage started(tr("'%1': Transfer started (%2)").arg(name, id), monitorLinkText(),
                              monitorLinkTarget(transferId));
        started.hasOwnColour = true;
        started.colour = AppTheme::color("ui_3");
        reports.append({StartReport::Message, started});
    } else {
        reports.append({StartReport::Warning,
                        StatusMessage(tr("'%1': Transfer started (%2). NOTE: %3").arg(name, id, request.bufferWarning()),
                                      monitorLinkText(), monitorLinkTarget(transferId))});
    }
    // A one-per-file start still names a file whose own transfer did not start.
    if (!request.errorText().isEmpty())
        reports.append({StartReport::Warning, StatusMessage(QStringLiteral("'%1': %2").arg(name, request.errorText()))});
    if (!request.transportNotice().isEmpty()) {
        StatusMessage notice(QStringLiteral("'%1': %2").arg(name, request.transportNotice()));
        linkToLocation(notice, request.destinationId(), tr("Click to edit receiving location"));
        reports.append({StartReport::Warning, notice});
    }
    return reports;
}

StartReport failedReport(const StartTransferRequest& request, int code, const QString& name)
{
    QString text = request.errorText();
    // The request's own text wins; the code only chooses a general text when there is none.
    if (text.isEmpty()) {
        if (code == AsyncAPIRequest::Failed)
            text = tr("Failed to establish network connection.");
        else if (code == AsyncAPIRequest::AuthorizationFailed)
            text = tr("Failed to authenticate user.");
        else
            text = tr("Request failed.");
    }
    // The link follows the final text: the word destination, in that exact case, leads to the
    // receiving Location and other text to the sending one. An unregistered reverse dial is tested
    // before that, so its wording has no say.
    StatusMessage error(QStringLiteral("'%1': %2").arg(name, text));
    if (request.reverseDialUnregistered()) {
        // Nothing to edit: what helps is pairing with the sender again.
        linkToLocation(error, request.sourceId(), tr("Click to pair again with sending location"),
                       QStringLiteral("pairLocation"));
    } else if (text.contains(QLatin1String("destination")))
        linkToLocation(error, request.destinationId(), tr("Click to edit receiving location"));
    else
        linkToLocation(error, request.sourceId(), tr("Click to edit sending location"));
    return {StartReport::Error, error};
}
