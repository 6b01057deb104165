#pragma once

#include "core/values/statusmessage.h"
#include "ui/common/pagehost.h"
#include "ui/common/pageregistry.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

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
    // The page indices (TransfersPage ... WatchFoldersPage) are PageHost's.

    static constexpr int kThemeDelayMs = 250;

    explicit NavBarWidget(QWidget* parent = nullptr);
    ~NavBarWidget() override;

    void showTransfersPanel() override;
    void showSendReceivePanel() override;
    void refreshLocationViews(const QUuid& id, bool includeLocal) override;
    void showLocationsPanel() override;
    void showSharedLinksPanel() override;
    void showWelcomePanel() override;
    void showLogPanel() override;
    void showWatchFoldersPanel() override;

    // Names other parts of the client use for the same switches.
    void showTransfersPage() { showTransfersPanel(); }
    void showSendReceivePage() { showSendReceivePanel(); }
    void showLocationsPage() { showLocationsPanel(); }

    TransfersModel* transfersModel() const override { return mTransfersModel; }
    RecvTransfersModel* recvTransfersModel() const override { return mRecvTransfersModel; }
    QWidget* page(int index) const override;
    TransfersWidget* transfersWidget() const;
    SendReceiveWidget* sendReceiveWidget() const override;
    LocationEditorWidget* locationEditorWidget() const;
    SharedLinksWidget* sharedLinksWidget() const;
    WelcomePage* welcomePage() const;
    LogWidget* logWidget() const;
    WatchFoldersWidget* watchFoldersWidget() const;
    QStackedLayout* panelStack() const { return mPanelStack; }
    int currentPage() const;

    // Makes the pages not made yet, attaches them and reads their settings. The bar does it one
    // step per event-loop turn once the window is first painted (or shortly, when it is not
    // shown); anything that asks for a page has the rest done at once first.
    void completePages();
    bool pagesComplete() const { return mPagesComplete; }
    void writeSettings();
    void updateThemeButton();
    void syncThemeButton();
    void toggleTheme();
    void applyThemeChoice();
    void popupMenu();

    void requestUploadToSharedPath() override { emit uploadToSharedPath(); }
    void requestPasteLinkDialog() override { emit openPasteLinkDialog(); }
    void requestNewLocation() override { emit createNewLocation(); }
    void requestImportLocation() override { emit importLocation(); }
    void requestDiscoverLocation() override { emit discoverLocation(); }
    void requestLinkAction(const QString& link) override { emit linkActivated(link); }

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
    void pagesCompleted();

protected:
    bool event(QEvent* event) override;

private:
    void buildForm();
    void createModels();
    void makePage(const PageRegistry::Page& entry);
    void makeWholePage(const PageRegistry::Page& entry);
    void readPageSettings(const PageRegistry::Page& entry);
    void openFirstPages();
    void planRemainingPages();
    void takeNextPageStep();
    void runPageStep();
    void setUpButtons();
    void buildMenu();
    void updateVersionColour();
    void switchTo(int index, bool summaryShown, QToolButton* checkedButton);
    void showPage(QWidget* shown, bool summaryShown, QToolButton* checkedButton);
    static int currentThemeVariant();

    QStackedLayout* mPanelStack = nullptr;
    // By stack index; null until made.
    std::vector<QWidget*> mPages;
    std::vector<bool> mSettingsRead;
    // What is left to make, attach and read after the first pages, taken one per turn.
    std::vector<std::function<void()>> mPageSteps;
    size_t mNextPageStep = 0;
    bool mInPageStep = false;
    QTimer mPageStepTimer;
    bool mPagesComplete = false;
    TransfersModel* mTransfersModel = nullptr;
    RecvTransfersModel* mRecvTransfersModel = nullptr;
};
