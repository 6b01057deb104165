/*
 * Joins a Location selector, a file browser and a path bar into one panel and keeps them in step
 * with the registry of connections. A change of selector row selects the Location in mRegistry,
 * which hands its file model to the browser and reports connection changes back to the header. A
 * server answer is stored in the Location's record, and for the selected Location also in the
 * browser and in the address members that link requests use. Dropped files gather in mFilesModel
 * and leave as signals. connectSignals fills the selector, so it has to run before restoreState
 * can find an entry.
 */
#include "ui/browser/panel/locationpanel.h"

#include "arch/JsonNode.h"
#include "arch/Logger.h"
#include "core/browser/connection/apiselectionmodel.h"
#include "core/browser/connection/models.h"
#include "core/browser/connection/servercapabilities.h"
#include "core/browser/sendlist/filesmodel.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "core/locations/locationmodel.h"
#include "core/locations/locationproxymodel.h"
#include "core/monitor/transfersmonitor.h"
#include "core/values/texts/tooltiptext.h"
#include "ui/browser/breadcrumb/breadcrumbwidget.h"
#include "ui/browser/panel/locationcombobox.h"
#include "ui/browser/panel/locationcontrols.h"
#include "ui/browser/sendlist/filetreepaddinglabel.h"
#include "ui/browser/tree/filebrowsertreeview.h"
#include "widgets/src/application.h"
#include "widgets/src/apptheme.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using zx::velmorant::RemotePath;
using zx::velmorant::SharedApi;

namespace {

const QString& headerStyle()
{
    // Built once and shared; the three header controls start from it and add their own rules.
    static const QString style = QStringLiteral(
        "QWidget { min-height: 40px; padding-top: 0px; padding-bottom: 0px; border-style: solid; "
        "border-width: 1px 0px 1px 0px; border-color: palette(dark); } ");
    return style;
}

const QString& refreshButtonStyle()
{
    // arg replaces each %1 with the same path, so the states read :zx/svg/refresh-hover, -pressed
    // and -disabled.
    static const QString style = headerStyle()
        + QStringLiteral("QToolButton { padding-left: 7px; padding-right: 7px; background: transparent; image: url(%1); } "
                         "QToolButton:hover { image: url(%1-hover); } QToolButton:pressed { image: url(%1-pressed); } "
                         "QToolButton:disabled { image: url(%1-disabled); }")
              .arg(QStringLiteral(":zx/svg/refresh"));
    return style;
}

const QString& selectorStyle()
{
    // The QComboBox and :hover pieces join without a space into QComboBox:hover, so the accent
    // border applies only under the pointer.
    static const QString style = headerStyle() + QStringLiteral("QComboBox")
        + QStringLiteral(":hover { color: $ACCENT_1; border: 1px solid $ACCENT_1; }")
        + QStringLiteral("QComboBox QAbstractItemView { border: 1px solid palette(dark); }");
    return style;
}

void setZeroMargins(QLayout* layout, int spacing)
{
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
}

QFrame* verticalSeparator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameStyle(QFrame::VLine);
    return line;
}

// A connection whose browser waits for an answer is in use and counts as alive; it is not
// probed meanwhile.
bool isAlive(const ApiSelectionModel& registry, const Location::ID& id)
{
    const FileBrowserModel* model = registry.fileBrowserModel(id);
    // Both halves must exist: an API without a browser model, or the reverse, counts as not alive.
    return registry.api(id) && model && model->connectionAlive();
}

QString childText(const qv::JsonNode& node, const char* child, const char* key)
{
    // A null child name reads the key from the node itself. A missing child leaves the text empty.
    const qv::JsonNode* parent = child ? node.childByKey(child) : &node;
    std::string text;
    if (parent)
        parent->getOr(key, text, std::string(), std::string());
    return QString::fromStdString(text);
}

} // namespace

LocationPanel::LocationPanel(QWidget* parent)
    : QWidget(parent)
{
    mFilesModel = new FilesModel(this);
    // The browser and the drop zone are created before the pages, because buildBrowserPage puts
    // both into its layout.
    mBrowser = new FileBrowserTreeView;
    mDropZone = new FileTreePaddingLabel;
    mDropZone->setAcceptDrops(true);

    QWidget* header = buildHeaderRow();
    mPageStack = new QStackedWidget;
    // The order of adding fixes the indexes, 0 for the browser and 1 for the empty page, and
    // kBrowserPage and kEmptyPage must match it.
    mPageStack->addWidget(buildBrowserPage());
    mPageStack->addWidget(buildEmptyPage());

    mContentWidget = new QWidget(this);
    auto* content = new QVBoxLayout(mContentWidget);
    setZeroMargins(content, 0);
    content->addWidget(header);
    content->addWidget(mPageStack, 1);
    mContentWidget->setMinimumWidth(400);

    mRegistry = new ApiSelectionModel(this);
    // Only the content widget is ever shown; the panel itself stays an invisible owner.
    hide();
}

LocationPanel::~LocationPanel()
{
    // The views go before the registry that owns the models they show.
    delete mContentWidget;
}

QWidget* LocationPanel::buildHeaderRow()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    setZeroMargins(row, 0);

    mRefreshButton = new QToolButton(header);
    mRefreshButton->setIconSize(QSize(20, 20));
    mRefreshButton->setToolTip(toolTipText(7, QKeySequence(Qt::Key_F5)));
    AppTheme::applyStyleSheet(mRefreshButton, refreshButtonStyle());

    mConnectButton = new QPushButton(tr("Connect"), header);
    // The style rule below finds the button by this name.
    mConnectButton->setObjectName(QStringLiteral("connectButton"));
    // Applied through the theme, so that a variant switch recolours the state text too.
    AppTheme::applyStyleSheet(mConnectButton, headerStyle()
                                  + QStringLiteral("QPushButton#connectButton:disabled { color: $CONNECTED_TEXT; }"));
    mConnectButton->setToolTip(toolTipText(38));

    mLocationSelector = new LocationComboBox(header);
    AppTheme::applyStyleSheet(mLocationSelector, selectorStyle());
    mLocationSelector->setToolTip(toolTipText(48));

    // Only the selector has a stretch factor, so it takes the width the buttons leave.
    row->addWidget(mLocationSelector, 1);
    row->addWidget(verticalSeparator(header));
    row->addWidget(mRefreshButton);
    row->addWidget(verticalSeparator(header));
    row->addWidget(mConnectButton);
    return header;
}

QWidget* LocationPanel::buildBrowserPage()
{
    auto* browserColumn = new QWidget;
    auto* browserLayout = new QVBoxLayout(browserColumn);
    setZeroMargins(browserLayout, 2);
    browserLayout->addWidget(mBrowser);
    browserLayout->addWidget(mDropZone);

    mBreadCrumbs = new BreadCrumbWidget;
    mBreadCrumbs->setAcceptDrops(true);
    auto* crumbColumn = new QWidget;
    auto* crumbLayout = new QVBoxLayout(crumbColumn);
    setZeroMargins(crumbLayout, 0);
    crumbLayout->addWidget(mBreadCrumbs);
    crumbLayout->addWidget(browserColumn, 1);

    auto* page = new QWidget;
    auto* pageLayout = new QHBoxLayout(page);
    setZeroMargins(pageLayout, 0);
    pageLayout->addWidget(crumbColumn);
    return page;
}

QWidget* LocationPanel::buildEmptyPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    setZeroMargins(layout, 0);

    mAddLocationButton = new QToolButton(page);
    // A themed icon: it follows a switch of the theme variant.
    QIcon icon = AppTheme::icon(QString());
    // Two pictures, one at rest and one for the Active mode that an auto-raised tool button uses
    // under the pointer.
    icon.addFile(QStringLiteral(":/zx/svg/add-item"), QSize(30, 30), QIcon::Normal, QIcon::Off);
    icon.addFile(QStringLiteral(":/zx/svg/add-item-hover"), QSize(30, 30), QIcon::Active, QIcon::Off);
    mAddLocationButton->setIcon(icon);
    mAddLocationButton->setIconSize(QSize(30, 30));
    mAddLocationButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    mAddLocationButton->setAutoRaise(true);
    mAddLocationButton->setText(tr("Add Location"));
    AppTheme::applyStyleSheet(mAddLocationButton,
                              QStringLiteral("QToolButton { $FONT_SIZE_18; background: transparent; border:none; "
                                             "padding: 0px; }"));

    mSwitchLink = new QLabel(page);
    mSwitchLink->setProperty("compactStyle", true);
    updateSwitchLink();
    // Under another application class the cast gives null, and the link keeps the colour set just
    // above.
    if (auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance()))
        connect(app, &zx::Application::themeChanged, this, &LocationPanel::updateSwitchLink);

    layout->addStretch();
    layout->addWidget(mAddLocationButton, 0, Qt::AlignHCenter);
    layout->addWidget(mSwitchLink, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

void LocationPanel::updateSwitchLink()
{
    // The link's colour is named in the text: a styled label keeps the link colour of the palette
    // it was first polished with, which after a theme switch is the other variant's.
    const QString colour = QGuiApplication::palette().color(QPalette::Link).name();
    mSwitchLink->setText(
        QStringLiteral("<a href=link style=\"color:%1;\">%2</a>").arg(colour, tr("Switch to Local")));
}

void LocationPanel::connectSignals()
{
    // Connections come first, since setting the selector's model can choose a row at once and that
    // change must reach onLocationIndexChanged.
    connectBrowserSignals();
    connectRegistrySignals();
    connectControls();
    // Without the Location model (the program runs without its embedded server) the panel
    // stays empty.
    if (!LocationModel::sSingleton)
        return;
    // The registry gets its model before the selector does: the first row chosen is looked up in
    // the registry through knows.
    mRegistry->setLocationModel(LocationModel::sSingleton);
    mLocationSelector->setModel(LocationProxyModel::sSingleton);
    mLocationSelector->setModelColumn(0);
}

void LocationPanel::connectBrowserSignals()
{
    // A click on a crumb asks the browser to navigate, and the new path comes back to the crumbs
    // through navigationChanged.
    connect(mBrowser, &FileBrowserTreeView::navigationChanged, mBreadCrumbs, &BreadCrumbWidget::setPath);
    connect(mBrowser, &FileBrowserTreeView::navigationChanged, this, &LocationPanel::currentNavigationChanged);
    // Drops on the rows, the crumbs and the zone below the browser all end in onPathsDropped, so
    // they share one list.
    connect(mBrowser, &FileBrowserTreeView::pathsDropped, this, &LocationPanel::onPathsDropped);
    connect(mBrowser, &FileBrowserTreeView::downloadLinkRequested, this, &LocationPanel::onDownloadLinkRequested);
    connect(mBrowser, &FileBrowserTreeView::uploadLinkRequested, this, &LocationPanel::onUploadLinkRequested);
    connect(mBrowser, &FileBrowserTreeView::watchfolderAutomationRequested, this,
            &LocationPanel::onWatchfolderAutomationRequested);
    connect(mBrowser, &FileBrowserTreeView::testTransferRequested, this, &LocationPanel::testTransferRequested);
    connect(mBrowser, &FileBrowserTreeView::navigationChanged, mDropZone, &FileTreePaddingLabel::setPath);
    connect(mBreadCrumbs, &BreadCrumbWidget::navigate, mBrowser, &FileBrowserTreeView::navigateTo);
    connect(mBreadCrumbs, &BreadCrumbWidget::navigateBack, mBrowser, &FileBrowserTreeView::goBack);
    connect(mBreadCrumbs, &BreadCrumbWidget::navigateForward, mBrowser, &FileBrowserTreeView::goForward);
    connect(mBreadCrumbs, &BreadCrumbWidget::pathsDropped, this, &LocationPanel::onPathsDropped);
    connect(mBrowser, &FileBrowserTreeView::navigationReady, mBreadCrumbs, &BreadCrumbWidget::setNavigationEnabled);
    connect(mDropZone, &FileTreePaddingLabel::pathsDropped, this, &LocationPanel::onPathsDropped);
}

void LocationPanel::connectRegistrySignals()
{
    connect(mRegistry, &ApiSelectionModel::apiConnectionChanged, this, &LocationPanel::onApiConnectionChanged);
    // Slots run in the order they were connected, so the header and the server check come before
    // the browser hears of the state. Other Locations' changes are kept from the browser, which
    // shows the selected one.
    connect(mRegistry, &ApiSelectionModel::apiConnectionChanged, this, [this](Connection state, Location::ID id) {
        if (id == mRegistry->selectedId())
            mBrowser->setConnectionState(state);
    });
    connect(mRegistry, &ApiSelectionModel::fileBrowserModelSelected, mBrowser,
            &FileBrowserTreeView::setFileBrowserModel);
    connect(mRegistry, &ApiSelectionModel::savingExpandState, mBrowser, &FileBrowserTreeView::saveExpandState);
    connect(mRegistry, &ApiSelectionModel::restoringExpandState, mBrowser, &FileBrowserTreeView::restoreExpandState);
    connect(mRegistry, &ApiSelectionModel::expandRootItem, mBrowser, &FileBrowserTreeView::expandSingleRootItem);
}

void LocationPanel::connectControls()
{
    connect(mConnectButton, &QPushButton::clicked, this, [this] {
        const Location::ID id = mLocationSelector->currentLocationId();
        if (knows(id))
            mRegistry->connectLocation(id);
    });
    connect(mRefreshButton, &QToolButton::clicked, mBrowser, &FileBrowserTreeView::refresh);
    // A choice by the user raises both signals, the index change first if the row differs.
    // activated also comes when the same row is chosen again, which gives a lost connection a new
    // try.
    connect(mLocationSelector, &LocationComboBox::currentIndexChanged, this, &LocationPanel::onLocationIndexChanged);
    connect(mLocationSelector, &LocationComboBox::activated, this, &LocationPanel::onLocationActivated);
    connect(mLocationSelector, &LocationComboBox::requestDisconnect, this, &LocationPanel::onDisconnectRequested);
    if (TransfersMonitor* monitor = TransfersMonitor::sSingleton.get())
        connect(monitor, &TransfersMonitor::transferFinished, this, &LocationPanel::onTransferFinished);
    connect(mAddLocationButton, &QToolButton::clicked, this, [] {
        if (LocationModel::sSingleton)
            LocationModel::sSingleton->newLocation();
    });
    connect(mSwitchLink, &QLabel::linkActivated, this, [this] {
        // The selector is silent when Local is already its row, so the page is switched here as
        // well.
        mLocationSelector->setCurrentLocationId(Location::sLocalId);
        mPageStack->setCurrentIndex(kBrowserPage);
    });
}

// False for a null id and for one the registry keeps no models for. Callers test it before they
// connect or select a Location.
bool LocationPanel::knows(const Location::ID& id) const
{
    return !id.isNull() && mRegistry->models(id) != nullptr;
}

void LocationPanel::onLocationIndexChanged(int index)
{
    // Local files can be dropped onto a remote Location only; the home folder is the local one.
    mBrowser->setAcceptsUrlDrops(index != 0);
    // Row 0 is taken to be the local Location, so the model has to keep it there.
    mBrowser->setHomeFolderAvailable(index == 0);
    // Stays null for index -1, so the header shows no connection, the page stays and listeners are
    // told that nothing is selected.
    Location::ID id;
    if (index >= 0) {
        id = mLocationSelector->currentLocationId();
        selectAndCheckServer(id);
        // Without reconnect, selecting a remote Location does not connect it; the local one is
        // connected here if it is not alive.
        checkConnection(id, false);
    }
    // The header and the page describe the Location the selector shows, or none.
    showConnectionState(id);
    if (!id.isNull())
        mPageStack->setCurrentIndex(kBrowserPage);
    emit locationSelectionChanged(id);
}

void LocationPanel::showEmptyPage()
{
    // The empty page offers to add a Location or to switch to Local: the selector shows none.
    mLocationSelector->setCurrentIndex(-1);
    // Clearing the selector can run onLocationIndexChanged with -1, which leaves the page alone,
    // so the page is set here.
    mPageStack->setCurrentIndex(kEmptyPage);
}

void LocationPanel::showConnectionState(const Location::ID& id)
{
    // An unknown Location is shown as not connected, and the null bundle also disables Connect.
    const Models* bundle = knows(id) ? mRegistry->models(id) : nullptr;
    updateControls(bundle ? bundle->state() : connection_state::NotConnected, bundle != nullptr);
}

void LocationPanel::updateControls(Connection state, bool hasLocation)
{
    const bool connected = state == connection_state::Connected;
    // In a state that is neither NotConnected nor Connected the button is disabled but still reads
    // Connect.
    mConnectButton->setEnabled(hasLocation && state == connection_state::NotConnected);
    mConnectButton->setText(connected ? tr("Connected") : tr("Connect"));
    mRefreshButton->setEnabled(connected);
    mLocationSelector->controls()->configButton()->setEnabled(connected);
    mLocationSelector->controls()->disconnectButton()->setEnabled(connected);
    mConnectionState = state;
}

void LocationPanel::onLocationActivated(int index)
{
    if (index < 0)
        return;
    const Location::ID id = mLocationSelector->currentLocationId();
    selectAndCheckServer(id);
    // An explicit choice reconnects, unlike a mere change of row.
    checkConnection(id, true);
}

void LocationPanel::selectAndCheckServer(const Location::ID& id)
{
    // The server is asked only after the registry has taken the selection, because
    // checkServerSupport compares the id with selectedId before it updates the browser.
    if (!knows(id) || !mRegistry->selectLocation(id))
        return;
    if (isAlive(*mRegistry, id))
        checkServerSupport(mRegistry->api(id), id);
}

bool LocationPanel::checkConnection(const Location::ID& id, bool reconnect)
{
    if (!knows(id))
        return false;
    const Location::ID shown = mLocationSelector->currentLocationId();
    // id is selected for the check, and the shown Location is put back at the end. With A shown
    // and B given, the registry goes to B, may connect it, and returns to A.
    mRegistry->selectLocation(id);
    // Taken before connectLocation, so the result tells whether the connection was alive
    // beforehand, not whether the new try worked.
    bool alive = isAlive(*mRegistry, mRegistry->selectedId());
    if (!alive && (reconnect || Location::isLocalId(id)))
        mRegistry->connectLocation(id);
    if (shown != id && knows(shown))
        mRegistry->selectLocation(shown);
    return alive;
}

void LocationPanel::onDisconnectRequested()
{
    mRegistry->disconnectIfKnown(mRegistry->selectedId(), QStringLiteral("Requested by user."));
}

void LocationPanel::onApiConnectionChanged(Connection state, const Location::ID& id)
{
    const Location::ID shown = mLocationSelector->currentLocationId();
    // Connections of Locations not shown change state too; their changes must not alter the
    // header.
    if (id == shown)
        updateControls(state, true);
    if (state == connection_state::Connected) {
        // Comes before the offer below, which reads the permissions that checkServerSupport writes
        // into the Location's record.
        if (isAlive(*mRegistry, id))
            checkServerSupport(mRegistry->api(id), id);
        // The empty page stays while the selector shows no Location, whatever connects.
        if (!shown.isNull())
            mPageStack->setCurrentIndex(kBrowserPage);
        offerAutomationForNewLocation(id);
    }
    emit locationConnectionChanged(state, id);
}

void LocationPanel::offerAutomationForNewLocation(const Location::ID& id)
{
    if (!mNewLocationPending)
        return;
    // Cleared before the checks, so one pending flag gives at most one offer, also when the
    // permissions are not enough.
    mNewLocationPending = false;
    Location location;
    if (!LocationModel::copyById(id, location))
        return;
    const uint64_t needed = ServerCapabilities::kWatchFolderMask;
    // Each needed bit must be set. Were the mask 6, permissions of 2 would give 2 and fail, while
    // 7 gives 6 and passes.
    if (location.mLogin.tokenAuth() && (location.mPermissions & needed) == needed)
        emit watchfolderAutomationRequested(true, id, QStringLiteral("/"), mBrowser->serverApiVersion());
}

void LocationPanel::checkServerSupport(const SharedApi& api, const Location::ID& id)
{
    // Asked on the browser's command thread, so the window keeps answering meanwhile.
    FileBrowserModel* browser = mRegistry->fileBrowserModel(id);
    if (!browser)
        return;
    const CommandOutcome outcome = browser->readServerInfo(api);
    // A failed call returns before anything is stored, so the record, the addresses and the
    // browser's capabilities keep their earlier values.
    if (outcome.status == CommandOutcome::Refused) {
        LOG_WARNING("checkServerSupport: getServerInfo failed (%s); keeping the last answer", outcome.reason.c_str());
        return;
    }
    if (!outcome.done()) {
        LOG_WARNING("checkServerSupport: getServerInfo threw (%s); keeping the last answer", outcome.reason.c_str());
        return;
    }
    const qv::JsonNode& answer = outcome.response.returnValue;
    zx::velmorant::ServerInfo info;
    zx::velmorant::readServerInfo(answer, info);
    std::string pem;
    // The certificate comes from the connection, not from the answer; without one the field keeps
    // what readServerInfo left.
    if (api->peerCertificatePem(&pem))
        info.certificatePem = pem;
    const ServerCapabilities capabilities = ServerCapabilities::fromServerInfo(answer, info.permissions);

    // The record is looked up after the call, since the Location may have been removed while the
    // window kept answering.
    if (LocationModel* model = LocationModel::sSingleton; model && model->findById(id)) {
        Location* location = model->findById(id);
        location->mApiVersion = capabilities.apiVersion;
        location->mWebShareUrl = QString::fromStdString(info.serverWebShareUrl);
        location->mServerUid = QString::fromStdString(info.serverUid);
        location->mUserId = QString::fromStdString(info.userId);
        location->mPermissions = info.permissions;
        model->setServerVersion(id, QString::fromStdString(info.version), int(info.revision));
    }
    // The browser and the link requests follow the Location it shows; another Location's
    // answer only updates that Location's record.
    if (id != mRegistry->selectedId())
        return;
    // clientAddress sits under user, serverExternalAddress at the top level, hence the null child.
    // A missing one becomes an empty text.
    mExpectedAddress = childText(answer, "user", "clientAddress");
    mPreferredAddress = childText(answer, nullptr, "serverExternalAddress");
    mLastServerInfo = info;
    mBrowser->setServerCapabilities(capabilities.downloadLinks, capabilities.uploadLinks, capabilities.createFolders,
                                    capabilities.rename, capabilities.remove, capabilities.watchFolderAutomation,
                                    capabilities.apiVersion);
}

void LocationPanel::refreshServerInfo()
{
    const Location::ID id = mRegistry->selectedId();
    // readServerInfo returns with its outcome, so callers can read the addresses right after this.
    // With a dead connection they get the last stored ones.
    if (isAlive(*mRegistry, id))
        checkServerSupport(mRegistry->api(id), id);
}

QString LocationPanel::actualAddress() const
{
    const SharedApi api = mRegistry->selectedApi();
    // Empty when the selected Location has no API object.
    return api ? QString::fromStdString(api->peerAddress().hostText()) : QString();
}

void LocationPanel::setFiles(const QList<FilesData>& files)
{
    // Replaces the list, whereas onPathsDropped adds to it.
    mFilesModel->clear();
    mFilesModel->addItems(files);
}

void LocationPanel::clearFiles()
{
    mFilesModel->clear();
}

void LocationPanel::onPathsDropped(const QList<FilesData>& paths, Qt::KeyboardModifiers modifiers)
{
    // Files from earlier drops stay in the list, so the signal carries them too, with the logical
    // root of the whole list, until setFiles, clearFiles or a download link request empties it.
    mFilesModel->addItems(paths);
    QList<FilesData> items;
    mFilesModel->topLevelItems(items);
    emit pathsDropped(items, pathToText(mFilesModel->logicalRootPath()), modifiers);
}

void LocationPanel::onDownloadLinkRequested(const QList<FilesData>& paths)
{
    // A link covers just the files asked for, so drops gathered earlier are thrown out first.
    mFilesModel->clear();
    mFilesModel->addItems(paths);
    QList<FilesData> items;
    mFilesModel->topLevelItems(items);
    // Runs before the emit, because it can change the two address members passed there.
    refreshServerInfo();
    emit downloadLinkRequested(mLocationSelector->currentLocationId(), items, pathToText(mFilesModel->logicalRootPath()),
                               actualAddress(), mExpectedAddress, mPreferredAddress);
}

void LocationPanel::onUploadLinkRequested(const QString& path)
{
    // Also renews the API version that the browser returns in the emit below, since
    // checkServerSupport hands it over.
    refreshServerInfo();
    emit uploadLinkRequested(mLocationSelector->currentLocationId(), path, actualAddress(), mExpectedAddress,
                             mPreferredAddress, mBrowser->serverApiVersion());
}

void LocationPanel::onWatchfolderAutomationRequested(const QString& path)
{
    refreshServerInfo();
    // The first argument is false for a request from the browser and true when
    // offerAutomationForNewLocation asks.
    emit watchfolderAutomationRequested(false, mLocationSelector->currentLocationId(), path,
                                        mBrowser->serverApiVersion());
}

void LocationPanel::onTransferFinished(const zx::velmorant::TransferId&, monitor::Status status, const QUuid&,
                                       const QUuid& recvLocationId)
{
    // Reloads for a completed transfer into the shown Location, so that the new files appear.
    if (status == monitor::Complete && recvLocationId == mLocationSelector->currentLocationId())
        mBrowser->refresh();
}

// Needs the selector filled by connectSignals, as the saved Location is found by its text. The
// group prefix keeps two panels apart in one settings store.
void LocationPanel::restoreState(QSettings& settings, const QString& prefix)
{
    QHeaderView* header = mBrowser->header();
    settings.beginGroup(prefix + QStringLiteral(".sendReceivePanel"));
    if (settings.contains(QStringLiteral("currentLocation"))) {
        // A name that no entry has leaves the selection where it is.
        mLocationSelector->setCurrentText(settings.value(QStringLiteral("currentLocation")).toString());
        // The change of row alone does not connect a remote Location, so the remembered one is
        // connected here.
        checkConnection(mLocationSelector->currentLocationId(), true);
        // Each panel comes back to its own folder, also when both show the same Location.
        const QString folder = settings.value(QStringLiteral("currentFolder")).toString();
        Models* bundle = mRegistry->models(mLocationSelector->currentLocationId());
        // An empty folder, as saveState writes for a panel without a Location, leaves the start
        // folder alone.
        if (!folder.isEmpty() && bundle)
            bundle->setStartFolder(RemotePath(folder.toStdString()));
    }
    // Without a width the user chose, the Path column takes the room the other columns leave.
    settings.beginReadArray(QStringLiteral("sections"));
    settings.setArrayIndex(0);
    // A missing entry reads as 0, which stands for no chosen width.
    mBrowser->setPathColumnWidth(settings.value(QStringLiteral("width"), 0).toInt());
    settings.endArray();
    const int section = settings.value(QStringLiteral("sortIndicatorSection"), 0).toInt();
    const int order = settings.value(QStringLiteral("sortIndicatorOrder"), 0).toInt();
    // 1 is Qt::DescendingOrder, the number saveState writes; any other value sorts ascending.
    header->setSortIndicator(section, order == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
    settings.endGroup();
}

void LocationPanel::saveState(QSettings& settings, const QString& prefix) const
{
    const QHeaderView* header = mBrowser->header();
    settings.beginGroup(prefix + QStringLiteral(".sendReceivePanel"));
    // A panel that shows no Location (the page inviting to add one) remembers none.
    const bool showing = mPageStack->currentIndex() == kBrowserPage;
    // An empty text is written over the old one, so a Location saved earlier does not come back at
    // the next start.
    settings.setValue(QStringLiteral("currentLocation"), showing ? mLocationSelector->currentText() : QString());
    const FileBrowserModel* model = mBrowser->fileBrowserModel();
    settings.setValue(QStringLiteral("currentFolder"),
                      showing && model ? QString::fromStdString(model->currentFolder().genericString()) : QString());
    // A fitted Path column is not stored: it fits the window of the next start anew.
    if (mBrowser->pathColumnFitted()) {
        // Removed, not just skipped: restoreState would take an older width as the user's choice.
        settings.remove(QStringLiteral("sections"));
    } else {
        // An array of one element, read back by restoreState at index 0.
        settings.beginWriteArray(QStringLiteral("sections"), 1);
        settings.setArrayIndex(0);
        settings.setValue(QStringLiteral("width"), header->sectionSize(0));
        settings.endArray();
    }
    settings.setValue(QStringLiteral("sortIndicatorSection"), header->sortIndicatorSection());
    settings.setValue(QStringLiteral("sortIndicatorOrder"), int(header->sortIndicatorOrder()));
    settings.endGroup();
}
