#pragma once

#include "apiclient/TransferIds.h"
#include "core/monitor/transferstatus.h"
#include "core/values/statusmessage.h"
#include "ui/common/pageregistry.h"

#include <QAnyStringView>
#include <QMainWindow>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <deque>
#include <functional>

class DarkenEffect;
class NavBarWidget;
class QAction;
class QMenu;
class QShortcut;
class StatusWidget;
class TrayIcon;
class TransfersTrayWidget;
namespace monitor {
struct Transfer;
}

// The application's one main window: menus, the navigation bar with its pages, the status line
// and the tray icon. Closing it sends it to the tray; only the application's quit ends the
// program.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // The packet-loss warning for a reported receive buffer size, empty when there is none.
    static QString packetLossWarningText(uint32_t receiveBufferSize);
    // The notification for a watched transfer that ended (status 1 failed, else complete).
    static QString transferFinishedText(const monitor::Transfer& transfer, monitor::Status status,
                                        const QString& sendName, const QString& recvName);

    NavBarWidget* navBar() const { return mNavBar; }
    StatusWidget* statusWidget() const { return mStatusWidget; }
    TrayIcon* trayIcon() const { return mTrayIcon; }
    DarkenEffect* darkenEffect() const { return mDarkenEffect; }

    void bringToFront();
    void minimizeToTray();
    bool confirmExit();
    // True at once for no active transfers; otherwise asks whether to discard them.
    bool askToExit(int activeTransfers);
    void quitRequested();
    void saveState();
    void saveWindowState();
    void restoreWindowState();
    void onThemeChanged();
    void toggleSendReceiveTransfers();
    void enableDownloadSharedFiles(bool enable);

    void handleUrl(const QUrl& url);
    void downloadFromLink(const QUrl& url);
    void handleLinkAction(const QString& link);
    void openPasteLinkDialog();
    void downloadSharedFiles();
    void uploadToSharedPath();
    void createNewLocation();
    void importLocation();
    void discoverLocations();
    void showAbout();
    void showApplicationSettings();
    void openDocumentation();
    void openSupport();
    void openDownloads();
    // Tells the user, once per text, that the settings store was damaged or cannot be written.
    void showStoreProblem(const QString& text);
    void onTransferFinished(const zx::velmorant::TransferId& id, monitor::Status status, const QUuid& sendLocationId,
                            const QUuid& recvLocationId);

    // A menu entry by its object name, the pages' entries included.
    QAction* action(QAnyStringView objectName) const;

    QMenu* mFileMenu = nullptr;
    QMenu* mLocationsMenu = nullptr;
    QMenu* mTransfersMenu = nullptr;
    QMenu* mViewMenu = nullptr;
    QMenu* mHelpMenu = nullptr;
    QAction* mActionQuit = nullptr;
    QAction* mActionNewLocation = nullptr;
    QAction* mActionImportLocation = nullptr;
    QAction* mActionDiscoverLocation = nullptr;
    QAction* mActionDownloadSharedFiles = nullptr;
    QAction* mActionUploadToSharedPath = nullptr;
    QAction* mActionSettings = nullptr;
    QAction* mActionDocumentation = nullptr;
    QAction* mActionDownloads = nullptr;
    QAction* mActionSupport = nullptr;
    QAction* mActionAbout = nullptr;
    QAction* mActionTransferDetails = nullptr;

signals:
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);
    // The window went to the tray (or was minimised) and let go of what only a shown window needs.
    void closedToTray();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void startAfterPaintSteps();
    void runAfterPaintStep();
    void setUpTrayPopup(TransfersTrayWidget* popup);
    void buildForm();
    QAction* makeAction(const char* name, const QString& text);
    void buildMenus();
    QAction* makePageAction(const PageRegistry::MenuAction& entry);
    void connectActions();
    void connectStatus();
    // What needs the pages, once the bar has made them all.
    void connectPages();
    int activeLocalTransferCount() const;
    void showLocationsAfterAdding();
    void runLinkDialogFor(int kind, const QUrl& url);

    NavBarWidget* mNavBar = nullptr;
    StatusWidget* mStatusWidget = nullptr;
    TrayIcon* mTrayIcon = nullptr;
    DarkenEffect* mDarkenEffect = nullptr;
    QShortcut* mLeftShortcut = nullptr;
    QShortcut* mRightShortcut = nullptr;
    QStringList mShownStoreProblems;
    bool mFirstPainted = false;
    std::deque<std::function<void()>> mAfterPaintSteps;
};
