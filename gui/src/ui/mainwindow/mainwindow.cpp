/*
 * Builds the application's main window around a navigation bar of pages and routes what happens
 * elsewhere to it: menu, tray and page signals end in the same handful of slots, while status
 * messages go from the status hub to the status line or the tray. Construction runs in a fixed
 * order, because later steps connect objects that earlier ones made; pages that are not ready yet
 * are wired when the navigation bar reports them. Slow extras wait for the first paint and then
 * run one at a time from the event loop. Closing the window merely hides or minimises it, so
 * leaving the program goes through quitRequested(), and state is saved when the application is
 * about to quit.
 */
#include "ui/mainwindow/mainwindow.h"

#include "core/common/localserver.h"
#include "core/common/ownlinks.h"
#include "core/common/seam.h"
#include "core/common/statushub.h"
#include "core/locations/locationmodel.h"
#include "core/monitor/activetransfers.h"
#include "core/monitor/transfersmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "core/transfers/transferresender.h"
#include "core/values/makerwebsite.h"
#include "ui/locations/serverdiscoverydialog.h"
#include "ui/common/menuplace.h"
#include "ui/mainwindow/aboutdialog.h"
#include "ui/mainwindow/applicationpages.h"
#include "ui/mainwindow/closedwindowrelease.h"
#include "ui/mainwindow/darkeneffect.h"
#include "ui/mainwindow/navbarwidget.h"
#include "ui/sendreceive/sendreceivewidget.h"
#include "ui/mainwindow/softwarelicensesdialog.h"
#include "ui/mainwindow/trayicon.h"
#include "ui/transfers/transferstraywidget.h"
#include "ui/transfers/transferswidget.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/statuswidget.h"
#include "ui/common/userquestions.h"
#include "widgets/src/application.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QIcon>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Below this the embedded server's UDP receive buffer loses packets under load.
constexpr uint32_t kMinimumReceiveBuffer = 0x180000;

// Used as both margin arguments when the restored window is fitted into the screen's available
// area.
constexpr int kWindowMargin = 8;

} // namespace

MainWindow::MainWindow()
    : QMainWindow(nullptr)
{
    // Comes first: it makes the navigation bar, the status line and the actions, which the rest of
    // the constructor uses without null checks.
    buildForm();
    mActionQuit->setShortcut(QKeySequence::Quit);
    mActionQuit->setShortcutContext(Qt::ApplicationShortcut);
    setWindowTitle(QCoreApplication::applicationName());

    // Made before connectActions() and connectStatus(), which connect to it. popupMade is
    // connected at once, ahead of the calls to popup() further on, so that setUpTrayPopup() does
    // not miss the signal.
    mTrayIcon = new TrayIcon(this);
    connect(mTrayIcon, &TrayIcon::popupMade, this, &MainWindow::setUpTrayPopup);

    // setGraphicsEffect() passes ownership to the central widget, which deletes the effect. It
    // starts disabled, and a disabled effect lets the widget paint as usual.
    mDarkenEffect = new DarkenEffect(this);
    mDarkenEffect->setEnabled(false);
    centralWidget()->setGraphicsEffect(mDarkenEffect);

    // The cast gives null under another application class; the window then works but does not
    // react to theme changes.
    auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance());
    if (app)
        connect(app, &zx::Application::themeChanged, this, &MainWindow::onThemeChanged);

    connectActions();
    connectStatus();
    // The pages may follow once the window is painted.
    connect(mNavBar, &NavBarWidget::pagesCompleted, this, &MainWindow::connectPages);
    // The pages may already be complete at this point, and a signal sent before the connection
    // above would be lost, so the state is asked for as well.
    if (mNavBar->pagesComplete())
        connectPages();
    restoreWindowState();

    StatusHub::relay(this);

    // Stands after connectStatus() and the relay, since a signal emitted before its connections
    // exist reaches nobody.
    if (LocalServer::sSingleton) {
        const QString warning = packetLossWarningText(LocalServer::sSingleton->receiveBufferSize());
        if (!warning.isEmpty())
            emit statusWarning(StatusMessage(warning));
    }
    if (LocationModel* model = LocationModel::sSingleton) {
        // The connection covers problems found from now on, the check below it those found
        // earlier. The earlier one waits for a zero timer because showStoreProblem() runs a modal
        // dialog, which would otherwise hold up the constructor; the text is captured by value, so
        // it outlives this block.
        connect(model, &LocationModel::storeProblemFound, this, &MainWindow::showStoreProblem);
        // Found while the store was read, before this window existed: shown once it runs.
        if (!model->storeProblem().isEmpty())
            QTimer::singleShot(0, this, [this, text = model->storeProblem()] { showStoreProblem(text); });
    }
}

void MainWindow::showStoreProblem(const QString& text)
{
    // Compares the whole text, so each distinct problem gets one dialog for the lifetime of this
    // window.
    if (mShownStoreProblems.contains(text))
        return; // the status line and the log still show it
    // Recorded before exec(), whose nested event loop may deliver the same problem again: that
    // second call then returns early instead of stacking another dialog.
    mShownStoreProblems.append(text);
    // The text goes into rich text, so it is escaped: a path with "<" or "&" in it would otherwise
    // be read as markup.
    MessageDialog dialog(tr("Settings Store"), QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped()), this);
    dialog.mFrame->mBanner->mKind = DialogBanner::Kind::Alert;
    dialog.mFrame->mBanner->updateStyle(false);
    dialog.setOkOnly();
    ModalDimmer dimmer;
    dialog.exec();
}

bool MainWindow::event(QEvent* event)
{
    // The flag is set before the steps are queued, so later paint events skip this. Nothing slow
    // runs here: the first step waits for a zero timer, and this paint event is handled first.
    if (event->type() == QEvent::Paint && !mFirstPainted) {
        mFirstPainted = true;
        startAfterPaintSteps();
    }
    return QMainWindow::event(event);
}

// What the first frame does not show, one step per event-loop turn so that none holds a frame:
// the window icon's six sizes read, the icon set, the tray icon shown, the tray's popup made.
void MainWindow::startAfterPaintSteps()
{
    // Shared by two steps: the first fills the icon, the second hands it to the window. Each
    // lambda holds a reference, so the icon lives until the later one has run.
    auto icon = std::make_shared<QIcon>();
    mAfterPaintSteps = {
        [icon] {
            *icon = zx::Application::multiSizeIcon(QStringLiteral(":/application icon/application_icon_"),
                                                   {16, 32, 64, 128, 256, 512});
        },
        [this, icon] { setWindowIcon(*icon); },
        [this] { mTrayIcon->show(); },
        [this] { mTrayIcon->popup(); },
    };
    QTimer::singleShot(0, this, &MainWindow::runAfterPaintStep);
}

void MainWindow::runAfterPaintStep()
{
    if (mAfterPaintSteps.empty())
        return;
    // Moved out and removed from the queue before it runs, so the step stays alive while it
    // executes and the queue already holds just the remaining ones. The next timer is started
    // after the step returns; with four steps that makes four separate turns, and the last one
    // starts no timer.
    const std::function<void()> step = std::move(mAfterPaintSteps.front());
    mAfterPaintSteps.pop_front();
    step();
    if (!mAfterPaintSteps.empty())
        QTimer::singleShot(0, this, &MainWindow::runAfterPaintStep);
}

MainWindow::~MainWindow()
{
    // connectPages() installed a widget that belongs to this window. Child widgets are deleted by
    // the base class after this body, so the pointer is withdrawn while it is still valid.
    Seam<TransferResender>::install(nullptr);
}

// Returns an empty text when there is nothing to warn about: a size of 0, or one at or above the
// minimum of 0x180000 bytes (1536 KB). A buffer of 212992 bytes is below it and is reported as
// 212992 / 1024 = 208 KB; the division drops any remainder.
QString MainWindow::packetLossWarningText(uint32_t receiveBufferSize)
{
    if (receiveBufferSize == 0 || receiveBufferSize >= kMinimumReceiveBuffer)
        return {};
    return tr("Incoming transfers may report high packet loss: this machine's OS limits UDP receive buffers to %1 "
              "KB, which is far below any correctly configured host. See the server log for the setting.")
        .arg(receiveBufferSize / 1024);
}

// The name is the untranslated key by which action() finds the action again, while the text is
// translated. The window must be the parent, as that lookup searches direct children only.
QAction* MainWindow::makeAction(const char* name, const QString& text)
{
    auto* action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    return action;
}

void MainWindow::buildForm()
{
    setObjectName(QStringLiteral("MainWindow"));
    resize(466, 306);
    mNavBar = new NavBarWidget(this);
    setCentralWidget(mNavBar);
    mStatusWidget = new StatusWidget(this);
    mStatusWidget->setObjectName(QStringLiteral("statusbar"));
    setStatusBar(mStatusWidget);

    mActionQuit = makeAction("actionQuit", tr("&Quit Velmorant"));
    // On macOS, Qt moves actions with the quit, preferences and about roles into the application
    // menu, whichever menu they were added to here.
    mActionQuit->setMenuRole(QAction::QuitRole);
    mActionNewLocation = makeAction("actionNewLocation", tr("&New Location"));
    mActionImportLocation = makeAction("actionImportLocation", tr("&Import Location"));
    mActionDiscoverLocation = makeAction("actionDiscoverLocation", tr("&Discover Locations"));
    mActionDownloadSharedFiles = makeAction("actionDownloadSharedFiles", tr("&Download Shared Files ..."));
    mActionUploadToSharedPath = makeAction("actionUploadToSharedPath", tr("Connect to Shared &Folder ..."));
    mActionSettings = makeAction("actionSettings", tr("&Settings"));
    mActionSettings->setMenuRole(QAction::PreferencesRole);
    mActionDocumentation = makeAction("actionDocumentation", tr("&Documentation"));
    mActionDownloads = makeAction("actionDownloads", tr("D&ownloads"));
    mActionSupport = makeAction("actionSupport", tr("S&upport"));
    mActionAbout = makeAction("actionAbout", tr("About &Velmorant"));
    mActionAbout->setMenuRole(QAction::AboutRole);
    mActionTransferDetails = makeAction("actionTransferDetails", tr("Transfer &Details"));
    mActionTransferDetails->setCheckable(true);
    mActionTransferDetails->setEnabled(false);
    mActionTransferDetails->setAutoRepeat(false);
    // Must come after the actions above, because it copies their pointers into its table.
    buildMenus();
}

void MainWindow::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    const auto addMenu = [bar](const char* name, const QString& title) {
        QMenu* menu = bar->addMenu(title);
        menu->setObjectName(QLatin1String(name));
        return menu;
    };
    mFileMenu = addMenu("menu_File", tr("&File"));
    mLocationsMenu = addMenu("menuLocations", tr("&Locations"));
    mTransfersMenu = addMenu("menuTransfers", tr("&Transfers"));
    mViewMenu = addMenu("menuView", tr("&View"));
    mHelpMenu = addMenu("menuHelp", tr("&Help"));

    // The window's own entries and the pages' ones, each at its place in the one menu order.
    std::vector<std::pair<MenuPlace, QAction*>> entries{
        {MenuPlace::Quit, mActionQuit},
        {MenuPlace::NewLocation, mActionNewLocation},
        {MenuPlace::ImportLocation, mActionImportLocation},
        {MenuPlace::DiscoverLocations, mActionDiscoverLocation},
        {MenuPlace::DownloadSharedFiles, mActionDownloadSharedFiles},
        {MenuPlace::ConnectToSharedFolder, mActionUploadToSharedPath},
        {MenuPlace::Settings, mActionSettings},
        {MenuPlace::Documentation, mActionDocumentation},
        {MenuPlace::Downloads, mActionDownloads},
        {MenuPlace::Support, mActionSupport},
        {MenuPlace::About, mActionAbout},
    };
    for (const PageRegistry::MenuAction& entry : applicationPages().menuActions())
        entries.emplace_back(entry.place, makePageAction(entry));
    // Orders by place alone. The sort is stable, so entries sharing a place keep the order in
    // which they were added: the window's own first, then the pages' in registry order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    // The order matters: menuSlot() returns an index into this array, so moving a menu here would
    // send its entries to the wrong one.
    QMenu* const menus[] = {mFileMenu, mLocationsMenu, mTransfersMenu, mViewMenu, mHelpMenu};
    for (const auto& [place, action] : entries) {
        const MenuSlot slot = menuSlot(place);
        QMenu* menu = menus[slot.menu];
        // An entry with a separator after it, followed in the same menu by one with a separator
        // before it, adds two in a row; QMenu collapses neighbouring separators into one by
        // default.
        if (slot.separatorBefore)
            menu->addSeparator();
        menu->addAction(action);
        if (slot.separatorAfter)
            menu->addSeparator();
    }
}

QAction* MainWindow::makePageAction(const PageRegistry::MenuAction& entry)
{
    auto* action = new QAction(entry.text, this);
    action->setObjectName(entry.objectName.toString());
    action->setShortcut(entry.shortcut);
    action->setAutoRepeat(entry.autoRepeat);
    // The callback is copied into the lambda, so the action does not depend on the registry entry
    // staying alive. The navigation bar is looked up through the window when the action fires.
    connect(action, &QAction::triggered, this, [this, triggered = entry.triggered] { triggered(*mNavBar); });
    return action;
}

// Finds the window's own actions and those made for pages alike, since both have the window as
// parent. Returns null for an unknown name.
QAction* MainWindow::action(QAnyStringView objectName) const
{
    return findChild<QAction*>(objectName.toString(), Qt::FindDirectChildrenOnly);
}

void MainWindow::connectActions()
{
    StatusHub* hub = StatusHub::instance();
    connect(hub, &StatusHub::url, this, &MainWindow::handleUrl);
    // Saving hangs on the application's end and not on closing the window, because closeEvent()
    // refuses the close and the program runs on.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::saveState);
    connect(mActionSettings, &QAction::triggered, this, &MainWindow::showApplicationSettings);

    connect(mNavBar, &NavBarWidget::showApplicationSettings, this, &MainWindow::showApplicationSettings);
    connect(mNavBar, &NavBarWidget::showAbout, this, &MainWindow::showAbout);
    connect(mNavBar, &NavBarWidget::downloadSharedFiles, this, &MainWindow::downloadSharedFiles);
    connect(mNavBar, &NavBarWidget::openDocumentation, this, &MainWindow::openDocumentation);
    connect(mNavBar, &NavBarWidget::openDownloads, this, &MainWindow::openDownloads);
    connect(mNavBar, &NavBarWidget::openSupport, this, &MainWindow::openSupport);
    connect(mNavBar, &NavBarWidget::uploadToSharedPath, this, &MainWindow::uploadToSharedPath);
    connect(mNavBar, &NavBarWidget::openPasteLinkDialog, this, &MainWindow::openPasteLinkDialog);
    connect(mNavBar, &NavBarWidget::createNewLocation, this, &MainWindow::createNewLocation);
    connect(mNavBar, &NavBarWidget::importLocation, this, &MainWindow::importLocation);
    connect(mNavBar, &NavBarWidget::discoverLocation, this, &MainWindow::discoverLocations);
    connect(mActionAbout, &QAction::triggered, this, &MainWindow::showAbout);
    connect(mActionQuit, &QAction::triggered, this, &MainWindow::quitRequested);
    connect(mTrayIcon, &TrayIcon::trayIconMenuShow, this, &MainWindow::bringToFront);
    connect(mTrayIcon, &TrayIcon::trayIconMenuMinimize, this, &MainWindow::minimizeToTray);
    connect(mTrayIcon, &TrayIcon::trayIconMenuExit, this, &MainWindow::quitRequested);

    connect(mActionDownloadSharedFiles, &QAction::triggered, this, &MainWindow::downloadSharedFiles);
    connect(mActionUploadToSharedPath, &QAction::triggered, this, &MainWindow::uploadToSharedPath);
    connect(mActionNewLocation, &QAction::triggered, this, &MainWindow::createNewLocation);
    connect(mActionImportLocation, &QAction::triggered, this, &MainWindow::importLocation);
    connect(mActionDiscoverLocation, &QAction::triggered, this, &MainWindow::discoverLocations);
    connect(mActionDocumentation, &QAction::triggered, this, &MainWindow::openDocumentation);
    connect(mActionSupport, &QAction::triggered, this, &MainWindow::openSupport);
    connect(mActionDownloads, &QAction::triggered, this, &MainWindow::openDownloads);

    // The monitor has to exist by now: without it, finished transfers are not followed by this
    // window, and nothing connects them later.
    if (TransfersMonitor::sSingleton)
        connect(TransfersMonitor::sSingleton.get(), &TransfersMonitor::transferFinished, this,
                &MainWindow::onTransferFinished);

    // Both keys lead to the same slot, so either one flips between the two pages; the direction
    // makes no difference.
    mLeftShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Left")), this);
    mRightShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Right")), this);
    connect(mLeftShortcut, &QShortcut::activated, this, &MainWindow::toggleSendReceiveTransfers);
    connect(mRightShortcut, &QShortcut::activated, this, &MainWindow::toggleSendReceiveTransfers);
}

void MainWindow::setUpTrayPopup(TransfersTrayWidget* popup)
{
    popup->setModel(mNavBar->transfersModel());
    connect(popup, &TransfersTrayWidget::mainWindowRequested, this, &MainWindow::bringToFront);
    // The window is brought up first, so the page is switched in a window the user can see.
    connect(popup, &TransfersTrayWidget::transfersPageRequested, this, [this] {
        bringToFront();
        mNavBar->showTransfersPage();
    });
    connect(popup, &TransfersTrayWidget::quitRequested, this, &MainWindow::quitRequested);
}

// Needs the pages to exist: the transfers page is used here without a null check, so this may run
// only after the navigation bar has reported them complete.
void MainWindow::connectPages()
{
    TransfersWidget* transfers = mNavBar->transfersWidget();
    mTrayIcon->popup()->setTransfersPage(transfers);
    connect(transfers, &TransfersWidget::enableDownloadSharedFiles, this, &MainWindow::enableDownloadSharedFiles);
    connect(mActionTransferDetails, &QAction::toggled, transfers, &TransfersWidget::setDetailsVisible);
    // The transfers page sends a transfer again through the send and receive page.
    Seam<TransferResender>::install(mNavBar->sendReceiveWidget());
}

void MainWindow::connectStatus()
{
    connect(mStatusWidget, &StatusWidget::linkActivated, this, &MainWindow::handleLinkAction);
    connect(mNavBar, &NavBarWidget::linkActivated, this, &MainWindow::handleLinkAction);
    StatusHub* hub = StatusHub::instance();
    connect(hub, &StatusHub::statusMessage, mStatusWidget, &StatusWidget::showStatusMessage);
    connect(hub, &StatusHub::statusWarning, mStatusWidget, &StatusWidget::showStatusWarning);
    connect(hub, &StatusHub::statusError, mStatusWidget, &StatusWidget::showStatusError);
    // Notifications go to the tray icon and not to the status line, unlike the other three kinds.
    connect(hub, &StatusHub::statusNotification, mTrayIcon, &TrayIcon::showNotification);
}

void MainWindow::restoreWindowState()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("MainWindow"));
    // On a first start the stored value is an empty byte array, which restoreGeometry() rejects.
    // The separate size and position are used then, or 800 by 600 at (200, 200) if those are
    // absent too.
    if (!restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray())) {
        resize(settings.value(QStringLiteral("size"), QSize(800, 600)).toSize());
        move(settings.value(QStringLiteral("pos"), QPoint(200, 200)).toPoint());
        // Sends the fallback geometry through Qt's own restore, which moves a window lying off
        // screen back onto one.
        restoreGeometry(saveGeometry());
    }

    // The saved place may come from a larger or since removed screen, so the window is fitted into
    // the present one. If no screen gives a valid area, the restored geometry stands.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (available.isValid()) {
        relayoutWidgetTree(this);
        fitRectInScreen(this, available, kWindowMargin, kWindowMargin);
    }
    menuBar()->setVisible(settings.value(QStringLiteral("menubar"), true).toBool());
}

void MainWindow::saveWindowState()
{
    QSettings settings;
    settings.remove(QStringLiteral("MainWindow"));
    settings.beginGroup(QStringLiteral("MainWindow"));
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("size"), size());
    settings.setValue(QStringLiteral("pos"), pos());
    // In a hidden window the menu bar counts as invisible too, whatever the user chose. Quitting
    // from the tray therefore writes no value, and as the group was cleared above, the next start
    // reads the default, true.
    if (!isHidden())
        settings.setValue(QStringLiteral("menubar"), menuBar()->isVisible());
}

void MainWindow::saveState()
{
    saveWindowState();
    if (LocationModel::sSingleton) {
        QSettings settings;
        LocationModel::sSingleton->writeSettings(settings);
    }
    mNavBar->writeSettings();
}

int MainWindow::activeLocalTransferCount() const
{
    // A missing monitor, server or transfer list counts as no active transfers, so askToExit()
    // then lets the program end without a question.
    if (!TransfersMonitor::sSingleton || !LocalServer::sSingleton)
        return 0;
    const monitor::TransfersRef transfers = TransfersMonitor::sSingleton->transfers();
    if (!transfers)
        return 0;
    // Transfer records name their servers by the servers' "serverId", not by their longer uid.
    return countActiveLocalTransfers(*transfers, LocalServer::sSingleton->serverId());
}

bool MainWindow::confirmExit()
{
    return askToExit(activeLocalTransferCount());
}

// Returns true at once when nothing is active. Otherwise only an accepted dialog allows the exit:
// a cancelled one, or no installed UserQuestions to ask through, keeps the program running.
bool MainWindow::askToExit(int count)
{
    if (count == 0)
        return true;
    MessageDialog dialog(tr("Exit Velmorant"),
                         MessageDialog::confirmationText(count, tr("active transfer"), tr("discarded"), QString()),
                         this);
    dialog.mFrame->mBanner->mKind = DialogBanner::Kind::Alert;
    dialog.mFrame->mBanner->updateStyle(false);
    dialog.setButtonText(QDialogButtonBox::Yes, tr("Exit"));
    dialog.setButtonText(QDialogButtonBox::No, tr("Cancel"));
    UserQuestions* questions = Seam<UserQuestions>::get();
    return questions && questions->ask(dialog) == QDialog::Accepted;
}

// The common end of the menu entry, the tray menu and the tray popup. exit() ends the event loop,
// which emits aboutToQuit and so runs saveState().
void MainWindow::quitRequested()
{
    // Not quit(): it first asks every window to close, and this window refuses (it goes to the tray).
    if (confirmExit())
        QCoreApplication::exit(0);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    minimizeToTray();
    // An ignored close event leaves the window alive, so it can be shown again with its pages
    // intact.
    event->ignore();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window coming back from the tray is still minimised when show() delivers this event, so
    // nothing happens here; bringToFront() then clears the minimised state and changeEvent() does
    // the restoring. A window shown in its normal state is handled here directly.
    if (!isMinimized())
        restoreOpenedWindowContent();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Also true for changes such as maximising, so restoreOpenedWindowContent() has to cope with
    // calls that no release preceded.
    if (event->type() == QEvent::WindowStateChange && isVisible() && !isMinimized())
        restoreOpenedWindowContent();
}

void MainWindow::minimizeToTray()
{
    // Without a tray there would be no way back to a hidden window: only minimise it then.
    showMinimized();
    if (QSystemTrayIcon::isSystemTrayAvailable())
        hide();
    // Runs once the window is out of sight, and also when it was only minimised for want of a
    // tray.
    releaseClosedWindowContent(*this);
    emit closedToTray();
}

void MainWindow::bringToFront()
{
    if (isHidden())
        show();
    // Clears just the minimised bit and keeps the others: a window that was maximised before it
    // was minimised comes back maximised.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void MainWindow::onThemeChanged()
{
    centralWidget()->update();
}

// On pages other than these two the shortcut does nothing.
void MainWindow::toggleSendReceiveTransfers()
{
    const int page = mNavBar->currentPage();
    if (page == NavBarWidget::SendReceivePage)
        mNavBar->showTransfersPanel();
    else if (page == NavBarWidget::TransfersPage)
        mNavBar->showSendReceivePanel();
}

void MainWindow::enableDownloadSharedFiles(bool enable)
{
    mActionDownloadSharedFiles->setEnabled(enable);
}

void MainWindow::showAbout()
{
    // Declared outside the loop, so it lasts while the two dialogs take turns.
    ModalDimmer dimmer;
    AboutDialog about(this);
    for (;;) {
        about.exec();
        if (!about.licensesRequested())
            break;
        // Reset before the next round; left set, it would bring up the licences again each time
        // the about dialog was closed. The licences dialog takes the window as parent, since the
        // about dialog has already closed when it opens.
        about.setLicensesRequested(false);
        SoftwareLicensesDialog licences(about.parentWidget());
        licences.exec();
    }
}

void MainWindow::handleLinkAction(const QString& link)
{
    if (!isOwnActionLink(link))
        return;
    // The part before the first colon names the action and the next part its subject, so
    // "monitorTransfer:abc" selects transfer "abc". This relies on isOwnActionLink() admitting
    // only links that have both parts.
    const QStringList parts = link.split(QLatin1Char(':'));
    if (parts[0] == QLatin1String("editLocation")) {
        if (LocationModel::sSingleton)
            LocationModel::sSingleton->editLocation(QUuid::fromString(parts[1]));
    } else if (parts[0] == QLatin1String("pairLocation")) {
        if (LocationModel::sSingleton)
            LocationModel::sSingleton->requestPairing(QUuid::fromString(parts[1]));
    } else if (parts[0] == QLatin1String("monitorTransfer")) {
        mNavBar->showTransfersPanel();
        // A link can be followed before the pages are complete, hence the null check; the panel is
        // switched in either case.
        if (TransfersWidget* transfers = mNavBar->transfersWidget())
            transfers->selectTransfer(parts[1]);
    }
}

void MainWindow::openDocumentation()
{
    QDesktopServices::openUrl(QUrl(maker_web::documentationUrl(versionString()), QUrl::TolerantMode));
}

void MainWindow::openSupport()
{
    QDesktopServices::openUrl(QUrl(maker_web::supportPageUrl(), QUrl::TolerantMode));
}

void MainWindow::openDownloads()
{
    QDesktopServices::openUrl(QUrl(maker_web::downloadsPageUrl(), QUrl::TolerantMode));
}

void MainWindow::showLocationsAfterAdding()
{
    // Someone on the locations page or the send and receive page stays there; from other pages the
    // view moves to the locations.
    const int page = mNavBar->currentPage();
    if (page != NavBarWidget::LocationsPage && page != NavBarWidget::SendReceivePage)
        mNavBar->showLocationsPanel();
}

void MainWindow::createNewLocation()
{
    // A false result, or no location model, leaves the current page as it is.
    if (LocationModel::sSingleton && LocationModel::sSingleton->newLocation())
        showLocationsAfterAdding();
}

void MainWindow::importLocation()
{
    if (LocationModel::sSingleton && LocationModel::sSingleton->importLocations())
        showLocationsAfterAdding();
}

void MainWindow::discoverLocations()
{
    // Switches the page before the search, whether or not a location is added in the end.
    mNavBar->showLocationsPanel();
    ModalDimmer dimmer;
    ServerDiscoveryDialog dialog(this);
    // The details dialog hides the list while it is open; show the list again after it.
    do {
        // The same dialog object is run again, so what it holds carries over to the next round.
        // The loop ends when exec() returns for a reason other than hiding for its child.
        dialog.exec();
    } while (dialog.hiddenForChild());
}
