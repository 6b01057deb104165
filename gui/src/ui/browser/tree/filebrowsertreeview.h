#pragma once

#include "core/browser/tree/filebrowsermodel.h"
#include "core/browser/tree/viewstate.h"
#include "core/values/filesdata.h"
#include "core/values/statusmessage.h"
// After the Qt-based headers: moc cannot read boost's headers before them.
#include "apiclient/RemotePath.h"

#include <QFont>
#include <QList>
#include <QPixmap>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

#include <array>

class BrowserDropHandler;
class BrowserHoverExpander;
class FileBrowserItemDelegate;
class FileBrowserProxyModel;
class QMenu;
class QShortcut;

// The tree in which the user browses one Location's files, through a sorting proxy and a
// delegate of its own. Keys work through shortcuts, the menu through customContextMenuRequested.
//
// Core in filebrowsertreeview.cpp, the actions in filebrowseractions.cpp, refreshing and the
// kept tree state in filebrowserrefresh.cpp.
class FileBrowserTreeView : public QTreeView {
    Q_OBJECT
public:
    // The rows of the shortcut table, in order.
    enum ShortcutId {
        RefreshShortcut,
        GoToRootShortcut,
        GoHomeShortcut,
        NewFolderShortcut,
        NewFolderInSelectionShortcut,
        BackShortcut,
        ForwardShortcut,
        GoToFolderShortcut,
        EnterFolderShortcut,
        DirectorySizeShortcut,
        RenameShortcut,
        BackspaceDeleteShortcut,
        DeleteShortcut,
        ToggleHiddenShortcut,
        ShortcutCount
    };
    static constexpr int kRefreshDelayMs = 20;

    explicit FileBrowserTreeView(QWidget* parent = nullptr);
    ~FileBrowserTreeView() override;

    void setFileBrowserModel(FileBrowserModel* model);
    FileBrowserModel* fileBrowserModel() const { return mFileBrowserModel; }
    FileBrowserProxyModel* proxyModel() const { return mProxyModel; }
    void setConnectionState(int state);
    void updateShortcutStates();
    QShortcut* shortcut(ShortcutId id) const { return mShortcuts[id]; }

    // Written by the Location panel.
    void setHomeFolderAvailable(bool available);
    bool homeFolderAvailable() const { return mHomeFolderAvailable; }
    void setAcceptsUrlDrops(bool accepts) { mAcceptsUrlDrops = accepts; }
    bool acceptsUrlDrops() const { return mAcceptsUrlDrops; }
    void setServerCapabilities(bool sharedTokens, bool apiTokens, bool createFolders, bool rename, bool remove,
                               bool watchFolderAutomation, int apiVersion);
    int serverApiVersion() const { return mServerApiVersion; }

    // Navigation
    void navigateTo(const zx::velmorant::RemotePath& path);
    void goBack();
    void goForward();
    void goToRoot();
    void goHome();
    void enterFolder(const QModelIndex& index);
    void enterCurrentFolder();

    // Actions
    void showContextMenu(const QPoint& pos);
    void fillContextMenu(QMenu& menu);
    // Why the action of a shortcut is disabled, for the greyed-out menu entry's tool tip.
    QString disabledReason(ShortcutId id) const;
    bool folderForAction(QString* path) const;
    void goToFolder();
    void newFolder(const QString& parentPath, const QModelIndex& parent);
    void newFolderHere();
    void newFolderInSelection();
    void renameCurrent();
    void deleteSelection();
    void requestDirectorySizes();
    void requestDownloadLink();
    void shareFolder();
    void requestWatchFolderAutomation();
    void toggleHiddenFiles();

    // Refresh and tree state
    void saveExpandState(QStringList& paths) const;
    void restoreExpandState(QStringList paths);
    void expandSingleRootItem();
    void refresh();
    void scheduleRefresh(const QModelIndexList& folders);
    void refreshSelection();
    void performRefresh();
    bool isRefreshPending() const { return mRefreshTimer.isActive(); }
    ViewState saveViewState() const;
    void restoreViewState(const ViewState& state);
    void expandMatchingPaths(const QStringList& paths, const QModelIndex& start);

    // The Path column's width: one the user chose (a saved width, or a drag of the header), or
    // 0 for the room the other columns leave, kept up as the view and they change size.
    void setPathColumnWidth(int width);
    bool pathColumnFitted() const { return mFitPathColumn; }

    // The text painted instead of the tree, or empty when the tree is shown.
    QString emptyStateText() const;
    // Why the shown Location's connection was lost, painted under "Not Connected" until the
    // Location connects again; empty when it was not lost.
    const QString& disconnectReason() const { return mDisconnectReason; }

    // Drag and drop (filebrowserdragdrop.cpp)
    BrowserDropHandler* dropHandler() const { return mDropHandler; }
    const QPixmap& dragPixmap() const { return mDragPixmap; }
    void buildDragPixmap();
    void clearDropHighlight();

signals:
    void pathsDropped(QList<FilesData> paths, Qt::KeyboardModifiers modifier);
    void navigationChanged(zx::velmorant::RemotePath path);
    void downloadLinkRequested(QList<FilesData> paths);
    void uploadLinkRequested(QString paths);
    void watchfolderAutomationRequested(QString paths);
    void navigationReady(bool back, bool fwd);
    void testTransferRequested(zx::velmorant::RemotePath path);
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);
    void topItemChanged(QModelIndex index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setUpDragAndDrop();
    void attachDropHandler(FileBrowserModel* model);
    BrowserDropHandler* syncedDropHandler() const;
    void createShortcuts();
    void onNavigationHistoryChanged();
    void onFilesListLoad(bool loading, size_t processedCount, size_t actualCount);
    // While the model waits for the server the view is busy: it shows so and takes no input.
    void onWaitingForServer(bool waiting);
    void onExpanded(const QModelIndex& index);
    void configureHeader(int oldCount, int newCount);
    void scheduleFitPathColumn();
    void fitPathColumn();
    void resizePathColumn(int width);
    void onSectionResized(int section, int oldSize, int newSize);
    void updateTopItem();
    void paintEmptyState(const QString& text);
    void paintDisconnectReason(QPainter& painter, const QRect& area);
    void onConnectionLost(const Location::ID& id, const QString& reason);
    void appendExpandedPaths(const QModelIndex& parent, QStringList& paths) const;
    void prefetchReopenedFolders(const QStringList& expandedPaths, const QStringList& reloaded);
    QModelIndexList selectedNameIndexes() const;
    int selectedPlainFolderCount() const;
    // Deletes the rows (held across the confirmation) still naming their captured paths.
    void deleteRows(const QList<QPersistentModelIndex>& rows, const QStringList& paths);
    void status(const QString& text);
    void warn(const QString& text);

    QModelIndex mTopIndex;
    int mConnectionState = 0;
    QPointer<FileBrowserModel> mFileBrowserModel; // the registry owns it and may drop it first
    FileBrowserProxyModel* mProxyModel = nullptr;
    FileBrowserItemDelegate* mDelegate = nullptr;
    bool mPressed = false;
    QPoint mPressPosition;
    std::array<QShortcut*, ShortcutCount> mShortcuts{};
    QFont mEmptyStateFont;
    bool mRefitEmptyStateFont = true;
    QString mDisconnectReason;
    bool mAcceptsUrlDrops = false;
    BrowserDropHandler* mDropHandler = nullptr;
    BrowserHoverExpander* mHoverExpander = nullptr;
    QPixmap mDragPixmap;
    bool mHomeFolderAvailable = false;
    QTimer mRefreshTimer;
    QList<QPersistentModelIndex> mPendingRefresh;
    bool mSuppressRefreshMessage = false;
    bool mSharedTokensAvailable = false;
    bool mApiTokensAvailable = false;
    bool mCanCreateFolders = false;
    bool mCanRename = false;
    bool mCanDelete = false;
    bool mWatchFolderAutomationAvailable = false;
    int mServerApiVersion = 0;
    static constexpr int kMinimumColumnWidth = 40;
    static constexpr int kMinimumPathWidth = 100;
    bool mFitPathColumn = true;
    int mPathColumnWidth = 0;
    bool mResizingPathColumn = false;
    bool mFitPathColumnPending = false;
    bool mListingLoading = false;
    bool mWaitingForServer = false;
    size_t mListingActualCount = 0;
    size_t mListingProcessedCount = 0;
};
