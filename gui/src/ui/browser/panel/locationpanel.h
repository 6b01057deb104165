#pragma once

#include "apiclient/API.h"
#include "apiclient/ServerInfo.h"
#include "core/common/connection.h"
#include "core/locations/location.h"
#include "core/monitor/transferstatus.h"
#include "core/values/filesdata.h"
// Not first: moc cannot parse <compare> as the first header it reads.
#include "apiclient/RemotePath.h"
#include "apiclient/TransferIds.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class ApiSelectionModel;
class BreadCrumbWidget;
class FileBrowserTreeView;
class FilesModel;
class FileTreePaddingLabel;
class LocationComboBox;
class QLabel;
class QPushButton;
class QSettings;
class QStackedWidget;
class QToolButton;

// One side of the send and receive page: a Location selector with its controls, refresh and
// connect buttons, the breadcrumb bar, the browser with its drop zone below, and a page that
// invites the user to add a Location. It owns the connection registry of its side, follows what
// the shown server supports, mirrors the connection state in its buttons and relays the
// browser's requests with the server facts the page needs.
class LocationPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBrowserPage = 0;
    static constexpr int kEmptyPage = 1;

    // Builds the widgets and the registry; connects nothing yet.
    explicit LocationPanel(QWidget* parent);
    ~LocationPanel() override;

    // Every connection of the panel, then fills the registry and the selector. Once.
    void connectSignals();
    void restoreState(QSettings& settings, const QString& prefix);
    void saveState(QSettings& settings, const QString& prefix) const;

    // The empty page, with no Location in the selector: what a panel shows that has no Location
    // of its own to show.
    void showEmptyPage();

    void setFiles(const QList<FilesData>& files);
    void clearFiles();
    // Whether the Location's connection is alive; connects it when not and asked to (always for
    // the Local Location). The registry is left following the selector.
    bool checkConnection(const Location::ID& id, bool reconnect);
    void checkServerSupport(const zx::velmorant::SharedApi& api, const Location::ID& id);
    void refreshServerInfo();

    LocationComboBox* locationSelector() const { return mLocationSelector; }
    FileBrowserTreeView* browser() const { return mBrowser; }
    QStackedWidget* pageStack() const { return mPageStack; }
    ApiSelectionModel* registry() const { return mRegistry; }
    FilesModel* filesModel() const { return mFilesModel; }
    QWidget* contentWidget() const { return mContentWidget; }
    QPushButton* connectButton() const { return mConnectButton; }
    QToolButton* refreshButton() const { return mRefreshButton; }
    QToolButton* addLocationButton() const { return mAddLocationButton; }
    QLabel* switchLink() const { return mSwitchLink; }
    BreadCrumbWidget* breadCrumbs() const { return mBreadCrumbs; }
    FileTreePaddingLabel* dropZone() const { return mDropZone; }

    Connection connectionState() const { return mConnectionState; }
    bool newLocationPending() const { return mNewLocationPending; }
    void setNewLocationPending(bool pending) { mNewLocationPending = pending; }
    const zx::velmorant::ServerInfo& lastServerInfo() const { return mLastServerInfo; }
    const QString& expectedAddress() const { return mExpectedAddress; }
    const QString& preferredAddress() const { return mPreferredAddress; }

signals:
    void pathsDropped(QList<FilesData> paths, QString logicalRootPath, Qt::KeyboardModifiers modifiers);
    void downloadLinkRequested(Location::ID id, QList<FilesData> paths, QString logicalRootPath, QString actualAddress,
                               QString expectedAddress, QString preferredAddress);
    void uploadLinkRequested(Location::ID id, QString path, QString actualAddress, QString expectedAddress,
                             QString preferredAddress, int apiVersion);
    void watchfolderAutomationRequested(bool optional, Location::ID id, QString path, int apiVersion);
    void locationSelectionChanged(Location::ID id);
    void locationConnectionChanged(Connection connection, Location::ID id);
    void currentNavigationChanged(zx::velmorant::RemotePath path);
    void testTransferRequested(zx::velmorant::RemotePath path);

private:
    QWidget* buildHeaderRow();
    QWidget* buildBrowserPage();
    QWidget* buildEmptyPage();
    void connectBrowserSignals();
    void connectRegistrySignals();
    void connectControls();

    void onLocationIndexChanged(int index);
    void onLocationActivated(int index);
    void selectAndCheckServer(const Location::ID& id);
    void onDisconnectRequested();
    void onApiConnectionChanged(Connection state, const Location::ID& id);
    void offerAutomationForNewLocation(const Location::ID& id);
    void onPathsDropped(const QList<FilesData>& paths, Qt::KeyboardModifiers modifiers);
    void onDownloadLinkRequested(const QList<FilesData>& paths);
    void onUploadLinkRequested(const QString& path);
    void onWatchfolderAutomationRequested(const QString& path);
    void onTransferFinished(const zx::velmorant::TransferId& id, monitor::Status status, const QUuid& sendLocationId,
                            const QUuid& recvLocationId);
    bool knows(const Location::ID& id) const;
    void updateSwitchLink();
    void showConnectionState(const Location::ID& id);
    void updateControls(Connection state, bool hasLocation);
    QString actualAddress() const;

    LocationComboBox* mLocationSelector = nullptr;
    FileBrowserTreeView* mBrowser = nullptr;
    FileTreePaddingLabel* mDropZone = nullptr;
    QToolButton* mRefreshButton = nullptr;
    QPushButton* mConnectButton = nullptr;
    BreadCrumbWidget* mBreadCrumbs = nullptr;
    QStackedWidget* mPageStack = nullptr;
    QToolButton* mAddLocationButton = nullptr;
    QLabel* mSwitchLink = nullptr;
    // Lives in the page's splitter, not under the panel; the panel still ends it first.
    QPointer<QWidget> mContentWidget;
    ApiSelectionModel* mRegistry = nullptr;
    Connection mConnectionState = 0;
    FilesModel* mFilesModel = nullptr;
    bool mNewLocationPending = false;
    zx::velmorant::ServerInfo mLastServerInfo;
    QString mExpectedAddress;
    QString mPreferredAddress;
};
