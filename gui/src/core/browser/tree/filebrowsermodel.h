#pragma once

#include "apiclient/API.h"
#include "apiclient/FileEntry.h"
#include "core/browser/connection/listingcache.h"
#include "core/browser/tree/filebrowseritem.h"
#include "core/browser/tree/filenameranks.h"
#include "core/common/commandcycle.h"
#include "core/common/commandthread.h"
#include "core/locations/location.h"
#include "core/values/statusmessage.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QPersistentModelIndex>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The item model of one Location's remote file tree. The top level is the current folder (or
// the server's root folders); a folder's children are listed when a view expands it. It runs on
// the GUI thread; its commands run on the connection's command thread while it waits in a local
// event loop, so a slow server never stops the window. While it waits it takes no new work (the
// view is marked busy), and a wait ends early when the connection is replaced.
//
// Data and listing live in filebrowsermodel.cpp, navigation in filebrowsernavigation.cpp and
// the folder operations in filebrowseroperations.cpp.
class FileBrowserModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Roles {
        FileTypeRole = Qt::UserRole + 1,
        FilePathRole = Qt::UserRole + 2,
        RelativePathRole = Qt::UserRole + 3,
        MtimeRole = Qt::UserRole + 5,
        MtimeUsRole = Qt::UserRole + 6,
        FeatureRole = Qt::UserRole + 7,
        FileSizeRole = Qt::UserRole + 8,
        AccessRole = Qt::UserRole + 10,
        DirectorySizeRole = Qt::UserRole + 11,
    };
    enum Columns { NameColumn = 0, SizeColumn = 1, TimeColumn = 2, AccessColumn = 3, ColumnCount = 4 };
    enum ConnectionState { Disconnected = 0, Connecting = 1, Connected = 2 };

    explicit FileBrowserModel(QObject* parent = nullptr, ListingCache::Clock clock = {});
    ~FileBrowserModel() override;

    // Item model
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    void fetchMore(const QModelIndex& parent) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The entry of a valid index of this model, and its name as the name column shows it (UTF-8).
    const zx::velmorant::FileEntry& entryAt(const QModelIndex& index) const { return itemFor(index)->entry; }
    std::string_view shownName(const QModelIndex& index) const;
    // The last element of an entry's path.
    static std::string_view nameOf(const zx::velmorant::RemotePath& path);
    // The rows of the index's folder ranked in the name column's order; how many rows that folder
    // holds; and whether an index is a row that the ranks were worked out for.
    FileNameRanks nameRanksBeside(const QModelIndex& index) const;
    int rowsBeside(const QModelIndex& index) const { return itemFor(index)->parent->childCount(); }
    bool isRanked(const QModelIndex& index, const FileNameRanks& ranks) const;

    // Listing
    void clear();
    // Drops the kept listings of folders not shown, as when no window shows the browser; they
    // are listed again when opened.
    void dropListingCache() { mListingCache.clear(); }
    bool listDirectory(const zx::velmorant::RemotePath& folder, std::vector<zx::velmorant::FileEntry>& entries);
    void insertEntries(const QModelIndex& parent, const std::vector<zx::velmorant::FileEntry>& entries);
    void loadChildren(const QModelIndex& index);
    // Lists the folders ahead of the rows that will open them: every command is sent before any
    // answer is awaited, so the server lists them side by side; the listings go to the cache.
    void prefetchListings(const std::vector<zx::velmorant::RemotePath>& folders);
    void cacheChildren(const QModelIndex& index);
    void reportDisconnect(const QString& reason);
    // The server refused a command because the link this connection logged in with is gone: no
    // command of this login can work any more, and logging in again with it cannot either.
    bool loginEnded() const { return mLoginEnded; }
    void setShowHidden(bool show);
    void setShowNoAccess(bool show);
    bool showHidden() const { return mShowHidden; }
    bool isBusy() const { return mBusy > 0 || isWaiting(); }
    // Whether a command is waiting for the server.
    bool isWaiting() const { return mCommands->waiting(); }
    // Deletes the model once no caller is inside one of its waits any more; the waits end now.
    void dispose();
    // Whether the connection is there and alive; one whose command is still answering counts as
    // alive (its failure reports the loss), and is not probed meanwhile.
    bool connectionAlive() const;
    // The server information, asked on a connection without stopping the window; refused
    // (abandoned) while a command of the model waits.
    CommandOutcome readServerInfo(const zx::velmorant::SharedApi& api);

    // Navigation
    bool setApi(zx::velmorant::SharedApi api, const Location::ID& id);
    void setConnectionState(int state);
    int connectionState() const { return mConnectionState; }
    bool setStartPath(const zx::velmorant::RemotePath& savedPath);
    bool loadCurrentDirectory(bool popOnFailure);
    bool navigateTo(const zx::velmorant::RemotePath& path);
    void back();
    void forward();
    void refresh(const QModelIndex& index = QModelIndex());
    bool listRoots(std::vector<zx::velmorant::RemotePath>& roots);
    bool resolveNavigationPath(const zx::velmorant::RemotePath& typed, zx::velmorant::RemotePath& root,
                               zx::velmorant::RemotePath& relative);
    const zx::velmorant::RemotePath* findRoot(const zx::velmorant::RemotePath& path) const;
    static zx::velmorant::RemotePath lexicallyNormal(const zx::velmorant::RemotePath& path);
    zx::velmorant::RemotePath currentFolder() const;
    const std::vector<zx::velmorant::RemotePath>& backHistory() const { return mBackHistory; }
    const std::vector<zx::velmorant::RemotePath>& forwardHistory() const { return mForwardHistory; }
    const std::vector<zx::velmorant::RemotePath>& roots() const { return mRoots; }
    uint32_t apiVersion() const { return mApiVersion; }
    const Location::ID& locationId() const { return mLocationId; }

    // Folder operations
    bool makeDirectory(const QModelIndex& parent, const zx::velmorant::RemotePath& parentFolder, const QString& name);
    void renameChecked(const QModelIndex& index, const QVariant& value);
    bool renamePath(const QModelIndex& index, const zx::velmorant::RemotePath& newName);
    bool movePath(const QPersistentModelIndex& source, const QPersistentModelIndex& targetFolder);
    bool removePath(const QModelIndex& index);
    void removeItem(const QModelIndex& index);
    void storeDirectorySize(const QPersistentModelIndex& index, qulonglong size);
    void reportDirectorySizeError(const QPersistentModelIndex& index);

signals:
    void apiDisconnected(Location::ID id, QString reason);
    void navigationChanged(zx::velmorant::RemotePath path);
    void navigationHistoryChanged();
    void pathRenamed();
    void pathInfo(zx::velmorant::RemotePath path, QString what = QString());
    void pathError(zx::velmorant::RemotePath path, QString what, QString why);
    void directorySizeRequested(std::string path, QPersistentModelIndex index);
    void filesListLoad(bool loading, size_t processedCount, size_t actualCount);
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);
    // A command is waiting for the server (true), or no longer (false).
    void waitingForServer(bool waiting);

private:
    // Raises the busy count for one listing step; steps nest.
    class BusyScope {
    public:
        explicit BusyScope(int& busy) : mBusy(busy) { ++mBusy; }
        ~BusyScope() { --mBusy; }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        int& mBusy;
    };

    FileBrowserItem* itemFor(const QModelIndex& index) const;
    std::string_view shownName(const FileBrowserItem& item) const;
    zx::velmorant::RemotePath pathOf(const QModelIndex& index) const;
    bool isShown(const zx::velmorant::FileEntry& entry) const;
    bool hasUsableApi();
    bool canSend() const { return mApi && !isWaiting(); }
    QVariant displayData(const FileBrowserItem& item, int column) const;
    QVariant roleData(const FileBrowserItem& item, int role) const;
    QString relativePath(const std::string& generic) const;
    void eraseCached(const zx::velmorant::RemotePath& path);
    void warn(const QString& text);
    void reportFailure(const zx::velmorant::RemotePath& path, const QString& what, const std::string& why);
    void finishNavigation();
    // The model's command cycle: the job runs on the command thread while the model waits.
    // Abandoned when the connection was replaced or the tree rebuilt meanwhile, as the indexes
    // of the caller are then stale; a lost connection is reported here.
    CommandOutcome command(CommandThread::Job job);
    CommandOutcome redeem(CommandCycle::Send send);
    CommandOutcome moveCommand(const std::string& from, const std::string& to);
    bool operationDone(const CommandOutcome& outcome, const zx::velmorant::RemotePath& path, const QString& what);
    bool listingUnreadable(const std::string& wire, const std::string& why, std::vector<zx::velmorant::FileEntry>& entries);
    bool rootsUnreadable(const std::string& why, std::vector<zx::velmorant::RemotePath>& roots);
    std::string wirePath(const zx::velmorant::RemotePath& path, unsigned options) const;
    // A folder opened while a command waits is listed once the wait is over, or the user is told
    // that it could not be.
    void deferOpen(const QModelIndex& folder);
    void openDeferredFolders();

    std::unique_ptr<FileBrowserItem> mRootItem;
    int mBusy = 0;
    CommandThread* mCommands = nullptr;
    // Counts the changes that delete items: a command's caller holds items across its wait.
    uint64_t mGeneration = 0;
    bool mDisposed = false;
    zx::velmorant::SharedApi mApi;
    bool mDisconnectReported = false;
    bool mLoginEnded = false;
    std::vector<std::pair<QPersistentModelIndex, zx::velmorant::RemotePath>> mDeferredOpens;
    Location::ID mLocationId;
    uint32_t mApiVersion = 0;
    std::vector<zx::velmorant::RemotePath> mRoots;
    std::vector<zx::velmorant::RemotePath> mBackHistory;
    std::vector<zx::velmorant::RemotePath> mForwardHistory;
    ListingCache mListingCache;
    // Lets a listing go once it is too old to be used, also when no other listing comes.
    QTimer* mListingExpiry = nullptr;
    int mConnectionState = Disconnected;
    QIcon mFolderIcon;
    QIcon mFileIcon;
    QIcon mSymlinkIcon;
    QIcon mShareFolderIcon;
    QIcon mWatchFolderIcon;
    bool mShowFiles = true;
    bool mShowSymlinks = true;
    bool mShowHidden = false;
    bool mShowNoAccess = false;
};
