#pragma once

#include "core/values/statusmessage.h"
#include "ui/common/pagehost.h"

#include <QTimer>
#include <QWidget>

class IconToolButton;
class LocationEditorWidget;
class LogWidget;
class QFrame;
class QLabel;
class QMenu;
class QStackedLayout;
class QToolButton;
class RecvTransfersModel;
class SendReceiveWidget;
class SharedLinksWidget;
class TransfersModel;
class TransfersSummaryWidget;
class TransfersWidget;
class WatchFoldersWidget;
class WelcomePage;

// The main window's central widget: the top strip with logo, version and navigation buttons,
// the stack of the application's pages, and the transfers summary strip.
class NavBarWidget : public QWidget, public PageHost {
    Q_OBJECT
public:
    enum Page {
        TransfersPage = 0,
        SendReceivePage = 1,
        LocationsPage = 2,
        SharedLinksPage = 3,
        WelcomePageIndex = 4,
        LogPage = 5,
        WatchFoldersPage = 6
    };

    static constexpr int kThemeDelayMs = 250;

    explicit NavBarWidget(QWidget* parent = nullptr);
    ~NavBarWidget() override;

    void showTransfersPanel();
    void showSendReceivePanel() override;
    void refreshLocationViews(const QUuid& id, bool includeLocal) override;
    void showLocationsPanel();
    void showSharedLinksPanel();
    void showWelcomePanel();
    void showLogPanel();
    void showWatchFoldersPanel();

    // Names other parts of the client use for the same switches.
    void showTransfersPage() { showTransfersPanel(); }
    void showSendReceivePage() { showSendReceivePanel(); }
    void showLocationsPage() { showLocationsPanel(); }

    TransfersModel* transfersModel() const { return mTransfersModel; }
    RecvTransfersModel* recvTransfersModel() const { return mRecvTransfersModel; }
    TransfersWidget* transfersWidget() const { return mTransfersWidget; }
    SendReceiveWidget* sendReceiveWidget() const override { return mSendReceiveWidget; }
    LocationEditorWidget* locationEditorWidget() const { return mLocationEditorWidget; }
    SharedLinksWidget* sharedLinksWidget() const { return mSharedLinksWidget; }
    WelcomePage* welcomePage() const { return mWelcomePage; }
    LogWidget* logWidget() const { return mLogWidget; }
    WatchFoldersWidget* watchFoldersWidget() const { return mWatchFoldersWidget; }
    QStackedLayout* panelStack() const { return mPanelStack; }
    int currentPage() const;

    void readSettings();
    void writeSettings();
    void updateThemeButton();
    void syncThemeButton();
    void toggleTheme();
    void applyThemeChoice();
    void popupMenu();

    // The form's controls, by their object names.
    QFrame* mTabFrame = nullptr;
    QToolButton* mLogoButton = nullptr;
    QLabel* mVersionLabel = nullptr;
    IconToolButton* mSendReceiveButton = nullptr;
    IconToolButton* mTransfersButton = nullptr;
    IconToolButton* mLocationsButton = nullptr;
    QToolButton* mLinkButton = nullptr;
    QToolButton* mThemeButton = nullptr;
    QToolButton* mSettingsButton = nullptr;
    QToolButton* mEllipsisButton = nullptr;
    QWidget* mTabWidget = nullptr;
    TransfersSummaryWidget* mSummaryWidget = nullptr;
    QMenu* mMenu = nullptr;
    QTimer mThemeTimer;
    int mPendingThemeVariant = 0;

signals:
    void showAbout();
    void showApplicationSettings();
    void openDocumentation();
    void openDownloads();
    void openSupport();
    void linkActivated(const QString& link);
    void downloadSharedFiles();
    void uploadToSharedPath();
    void openPasteLinkDialog();
    void createNewLocation();
    void importLocation();
    void discoverLocation();
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);

private:
    void buildForm();
    void createPages();
    void connectPages();
    void setUpButtons();
    void buildMenu();
    void updateVersionColour();
    void switchTo(int index, bool summaryShown, QToolButton* checkedButton);
    static int currentThemeVariant();

    QStackedLayout* mPanelStack = nullptr;
    TransfersWidget* mTransfersWidget = nullptr;
    SendReceiveWidget* mSendReceiveWidget = nullptr;
    LocationEditorWidget* mLocationEditorWidget = nullptr;
    SharedLinksWidget* mSharedLinksWidget = nullptr;
    WelcomePage* mWelcomePage = nullptr;
    LogWidget* mLogWidget = nullptr;
    WatchFoldersWidget* mWatchFoldersWidget = nullptr;
    TransfersModel* mTransfersModel = nullptr;
    RecvTransfersModel* mRecvTransfersModel = nullptr;
};
