#include "placeholders/sendreceivewidget.h"

#include "core/statushub.h"
#include "locations/location.h"
#include "locations/locationmodel.h"
#include "placeholders/placeholderpage.h"
#include "values/linkurl.h"
#include "values/privatestring.h"

#include <QSettings>
#include <QSplitter>
#include <QVBoxLayout>

SendReceiveWidget::SendReceiveWidget(QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* layout = buildPlaceholderPage(this, tr("SEND & RECEIVE"));
    // The hidden splitter with two empty panes exists so that readSettings has something to
    // restore its saved state into.
    mSplitter = new QSplitter(Qt::Horizontal, this);
    mSplitter->addWidget(new QWidget(mSplitter));
    mSplitter->addWidget(new QWidget(mSplitter));
    mSplitter->hide();
    layout->addWidget(mSplitter);

    StatusHub* hub = StatusHub::instance();
    connect(this, &SendReceiveWidget::statusMessage, hub, &StatusHub::statusMessage);
    connect(this, &SendReceiveWidget::statusWarning, hub, &StatusHub::statusWarning);
    connect(this, &SendReceiveWidget::statusError, hub, &StatusHub::statusError);
    connect(this, &SendReceiveWidget::statusNotification, hub, &StatusHub::statusNotification);
}

void SendReceiveWidget::readSettings()
{
    QSettings settings;
    // With no saved value the byte array is empty; restoreState then fails and the splitter stays
    // as it was.
    mSplitter->restoreState(settings.value(QStringLiteral("panelSplitter")).toByteArray());
    mStartTransferImmediately = settings.value(QStringLiteral("sendReceive/startTransferImmediately"), false).toBool();
}

QList<QUuid> SendReceiveWidget::panelLocations() const
{
    return {};
}

bool SendReceiveWidget::connectFromLink(const CreateTransferFromLinkDialog::Result& result)
{
    // 1 is the accepted result of a dialog; any other value, or a missing model, leaves the
    // locations untouched.
    if (result.exec != 1 || !LocationModel::sSingleton)
        return false;
    const LinkAction action = linkAction(result.link);
    if (action != LinkAction::Connect && action != LinkAction::Open)
        return false;
    // Percent-encoding is undone first, so p%40ss is encrypted as p@ss. An empty password is
    // passed on as an empty array instead of being encrypted.
    const QString password = result.link.password(QUrl::FullyDecoded);
    Location location;
    if (!Location::fromLinkUrl(result.link, password.isEmpty() ? QByteArray() : PrivateString::encryptQString(password),
                               location))
        return false;
    // A match lends its id to the new object, and the flag tells the model that the location is
    // already listed. Without a match the flag is false.
    const Location* listed = LocationModel::sSingleton->findMatching(location);
    if (listed)
        location.mId = listed->mId;
    return LocationModel::sSingleton->addLocationFromLink(location, listed != nullptr);
}

bool SendReceiveWidget::startDownloadFromLink(const CreateTransferFromLinkDialog::Result& result)
{
    // A cancelled dialog gets no warning, but the result is false either way.
    if (result.exec == 1)
        reportDownloadsUnavailable();
    return false;
}

bool SendReceiveWidget::downloadSharedFiles()
{
    reportDownloadsUnavailable();
    return false;
}

void SendReceiveWidget::reportDownloadsUnavailable()
{
    emit statusWarning(StatusMessage(tr("Downloading from links is not available in this version yet.")));
}
