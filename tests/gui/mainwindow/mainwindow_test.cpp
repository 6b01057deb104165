/*
 * Drives a real main window and checks what the user would meet: its place on the screen, the
 * tray, closing and coming back, menus, status links, dialogs and the addresses it opens. Tests
 * clear the stored settings before they build a window, because the window takes its size and
 * place from them. State that outlives a window, such as the theme, the transfers monitor and the
 * address handler, is put back by the test that changes it. Several expectations depend on whether
 * the desktop has a system tray, so both outcomes are allowed for.
 */
#include "ui/mainwindow/mainwindow.h"

#include "core/common/statushub.h"
#include "core/locations/locationmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "core/monitor/transfersmodel.h"
#include "core/monitor/transfersproxymodel.h"
#include "core/values/makerwebsite.h"
#include "ui/common/icontoolbutton.h"
#include "ui/locations/connectlinkdialog.h"
#include "ui/mainwindow/aboutdialog.h"
#include "ui/mainwindow/darkeneffect.h"
#include "ui/mainwindow/navbarwidget.h"
#include "ui/mainwindow/softwarelicensesdialog.h"
#include "ui/mainwindow/trayicon.h"
#include "ui/transfers/transferstraywidget.h"
#include "mainwindowtestapp.h"
#include "support/modalscript.h"
#include "support/scriptedlocationsui.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/common/icontoolbutton.h"
#include "ui/common/statuswidget.h"
#include "ui/mainwindow/aboutdialog.h"
#include "ui/mainwindow/darkeneffect.h"
#include "ui/mainwindow/navbarwidget.h"
#include "ui/mainwindow/softwarelicensesdialog.h"
#include "ui/transfers/transferdetailswidget.h"
#include "ui/transfers/transferswidget.h"
#include "widgets/src/application.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>

namespace {

QRect availableArea()
{
    // The screen without task bars and docks, so expected positions are worked out from it and not
    // from fixed numbers.
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

TEST(MainWindow, FirstStartIsFittedIntoTheScreenWithTheMenuBar)
{
    clearTestSettings();
    MainWindow window;
    const QRect available = availableArea();
    // Read before show(), so the window must be fitted when it is built and not when it first
    // appears.
    const QRect geometry = window.geometry();
    // The send-and-receive panels may make the window's least width more than its first 800.
    EXPECT_EQ(geometry.width(), std::min(std::max(800, window.minimumWidth()), available.width() - 16));
    // The 16 pixels are the 8 pixel margin on both sides. On an available area of 1024 by 600, the
    // height becomes 584 instead of 600, while a width of 800 still fits.
    EXPECT_EQ(geometry.height(), std::min(600, available.height() - 16));
    EXPECT_TRUE(available.adjusted(8, 8, -8, -8).contains(geometry)) << geometry.x() << "," << geometry.y();
    window.show();
    EXPECT_TRUE(window.menuBar()->isVisible());
    EXPECT_EQ(window.windowTitle(), QCoreApplication::applicationName());
}

// The window icon, the tray icon and the tray's popup are not part of the first frame: they
// follow the first paint, one per event-loop turn, and the popup lists the window's transfers.
TEST(MainWindow, IconTrayAndPopupFollowTheFirstPaint)
{
    clearTestSettings();
    MainWindow window;
    // Watching starts before the window is shown, so that the one signal can't be missed.
    QSignalSpy popupMade(window.trayIcon(), &TrayIcon::popupMade);
    // Nothing has been painted yet, so neither the icon nor the tray may be there.
    EXPECT_TRUE(window.windowIcon().availableSizes().isEmpty());
    EXPECT_FALSE(window.trayIcon()->isVisible());

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    // Waiting for the popup is enough for the checks that follow, which need the icon and the tray
    // to be ready by the time the popup is made.
    EXPECT_TRUE(QTest::qWaitFor([&] { return popupMade.count() == 1; }, 10000));
    EXPECT_EQ(window.windowIcon().availableSizes().size(), 6);
    EXPECT_TRUE(window.trayIcon()->isVisible());
    // The popup works on the window's own transfers model, not on a second one that could show
    // something else.
    EXPECT_EQ(window.trayIcon()->popup()->proxyModel()->sourceModel(),
              window.findChild<NavBarWidget*>()->transfersModel());
    EXPECT_EQ(popupMade.count(), 1) << "the popup is made once";
}

TEST(MainWindow, StoredPlaceOutsideTheScreenEndsEightPixelsInside)
{
    const QRect available = availableArea();
    // A stored size and place, and what the window must make of them. The expected values assume
    // that the window's least width is no larger than the expected width; the loop corrects them
    // when it is.
    struct Case {
        QSize size;
        QPoint pos;
        QSize expectedSize;
        QPoint expectedPos;
    };
    // QRect's right() and bottom() name the last pixel inside, hence the + 1. On an area 1920 wide
    // from 0, right() is 1919, so x becomes 1919 - 8 - 700 + 1 = 1212. The window then covers 1212
    // to 1911 and leaves the 8 pixels from 1912 to 1919 free. The last case is larger than the
    // screen and is cut down to the area within the margins.
    const Case cases[] = {
        {{700, 500}, {available.right() - 100, available.top() + 40}, {700, 500},
         {available.right() - 8 - 700 + 1, available.top() + 40}},
        {{700, 500}, {available.left() - 50, available.bottom() - 20}, {700, 500},
         {available.left() + 8, available.bottom() - 8 - 500 + 1}},
        {{5000, 4000}, {0, 0}, {available.width() - 16, available.height() - 16},
         {available.left() + 8, available.top() + 8}},
    };
    for (const Case& c : cases) {
        clearTestSettings();
        QSettings settings;
        settings.setValue(QStringLiteral("MainWindow/size"), c.size);
        settings.setValue(QStringLiteral("MainWindow/pos"), c.pos);
        // The window reads these values while it is built, so they are written out first.
        settings.sync();
        MainWindow window;
        // A stored width below the window's least width grows to it, keeping the right edge inside.
        const int grown = std::max(0, window.minimumWidth() - c.expectedSize.width());
        EXPECT_EQ(window.size(), QSize(c.expectedSize.width() + grown, c.expectedSize.height()));
        // Growing moves the left edge just where the window was held at the right margin. With a
        // least width of 760, the first case grows by 60 and starts 60 pixels further left. The
        // second case lies against the left margin, so it grows to the right and keeps its x.
        const int shift = c.pos.x() > available.left() ? grown : 0;
        EXPECT_EQ(window.geometry().topLeft(), c.expectedPos - QPoint(shift, 0));
    }
}

TEST(MainWindow, CloseKeepsTheWindowReachableAndBringToFrontRestoresIt)
{
    clearTestSettings();
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    EXPECT_FALSE(window.close()) << "a close request never closes the main window";
    // The minimised state is set in both cases, with or without a tray, so it can't tell a hidden
    // window from one in the task bar. The next check does that.
    EXPECT_TRUE(window.isMinimized());
    // With a tray the window hides into it; without one it stays in the task bar, minimised.
    EXPECT_EQ(window.isHidden(), QSystemTrayIcon::isSystemTrayAvailable());

    // Has to undo both the hiding and the minimising, since either one alone would leave the
    // window out of sight.
    window.bringToFront();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
}

// Closing the window lets go of what only a shown window needs: the content of details no
// window shows and the monitor's kept file lists, but the list of details still on screen (a
// window minimised where there is no tray). Details read their transfer again when shown.
TEST(MainWindow, ClosingLetsGoOfHiddenDetailsAndTheKeptFileLists)
{
    clearTestSettings();
    // A new monitor replaces the shared one, so transfers from other tests can't appear here. It
    // must be in place before the window is built.
    TransfersMonitor::sSingleton = TransfersMonitor::make();
    TransfersMonitor& monitor = *TransfersMonitor::sSingleton;
    {
        // The inner block destroys the window before the monitor is reset at the end, so no widget
        // is left with a monitor that is gone.
        MainWindow window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
        // One finished transfer, reported by the same monitor id, 4, that the update below names.
        auto record = std::make_shared<monitor::Transfer>();
        record->transferId = "t1";
        record->status = monitor::Complete;
        record->reportingServer.monitorId = 4;
        monitor.onTransfersUpdate(4, std::make_shared<std::vector<std::shared_ptr<monitor::Transfer>>>(1, record),
                                  std::make_shared<std::vector<std::shared_ptr<monitor::RecvTransfer>>>());
        TransfersWidget* transfers = window.navBar()->transfersWidget();
        ASSERT_NE(transfers, nullptr);
        auto* details = transfers->findChild<TransferDetailsWidget*>();
        auto* stack = transfers->findChild<QStackedWidget*>(QStringLiteral("detailsStack"));
        ASSERT_TRUE(details && stack);
        // Hands a file list to the monitor and returns just a weak pointer. The test's own
        // reference ends with the call, so the pointer expires as soon as the monitor and the
        // widgets let go of the list.
        const auto keep = [&] {
            auto files = std::make_shared<std::vector<monitor::ManifestItem>>(3);
            monitor.onManifestFilesAvailable("t1", "m", files, true, true);
            return std::weak_ptr<std::vector<monitor::ManifestItem>>(files);
        };

        // The details take the transfer but are not on screen, so closing the window has to empty
        // them.
        details->showTransfer("t1");
        std::weak_ptr<std::vector<monitor::ManifestItem>> kept = keep();
        QSignalSpy closed(&window, &MainWindow::closedToTray);
        EXPECT_FALSE(window.close());
        EXPECT_EQ(closed.count(), 1);
        // Closing dropped the last owner of the list. The transfer itself stays known to the
        // monitor, which the next line relies on.
        EXPECT_TRUE(kept.expired());
        EXPECT_FALSE(monitor.transfer("t1")->manifest.filesObtained) << "fetched again when asked for";
        EXPECT_EQ(details->transferId(), "");
        EXPECT_FALSE(monitor.fileListsWanted()) << "the polls leave the incoming file lists out";

        window.bringToFront();
        EXPECT_TRUE(monitor.fileListsWanted()) << "and bring them again once the window shows";
        // Brings the page with the details to the front, so that the details widget is really
        // visible and not just the current one of a hidden stack.
        window.navBar()->showTransfersPanel();
        stack->setCurrentWidget(details);
        stack->show();
        // No new showTransfer() call was made, so the widget must have remembered which transfer
        // it held before it was emptied.
        EXPECT_EQ(details->transferId(), "t1") << "read again when shown";

        kept = keep();
        window.close();
        // The second close happens with the details in view. With a tray the window disappears and
        // they are emptied again; without one they keep both the transfer and its file list.
        const bool onScreen = !QSystemTrayIcon::isSystemTrayAvailable();
        EXPECT_EQ(!kept.expired(), onScreen);
        EXPECT_EQ(details->transferId(), onScreen ? "t1" : "");
    }
    TransfersMonitor::sSingleton.reset();
}

TEST(MainWindow, HiddenWindowDoesNotStoreTheMenuBarChoice)
{
    clearTestSettings();
    MainWindow window;
    window.show();
    // Hidden while the window is shown, so this is the user's own choice and is stored as false.
    window.menuBar()->setVisible(false);
    window.saveWindowState();
    EXPECT_EQ(QSettings().value(QStringLiteral("MainWindow/menubar")), QVariant(false));
    // A widget in a hidden window also reports that it is not visible. Storing that would hide the
    // menu bar at the next start, so the entry is removed, while the geometry is still saved.
    window.hide();
    window.saveWindowState();
    EXPECT_FALSE(QSettings().contains(QStringLiteral("MainWindow/menubar")));
    EXPECT_TRUE(QSettings().contains(QStringLiteral("MainWindow/geometry")));
}

TEST(MainWindow, PacketLossWarningBelowOnePointFiveMegabytes)
{
    // Neither 0 nor the largest 32-bit value gives a warning, although 0 is below the limit.
    EXPECT_TRUE(MainWindow::packetLossWarningText(0).isEmpty());
    EXPECT_TRUE(MainWindow::packetLossWarningText(1572864).isEmpty());
    EXPECT_TRUE(MainWindow::packetLossWarningText(0xffffffffu).isEmpty());
    // The limit is 1536 * 1024 = 1572864 bytes, which is itself still accepted. One byte less
    // already warns, and the size is rounded down: 1572863 / 1024 gives 1535 KB, not 1536.
    EXPECT_EQ(MainWindow::packetLossWarningText(1572863),
              QStringLiteral("Incoming transfers may report high packet loss: this machine's OS limits UDP receive "
                             "buffers to 1535 KB, which is far below any correctly configured host. See the server "
                             "log for the setting."));
    // 212992 / 1024 is exactly 208. The leading space makes sure that the number has no further
    // digits in front.
    EXPECT_TRUE(MainWindow::packetLossWarningText(212992).contains(QStringLiteral(" 208 KB")));
}

TEST(MainWindow, ShortcutsToggleBetweenSendReceiveAndTransfersOnly)
{
    clearTestSettings();
    MainWindow window;
    NavBarWidget* bar = window.navBar();
    bar->showSendReceivePanel();
    window.toggleSendReceiveTransfers();
    EXPECT_EQ(bar->currentPage(), NavBarWidget::TransfersPage);
    // The button in the bar has to follow a page change that didn't come from a click on it.
    EXPECT_TRUE(bar->mTransfersButton->isChecked());
    window.toggleSendReceiveTransfers();
    EXPECT_EQ(bar->currentPage(), NavBarWidget::SendReceivePage);
    // From a page that is neither of the two, the shortcut must leave the page alone.
    bar->showLogPanel();
    window.toggleSendReceiveTransfers();
    EXPECT_EQ(bar->currentPage(), NavBarWidget::LogPage);
}

TEST(MainWindow, StatusSignalsReachTheStatusLineButNotificationsDoNot)
{
    clearTestSettings();
    MainWindow window;
    // Sent through the shared hub, and still the status line stays empty. The warning below is
    // emitted by the window itself and does arrive.
    emit StatusHub::instance()->statusNotification(StatusMessage(QStringLiteral("Transfer complete! A")));
    EXPECT_TRUE(window.statusWidget()->messageText().isEmpty());
    emit window.statusWarning(StatusMessage(QStringLiteral("watch out")));
    EXPECT_EQ(window.statusWidget()->messageText(), QStringLiteral("watch out"));
}

TEST(MainWindow, ScrimFollowsTheVariantAndTheOpenDialogs)
{
    clearTestSettings();
    auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance());
    // The scrim is more opaque in the dark variant, 178, than in the light one, 115. This and the
    // checks up to the theme reset need no window.
    EXPECT_EQ(DarkenEffect::scrimColour().alpha(), 178);
    app->applyTheme(AppTheme::Light);
    EXPECT_EQ(DarkenEffect::scrimColour().alpha(), 115);
    // rgb() leaves the opacity out, so the theme's colour is compared here apart from the alpha
    // values above.
    EXPECT_EQ(DarkenEffect::scrimColour().rgb(), AppTheme::color("scrim").rgb());
    // Back to dark before the window is built, as the theme belongs to the application and later
    // tests share it.
    app->applyTheme(AppTheme::Dark);

    MainWindow window;
    window.show();
    EXPECT_FALSE(window.darkenEffect()->isEnabled());
    {
        // Two dimmers overlap, as when one dialog opens another. The window is dark while they
        // live and clear again once both have gone out of scope.
        ModalDimmer outer;
        ModalDimmer inner;
        EXPECT_TRUE(window.darkenEffect()->isEnabled());
    }
    EXPECT_FALSE(window.darkenEffect()->isEnabled());
}

TEST(MainWindow, AboutAndLicencesLoopWhileTheWindowStaysDimmed)
{
    clearTestSettings();
    MainWindow window;
    window.show();
    QStringList seen;
    bool dimmedThroughout = true;
    // Runs while a dialog is open, so the dimming is sampled at each of the five dialogs. One
    // clear moment turns the flag false for good.
    const auto note = [&](QWidget* dialog) {
        dimmedThroughout = dimmedThroughout && window.darkenEffect()->isEnabled();
        seen << dialog->metaObject()->className();
    };
    const auto askForLicences = [&](QWidget* dialog) {
        note(dialog);
        // Emits the label's signal directly, which stands for a click on the licences link without
        // having to find its position in the text.
        emit static_cast<AboutDialog*>(dialog)->mLicenses->linkActivated(QStringLiteral("link"));
    };
    QString selected;
    bool showsText = false;
    // Reads the tree and the text before closing, while the dialog is still there. It runs twice,
    // so the values checked at the end are those of the second visit.
    const auto closeLicences = [&](QWidget* dialog) {
        note(dialog);
        auto* licences = static_cast<SoftwareLicensesDialog*>(dialog);
        selected = licences->mLicenseTree->currentItem()->text(0);
        showsText = licences->mLicenseText->toPlainText().contains(QStringLiteral("Apache License"));
        licences->reject();
    };
    // One step per modal dialog, in the order they appear: about, licences, about, licences,
    // about. The last step uses the close button, which has to end the loop.
    ModalScript script({askForLicences, closeLicences, askForLicences, closeLicences, [&](QWidget* dialog) {
                            note(dialog);
                            static_cast<AboutDialog*>(dialog)->mCloseButton->click();
                        }});
    // Returns after the last dialog has closed, so the script must be set up before this call and
    // its results can be checked right after it.
    window.showAbout();
    EXPECT_EQ(script.done(), 5);
    EXPECT_EQ(seen, (QStringList{"AboutDialog", "SoftwareLicensesDialog", "AboutDialog", "SoftwareLicensesDialog",
                                 "AboutDialog"}));
    EXPECT_TRUE(dimmedThroughout);
    EXPECT_FALSE(window.darkenEffect()->isEnabled());
    // Nothing was selected by the test, so this is the entry that the dialog selects by itself.
    EXPECT_EQ(selected, QStringLiteral("OpenSSL (QtNetwork)"));
    EXPECT_TRUE(showsText);
}

TEST(AboutDialog, VersionTexts)
{
    EXPECT_EQ(versionString(), QStringLiteral("3.0.0"));
    // Build number 0 stands for a development build and shows a word. The largest 32-bit value
    // must come out unsigned, not as -1.
    EXPECT_EQ(buildString(0), QStringLiteral("dev"));
    EXPECT_EQ(buildString(2651), QStringLiteral("2651"));
    EXPECT_EQ(buildString(4294967295u), QStringLiteral("4294967295"));
    AboutDialog about;
    EXPECT_EQ(about.mVersion->text(), QStringLiteral("<big>Version 3.0.0</b> (2651)</big>"));
    // The build time must be a short month name, a day of one or two digits, a year and a time
    // with seconds. Exactly one space is allowed before the day, so a day below 10 must not be
    // padded.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2} \\d{1,2} \\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                    .match(about.mBuild->text())
                    .hasMatch())
        << about.mBuild->text().toStdString();
    // Building the dialog must not count as a request for the licences, which would send the
    // caller on to them.
    EXPECT_FALSE(about.licensesRequested());
}

// Gives each test a window together with a location model and a scripted editor in place of the
// real dialog. The editor notes which location it was opened for and answers at once, so the tests
// can call the window's actions without any dialog to operate.
class MainWindowLocationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearTestSettings();
        // Made before the window and after the settings are cleared, so it begins with the default
        // locations and is there when the window is built.
        mModel = std::make_unique<LocationModel>();
        mUi.setEditor([this](const Location& location, const QString&, Location* result, int) {
            // Notes the id as it was passed in, before a new one is given out. For an existing
            // location this is the id the test asked to edit.
            mEdited << location.mId;
            *result = location;
            // A location that is new has no id yet, so it gets one here and can be told apart from
            // the others.
            if (result->mId.isNull())
                result->mId = QUuid::createUuid();
            // The list has already grown, so the first edit gives "Added 1" and the second "Added
            // 2".
            result->mName = QStringLiteral("Added %1").arg(mEdited.size());
            return mEditorResult;
        });
        mWindow = std::make_unique<MainWindow>();
    }
    void TearDown() override
    {
        // The window goes first and the model after it, the reverse of the order in SetUp, so the
        // window never outlives the model.
        mWindow.reset();
        mModel.reset();
    }

    // Declared first and so destroyed last, after the window and the model.
    ScriptedLocationsUi mUi;
    std::unique_ptr<LocationModel> mModel;
    std::unique_ptr<MainWindow> mWindow;
    QList<QUuid> mEdited;
    // What the scripted editor returns: 1 accepts the edit. A test sets it to 0 to act as a user
    // who cancels, and may do so after SetUp, because the value is read at each call.
    int mEditorResult = 1;
};

TEST_F(MainWindowLocationsTest, StatusLinksActOnlyOnTwoPartOwnForms)
{
    const QUuid local = mModel->data(mModel->index(0), LocationModel::IdRole).toUuid();
    NavBarWidget* bar = mWindow->navBar();
    // Three links that must do nothing: one part too many, an id that is not a UUID, and an
    // unknown action with a valid id. No editor opens and the page stays as it was.
    mWindow->handleLinkAction(QStringLiteral("monitorTransfer:7:extra"));
    mWindow->handleLinkAction(QStringLiteral("editLocation:not-an-id"));
    mWindow->handleLinkAction(QStringLiteral("openLocation:%1").arg(local.toString()));
    EXPECT_TRUE(mEdited.isEmpty());
    EXPECT_EQ(bar->currentPage(), NavBarWidget::WelcomePageIndex);

    mWindow->handleLinkAction(QStringLiteral("editLocation:%1").arg(local.toString()));
    EXPECT_EQ(mEdited, QList<QUuid>{local});
    // Pairing is watched on the model, since the window passes the request on there instead of
    // opening the editor.
    QSignalSpy pairing(mModel.get(), &LocationModel::pairingRequested);
    mWindow->handleLinkAction(QStringLiteral("pairLocation:%1").arg(local.toString()));
    ASSERT_EQ(pairing.size(), 1);
    EXPECT_EQ(pairing.at(0).at(0).value<Location::ID>(), local);
    mWindow->handleLinkAction(QStringLiteral("monitorTransfer:7"));
    EXPECT_EQ(bar->currentPage(), NavBarWidget::TransfersPage);
}

TEST_F(MainWindowLocationsTest, NewLocationShowsTheLocationsPageUnlessSendReceiveIsShown)
{
    NavBarWidget* bar = mWindow->navBar();
    bar->showSendReceivePanel();
    // The send and receive page stays in front, while from the log page the same call moves on to
    // the locations.
    mWindow->createNewLocation();
    EXPECT_EQ(bar->currentPage(), NavBarWidget::SendReceivePage);
    bar->showLogPanel();
    mWindow->createNewLocation();
    EXPECT_EQ(bar->currentPage(), NavBarWidget::LocationsPage);
    // The location that a model with cleared settings starts with, plus the two added above.
    EXPECT_EQ(mModel->rowCount(), 3);

    bar->showLogPanel();
    // After a cancelled edit nothing was created, so there is no reason to leave the log page.
    mEditorResult = 0;
    mWindow->createNewLocation();
    EXPECT_EQ(bar->currentPage(), NavBarWidget::LogPage);
}

TEST_F(MainWindowLocationsTest, WelcomeTextFollowsTheNumberOfLocations)
{
    NavBarWidget* bar = mWindow->navBar();
    // Needed for the last check: in a window that is not shown, isVisible() is false for each
    // child, and the hidden note would prove nothing.
    mWindow->show();
    auto* label = bar->findChild<QLabel*>(QStringLiteral("welcomeLabel"));
    // One location, the default one, counts as a first start. The second location switches the
    // greeting.
    EXPECT_EQ(label->text(), QStringLiteral("<h1>Welcome to Velmorant.</h1>"));
    bar->showLogPanel();
    mWindow->createNewLocation();
    // Goes back to the page that holds the labels, so that the note is hidden by its own state and
    // not by another page in front.
    bar->showWelcomePanel();
    EXPECT_EQ(label->text(), QStringLiteral("<h1>Welcome Back.</h1>"));
    EXPECT_FALSE(bar->findChild<QLabel*>(QStringLiteral("noteLabel"))->isVisible());
}

TEST(MainWindow, MenusHoldTheirActionsInOrder)
{
    clearTestSettings();
    MainWindow window;
    // Lists the actions by object name, so this test keeps to structure and order, while the
    // displayed texts are checked in the next one.
    const auto entries = [](QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
        return texts;
    };
    EXPECT_EQ(entries(window.mFileMenu), QStringList{"actionQuit"});
    // The separator at the end of the locations menu and the space after "Welcome Page" further
    // down are part of the expected result.
    EXPECT_EQ(entries(window.mLocationsMenu),
              (QStringList{"actionNewLocation", "actionImportLocation", "actionDiscoverLocation", "-",
                           "actionLocationManager", "-"}));
    EXPECT_EQ(entries(window.mTransfersMenu),
              (QStringList{"actionSendReceive", "-", "actionTransferMonitor", "-", "actionDownloadSharedFiles",
                           "actionUploadToSharedPath", "actionSharedLinkManager", "-", "actionWatchFoldersManager"}));
    EXPECT_EQ(entries(window.mViewMenu), QStringList{"actionShowLog"});
    EXPECT_EQ(entries(window.mHelpMenu),
              (QStringList{"actionSettings", "-", "actionDocumentation", "actionDownloads", "actionSupport",
                           "actionWelcomePage", "-", "actionAbout"}));
    EXPECT_EQ(window.action(u"actionLocationManager")->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
    EXPECT_EQ(window.action(u"actionTransferMonitor")->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
    EXPECT_EQ(window.action(u"actionShowLog")->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));
    EXPECT_EQ(window.action(u"actionWelcomePage")->text(), QStringLiteral("&Welcome Page "));
    EXPECT_TRUE(window.mActionTransferDetails->isCheckable());
    EXPECT_FALSE(window.mActionTransferDetails->isEnabled());

    // Triggers the actions themselves, which shows that they are connected to the pages and not
    // just present in the menu.
    window.action(u"actionShowLog")->trigger();
    EXPECT_EQ(window.navBar()->currentPage(), NavBarWidget::LogPage);
    window.action(u"actionWelcomePage")->trigger();
    EXPECT_EQ(window.navBar()->currentPage(), NavBarWidget::WelcomePageIndex);
    window.enableDownloadSharedFiles(false);
    EXPECT_FALSE(window.mActionDownloadSharedFiles->isEnabled());
}

// What the menu bar shows, menu by menu: each entry's text and shortcut, separators as "-".
TEST(MainWindow, MenuBarShowsItsEntriesInTheirOrder)
{
    clearTestSettings();
    MainWindow window;
    QStringList shown;
    for (QAction* menuAction : window.menuBar()->actions()) {
        shown << QStringLiteral("[%1]").arg(menuAction->text());
        for (QAction* action : menuAction->menu()->actions()) {
            const QString shortcut = action->shortcut().toString();
            shown << (action->isSeparator() ? QStringLiteral("-")
                                            : action->text() + (shortcut.isEmpty() ? QString() : " " + shortcut));
        }
    }
    // The quit shortcut depends on the platform and may be missing. The expected text is built
    // from the same key sequence, with no trailing space when there is none.
    const QString quit = QKeySequence(QKeySequence::Quit).toString();
    const QStringList expected{
        "[&File]", "&Quit Velmorant" + (quit.isEmpty() ? QString() : " " + quit),
        "[&Locations]", "&New Location", "&Import Location", "&Discover Locations", "-", "Location &Manager Ctrl+L", "-",
        "[&Transfers]", "&Send && Receive", "-", "&Transfer Manager Ctrl+T", "-", "&Download Shared Files ...",
        "Connect to Shared &Folder ...", "Shared &Links Manager", "-", "&Watch Folders Manager",
        "[&View]", "&Log Ctrl+G",
        "[&Help]", "&Settings", "-", "&Documentation", "D&ownloads", "S&upport", "&Welcome Page ", "-",
        "About &Velmorant"};
    EXPECT_EQ(shown.join(u'|'), expected.join(u'|'));
}

namespace {

// Takes the addresses the program asks the desktop to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Takes over https addresses for the whole process, so no browser opens while the object
    // lives. Qt calls the method by its name, which is why open has to be a slot and the class
    // needs Q_OBJECT.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    // Gives https back to the desktop, so later tests don't send addresses to an object that is
    // gone.
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QStringList urls;

public slots:
    void open(const QUrl& url) { urls << url.toString(); }
};

} // namespace

// One site for every address the program opens or shows: the Help menu, the about box and the
// connect-link message, under the paths each one has.
TEST(MakerWebSite, EveryAddressIsOnTheOneSite)
{
    const QString site = maker_web::siteUrl();
    // The paths below are added with their own leading slash, so a slash at the end of the site
    // would double it.
    EXPECT_TRUE(site.startsWith(QStringLiteral("https://")) && !site.endsWith(QLatin1Char('/'))) << site.toStdString();

    clearTestSettings();
    MainWindow window;
    // In place before the actions are triggered, because they open their address at once.
    OpenedUrls opened;
    for (const char* name : {"actionDocumentation", "actionSupport", "actionDownloads"})
        window.findChild<QAction*>(name)->trigger();
    // The order is that of the triggers above, not of the menu. The documentation path carries the
    // program's version, the other two don't.
    EXPECT_EQ(opened.urls, (QStringList {site + "/docs/velmorant-client/3.0.0", site + "/support",
                                         site + "/downloads"}));

    AboutDialog about;
    EXPECT_TRUE(about.mWeb->text().contains(QStringLiteral("href=%1/support>").arg(site))) << about.mWeb->text().toStdString();

    const QString message = ConnectLinkDialog::composeMessage(QStringLiteral("velmorant://host/connect"),
                                                              QStringLiteral("owner"), QString());
    // Both counts are 2, so the two https addresses in the message are exactly the two download
    // links.
    EXPECT_EQ(message.count(site + "/link-download"), 2);
    EXPECT_EQ(message.count(QStringLiteral("https://")), 2) << "no other site";
}

#include "mainwindow_test.moc"
