#include "ui/sendreceive/sendreceivewidget.h"

#include "core/browser/tree/filebrowsermodel.h"
#include "core/common/statushub.h"
#include "core/locations/locationmodel.h"
#include "core/values/linkurl.h"
#include "core/values/privatestring.h"
#include "ui/links/createlinkflows.h"
#include "ui/browser/panel/locationcombobox.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/browser/tree/filebrowsertreeview.h"
#include "widgets/src/apptheme.h"

#include "ui_sendreceivewidget.h"

#include <QMenu>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>

namespace {

const char kStartImmediatelyKey[] = "sendReceive/startTransferImmediately";

} // namespace

SendReceiveWidget::SendReceiveWidget(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::SendReceiveWidget>())
{
    setupForm();
    setupPanels();
    setupTestMenu();
    connectSignals();
}

SendReceiveWidget::~SendReceiveWidget() = default;

void SendReceiveWidget::setupForm()
{
    ui->setupUi(this);
    AppTheme::applyStyleSheet(ui->headerFrame,
                              QStringLiteral("#headerFrame { padding: 0px; border: none; background-color: $UI_6; }"));
    setContentsMargins(0, 0, 0, 0);

    ui->diagnosisButton->setThemedIcon(tr("Diagnosis"), QStringLiteral(":/application/diagnostic"), 24);
    ui->diagnosisButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ui->diagnosisButton->setToolTip(tr("Diagnosis"));

    ui->queueButton->setLabelAndIcon(tr("Pending item"), QStringLiteral(":/application/pending"));
    ui->queueButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ui->queueButton->setToolTip(tr("View pending files for transfer"));
    ui->queueButton->setEnabled(false);
}

void SendReceiveWidget::setupPanels()
{
    mLeftPanel = new LocationPanel(this);
    mRightPanel = new LocationPanel(this);
    mSplitter = new QSplitter(this);
    mSplitter->setContentsMargins(0, 0, 0, 0);
    mSplitter->setOrientation(Qt::Horizontal);
    mSplitter->addWidget(mLeftPanel->contentWidget());
    mSplitter->addWidget(mRightPanel->contentWidget());
    mSplitter->setChildrenCollapsible(false);
    ui->verticalLayout->addWidget(mSplitter);
}

void SendReceiveWidget::setupTestMenu()
{
    mTestMenu = new QMenu(this);
    mTestMenu->setToolTipsVisible(true);
    mTestLeftToRight = mTestMenu->addAction(tr("Test transfer (left to &right)"));
    mTestLeftToRight->setToolTip(tr("Launch a test transfer from left panel to right with a temporary file."));
    mTestLeftToRight->setObjectName(QStringLiteral("testTransferLeftToRight"));
    mTestRightToLeft = mTestMenu->addAction(tr("Test transfer (right to &left)"));
    mTestRightToLeft->setToolTip(tr("Launch a test transfer from right panel to left with a temporary file."));
    mTestRightToLeft->setObjectName(QStringLiteral("testTransferRightToLeft"));
}

void SendReceiveWidget::connectSignals()
{
    mLeftPanel->connectSignals();
    mRightPanel->connectSignals();
    connectPanel(mLeftPanel);
    connectPanel(mRightPanel);
    connect(ui->skipCheckBox, &QCheckBox::stateChanged, this,
            [this](int state) { mStartImmediately = state == Qt::Checked; });
    connect(ui->diagnosisButton, &QToolButton::clicked, this, &SendReceiveWidget::showTestTransferMenu);
    connect(mTestLeftToRight, &QAction::triggered, this, [this] { reportNotBuilt(tr("Test transfers")); });
    connect(mTestRightToLeft, &QAction::triggered, this, [this] { reportNotBuilt(tr("Test transfers")); });
    if (LocationModel* model = LocationModel::sSingleton)
        connect(model, &LocationModel::selectPanelLocation, this, &SendReceiveWidget::onSelectPanelLocation);

    StatusHub::relay(this);
}

void SendReceiveWidget::connectPanel(LocationPanel* panel)
{
    // Starting transfers, sharing and automations from a panel come with later parts of the
    // program; until then the user learns so instead of nothing happening.
    connect(panel, &LocationPanel::pathsDropped, this, [this, panel] {
        panel->clearFiles();
        reportNotBuilt(tr("Starting transfers"));
    });
    connectPanelSharing(panel);
    connect(panel, &LocationPanel::locationSelectionChanged, this, &SendReceiveWidget::onLocationChanged);
    connect(panel, &LocationPanel::locationConnectionChanged, this, &SendReceiveWidget::onLocationConnectionChanged);
    connect(panel, &LocationPanel::testTransferRequested, this, [this] { reportNotBuilt(tr("Test transfers")); });
}

void SendReceiveWidget::reportNotBuilt(const QString& what)
{
    emit statusMessage(StatusMessage(tr("%1 is not built into this version yet.").arg(what)));
}

void SendReceiveWidget::showTestTransferMenu()
{
    mTestMenu->popup(ui->diagnosisButton->mapToGlobal(QPoint(0, ui->diagnosisButton->height())));
}

void SendReceiveWidget::readSettings()
{
    QSettings settings;
    if (settings.contains(QStringLiteral("panelSplitter")))
        mSplitter->restoreState(settings.value(QStringLiteral("panelSplitter")).toByteArray());
    mLeftPanel->restoreState(settings, QStringLiteral("left"));
    mRightPanel->restoreState(settings, QStringLiteral("right"));
    // The right panel invites to add a Location unless it came back to one of its own.
    const QString rememberedRight = settings.value(QStringLiteral("right.sendReceivePanel/currentLocation")).toString();
    const bool remembered =
        !rememberedRight.isEmpty() && mRightPanel->locationSelector()->currentText() == rememberedRight;
    const Location::ID right = mRightPanel->locationSelector()->currentLocationId();
    if (!remembered && (right.isNull() || Location::isLocalId(right)))
        mRightPanel->showEmptyPage();
    mStartImmediately = settings.value(QLatin1String(kStartImmediatelyKey), false).toBool();
    ui->skipCheckBox->setChecked(mStartImmediately);
}

void SendReceiveWidget::setStartImmediately(bool on)
{
    mStartImmediately = on;
    ui->skipCheckBox->setChecked(on);
}

QAnyStringView SendReceiveWidget::startTransferImmediatelyKey()
{
    return QAnyStringView(kStartImmediatelyKey);
}

QList<Location::ID> SendReceiveWidget::panelLocations() const
{
    QList<Location::ID> ids;
    for (const LocationPanel* panel : {mLeftPanel, mRightPanel}) {
        const Location::ID id = panel->locationSelector()->currentLocationId();
        if (!id.isNull() && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

void SendReceiveWidget::refreshLocationViews(const Location::ID& id, bool includeLocal)
{
    for (LocationPanel* panel : {mLeftPanel, mRightPanel}) {
        const Location::ID shown = panel->locationSelector()->currentLocationId();
        if (shown == id || (includeLocal && Location::isLocalId(shown)))
            panel->browser()->refresh();
    }
}

void SendReceiveWidget::onLocationChanged()
{
    if (mKeepPending) {
        StatusMessage message(tr("Transfer location has been changed. Pending files cleared."));
        message.hasOwnColour = true;
        message.colour = AppTheme::color("ui_3");
        emit statusMessage(message);
    }
    mKeepPending = false;
    mLeftPanel->clearFiles();
    mRightPanel->clearFiles();
    updatePendingCount();
}

void SendReceiveWidget::updatePendingCount()
{
    // Counted from the start queue, which stays empty until starting transfers is built.
    mPendingCount = 0;
    ui->queueButton->setCount(mPendingCount);
    ui->queueButton->setEnabled(false);
}

void SendReceiveWidget::onLocationConnectionChanged(Connection connection, const Location::ID& id)
{
    if (mLeftPanel->locationSelector()->currentLocationId() == id
        || mRightPanel->locationSelector()->currentLocationId() == id)
        onLocationChanged();
    emit locationConnectionChanged(connection, id);
}

void SendReceiveWidget::onSelectPanelLocation(int pos, const Location::ID& id, int mode, bool newLocation)
{
    LocationPanel* panel = pos == 0 ? mLeftPanel : mRightPanel;
    panel->setNewLocationPending(newLocation);
    panel->locationSelector()->setCurrentLocationId(id);
    if (mode == 1)
        panel->checkConnection(id, true);
}

bool SendReceiveWidget::connectFromLink(const CreateTransferFromLinkDialog::Result& result)
{
    if (result.exec != 1 || !LocationModel::sSingleton)
        return false;
    const LinkAction action = linkAction(result.link);
    if (action != LinkAction::Connect && action != LinkAction::Open)
        return false;
    const QString password = result.link.password(QUrl::FullyDecoded);
    Location location;
    if (!Location::fromLinkUrl(result.link, password.isEmpty() ? QByteArray() : PrivateString::encryptQString(password),
                               location))
        return false;
    const Location* listed = LocationModel::sSingleton->findMatching(location);
    if (listed)
        location.mId = listed->mId;
    return LocationModel::sSingleton->addLocationFromLink(location, listed != nullptr);
}

bool SendReceiveWidget::startDownloadFromLink(const CreateTransferFromLinkDialog::Result& result)
{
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

void SendReceiveWidget::connectPanelSharing(LocationPanel* panel)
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
            &SendReceiveWidget::onWatchfolderAutomationRequested);
}

void SendReceiveWidget::onDownloadLinkRequested(LocationPanel* panel, const Location::ID& id,
                                                const QList<FilesData>& paths, const QString& logicalRootPath,
                                                const QString& actualAddress, const QString& expectedAddress,
                                                const QString& preferredAddress)
{
    if (Location::isLocalId(id)) {
        emit statusWarning(StatusMessage(tr("Cannot share local files.")));
        return;
    }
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
    const int outcome = createDownloadLink(params, text, &mayExist);
    reportLinkOutcome(panel, outcome, text, mayExist);
}

void SendReceiveWidget::onUploadLinkRequested(LocationPanel* panel, const Location::ID& id, const QString& path,
                                              const QString& actualAddress, const QString& expectedAddress,
                                              const QString& preferredAddress, int apiVersion)
{
    if (Location::isLocalId(id)) {
        emit statusWarning(StatusMessage(tr("Cannot share local path.")));
        return;
    }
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
    const int outcome = createUploadLink(params, text, apiVersion, &mayExist);
    reportLinkOutcome(panel, outcome, text, mayExist);
}

void SendReceiveWidget::reportLinkOutcome(LocationPanel* panel, int outcome, const QString& text, bool mayExist)
{
    switch (outcome) {
    case LinkCreated:
        emit statusMessage(StatusMessage(text));
        emit sharedLinkCreated();
        if (panel)
            refreshLocationViews(panel->locationSelector()->currentLocationId(), false);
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

void SendReceiveWidget::onWatchfolderAutomationRequested()
{
    // Wired by the watch folders page once it exists.
    reportNotBuilt(tr("Watch-folder automation"));
}
