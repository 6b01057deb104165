#include "core/browser/tree/filebrowsermodel.h"

#include "apiclient/ListingParser.h"
#include "arch/Logger.h"
#include "arch/Time.h"
#include "core/browser/dragdrop/browserdragpayload.h"
#include "core/common/statushub.h"
#include "core/values/shownpath.h"
#include "core/values/texts/bytesize.h"

#include "widgets/theme/themeicons.h"

#include <QDateTime>
#include <QLocale>
#include <QMimeData>

#include <string_view>
#include <utility>

using zx::velmorant::API;
using zx::velmorant::APIResponse;
using zx::velmorant::FileEntry;
using zx::velmorant::RemotePath;

namespace {

constexpr int kSizeStoredBits = 0x109;

// The last element of an entry's path, without allocating: entry paths never end in a separator.
std::string_view nameOf(const RemotePath& path)
{
    const std::string& text = path.genericString();
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string_view(text) : std::string_view(text).substr(slash + 1);
}

// A row must name something inside the folder that was listed: a name such as "..", or one that
// holds a separator, would let a later rename, delete or transfer act outside it.
bool isInsideFolder(const FileEntry& entry, const std::string& folderGeneric)
{
    if (entry.type & FileEntry::RootFolder)
        return true;
    const std::string_view text = entry.path.genericString();
    const bool slashEnded = !folderGeneric.empty() && folderGeneric.back() == '/';
    const size_t prefix = folderGeneric.size() + (slashEnded ? 0 : 1);
    if (!folderGeneric.empty()) {
        if (text.size() <= prefix || text.compare(0, folderGeneric.size(), folderGeneric) != 0
            || (!slashEnded && text[folderGeneric.size()] != '/'))
            return false;
    }
    const std::string_view name = folderGeneric.empty() ? nameOf(entry.path) : text.substr(prefix);
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

QIcon themedIcon(const char* resource, bool sized)
{
    QIcon icon = AppTheme::icon(QString());
    icon.addFile(AppTheme::iconPath(QString::fromLatin1(resource)), sized ? QSize(16, 16) : QSize(), QIcon::Normal,
                 QIcon::Off);
    return icon;
}

QString pathText(const RemotePath& path)
{
    return QString::fromStdString(path.genericString());
}

} // namespace

FileBrowserModel::FileBrowserModel(QObject* parent, ListingCache::Clock clock)
    : QAbstractItemModel(parent)
    , mRootItem(std::make_unique<FileBrowserItem>())
    , mCommands(new CommandThread(this))
    , mBackHistory{RemotePath("/")}
    , mListingCache(std::move(clock))
{
    mFolderIcon = themedIcon(":zx/svg/generic-folder", true);
    mFileIcon = themedIcon(":zx/svg/generic-file", false);
    mSymlinkIcon = themedIcon(":zx/svg/generic-symlink", false);
    mShareFolderIcon = themedIcon(":/zx/svg/share-folder", true);
    mWatchFolderIcon = themedIcon(":/zx/svg/watch-folder", true);

    mListingExpiry = new QTimer(this);
    mListingExpiry->setSingleShot(true);
    mListingExpiry->setInterval(int(ListingCache::kLifetimeUs / 1000) + 1000);
    connect(mListingExpiry, &QTimer::timeout, this, [this] {
        if (mListingCache.dropStale())
            mListingExpiry->start();
    });

    StatusHub::relay(this);
    connect(mCommands, &CommandThread::waitingChanged, this, &FileBrowserModel::waitingForServer);
    // After the waiting command's caller has unwound.
    connect(mCommands, &CommandThread::waitingChanged, this, [this](bool waiting) {
        if (!waiting && !mDeferredOpens.empty())
            QMetaObject::invokeMethod(this, &FileBrowserModel::openDeferredFolders, Qt::QueuedConnection);
    });
    connect(mCommands, &CommandThread::unwound, this, [this] {
        if (mDisposed)
            deleteLater();
    });
}

FileBrowserModel::~FileBrowserModel() = default;

FileBrowserItem* FileBrowserModel::itemFor(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<FileBrowserItem*>(index.internalPointer()) : mRootItem.get();
}

RemotePath FileBrowserModel::pathOf(const QModelIndex& index) const
{
    return index.isValid() ? itemFor(index)->entry.path : currentFolder();
}

QModelIndex FileBrowserModel::index(int row, int column, const QModelIndex& parent) const
{
    // The bounds of hasIndex without its two virtual calls: a proxy's sort asks for two indexes
    // per comparison.
    if (row < 0 || column < 0 || column >= ColumnCount || parent.column() > 0)
        return {};
    FileBrowserItem* parentItem = itemFor(parent);
    if (row >= parentItem->childCount())
        return {};
    return createIndex(row, column, parentItem->child(row));
}

QModelIndex FileBrowserModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    FileBrowserItem* parentItem = itemFor(index)->parent;
    if (!parentItem || parentItem == mRootItem.get())
        return {};
    return createIndex(parentItem->row(), 0, parentItem);
}

int FileBrowserModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    return itemFor(parent)->childCount();
}

int FileBrowserModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

QVariant FileBrowserModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return role == FilePathRole ? QVariant(pathText(currentFolder())) : QVariant();
    const FileBrowserItem& item = *itemFor(index);
    const FileEntry& entry = item.entry;
    switch (role) {
    case Qt::DisplayRole:
        return displayData(item, index.column());
    case Qt::EditRole:
        return index.column() == NameColumn ? displayData(item, NameColumn) : QVariant();
    case Qt::DecorationRole:
        if (index.column() != NameColumn)
            return {};
        if (entry.type & FileEntry::Folder) {
            if (entry.feature & FileEntry::WatchFolder)
                return mWatchFolderIcon;
            return (entry.feature & FileEntry::SharedFolder) ? mShareFolderIcon : mFolderIcon;
        }
        if (entry.type & FileEntry::File)
            return mFileIcon;
        if (entry.type & FileEntry::SymbolicLink)
            return mSymlinkIcon;
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == SizeColumn ? QVariant(int(Qt::AlignRight)) : QVariant();
    default:
        return index.column() < ColumnCount ? roleData(item, role) : QVariant();
    }
}

std::string_view FileBrowserModel::shownName(const QModelIndex& index) const
{
    return shownName(*itemFor(index));
}

std::string_view FileBrowserModel::shownName(const FileBrowserItem& item) const
{
    if ((item.entry.type & FileEntry::RootFolder) && item.parent == mRootItem.get())
        return item.entry.path.genericString();
    return nameOf(item.entry.path);
}

FileNameRanks FileBrowserModel::nameRanksBeside(const QModelIndex& index) const
{
    const FileBrowserItem* folder = itemFor(index)->parent;
    std::vector<FileNameRanks::Row> rows;
    rows.reserve(folder->children.size());
    for (const auto& child : folder->children)
        rows.push_back({FileNameRanks::groupOf(child->entry.type), shownName(*child)});
    return FileNameRanks(folder, rows);
}

bool FileBrowserModel::isRanked(const QModelIndex& index, const FileNameRanks& ranks) const
{
    // Compares pointers only: reading the row's own item is what the ranks are there to avoid.
    const FileBrowserItem* folder = ranks.folder();
    return folder && index.isValid() && index.row() < ranks.size() && index.row() < folder->childCount()
        && folder->child(index.row()) == itemFor(index);
}

QVariant FileBrowserModel::displayData(const FileBrowserItem& item, int column) const
{
    const FileEntry& entry = item.entry;
    switch (column) {
    case NameColumn:
        if ((entry.type & FileEntry::RootFolder) && item.parent == mRootItem.get())
            return pathText(entry.path);
        return QString::fromUtf8(nameOf(entry.path).data(), qsizetype(nameOf(entry.path).size()));
    case SizeColumn:
        if ((entry.type & (FileEntry::Folder | FileEntry::RootFolder))
            && (item.sizeState & kSizeStoredBits) != kSizeStoredBits)
            return {};
        return ByteSize{entry.size, 2}.toString();
    case TimeColumn:
        if ((entry.type & FileEntry::Folder) || entry.mtime == 0)
            return QStringLiteral("(n/a)");
        if (entry.mtime < 0)
            return QString();
        return QLocale().toString(QDateTime::fromSecsSinceEpoch(entry.mtime), QLocale::ShortFormat);
    case AccessColumn:
        return QString(QChar((entry.access & 4) ? 'r' : '-')) + QChar((entry.access & 2) ? 'w' : '-')
            + QChar((entry.access & 1) ? 'x' : '-');
    default:
        return {};
    }
}

QVariant FileBrowserModel::roleData(const FileBrowserItem& item, int role) const
{
    const FileEntry& entry = item.entry;
    switch (role) {
    case FileTypeRole:
        return int(entry.type);
    case FilePathRole:
        return pathText(entry.path);
    case RelativePathRole:
        return relativePath(entry.path.genericString());
    case MtimeRole:
        return qulonglong(entry.mtime);
    case MtimeUsRole:
        return (entry.type & FileEntry::File) ? QVariant(qulonglong(entry.mtimeus)) : QVariant(0);
    case FeatureRole:
        return int(entry.feature);
    case FileSizeRole:
        return qulonglong(entry.size);
    case AccessRole:
        return int(entry.access);
    default:
        return {};
    }
}

QString FileBrowserModel::relativePath(const std::string& generic) const
{
    for (const RemotePath& root : mRoots) {
        const std::string& rootText = root.genericString();
        if (!rootText.empty() && generic.compare(0, rootText.size(), rootText) == 0)
            return QString::fromStdString(generic.substr(rootText.size() - 1));
    }
    return QString::fromStdString(generic);
}

bool FileBrowserModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    if ((role & 2) && value.isValid()) {
        FileBrowserItem* item = itemFor(index);
        item->sizeState = role | kSizeStoredBits;
        item->entry.size = value.toULongLong();
    }
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags FileBrowserModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() == NameColumn)
        result |= Qt::ItemIsEditable;
    if (!(itemFor(index)->entry.type & FileEntry::Folder))
        result |= Qt::ItemNeverHasChildren;
    return result;
}

QVariant FileBrowserModel::headerData(int section, Qt::Orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    static const QString sTitles[] = {tr("Path"), tr("Size"), tr("Time"), tr("Access")};
    return section >= 0 && section < ColumnCount ? sTitles[section] : QString();
}

QMimeData* FileBrowserModel::mimeData(const QModelIndexList& indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    QList<QStringList> rows;
    for (const QModelIndex& index : indexes) {
        if (!index.isValid() || !index.internalPointer())
            continue;
        const FileEntry& entry = itemFor(index)->entry;
        rows.append({data(index, FilePathRole).toString(), data(index, RelativePathRole).toString(),
                     QString::number(entry.type), QString::number(entry.feature), QString::number(entry.size),
                     QString::number(uint64_t(entry.mtime)), QString::number(entry.mtimeus),
                     QString::number(entry.access)});
    }
    // Under the program's private format only: no other program's text can pass for it.
    auto* mime = new QMimeData;
    if (!rows.isEmpty())
        mime->setData(QString::fromLatin1(BrowserDragPayload::kMimeType), BrowserDragPayload::encode(rows).toLatin1());
    return mime;
}

void FileBrowserModel::fetchMore(const QModelIndex& parent)
{
    if (!parent.isValid())
        return;
    // While a command waits the placeholder stays; the folder is listed when the wait is over.
    if (isWaiting()) {
        deferOpen(parent);
        return;
    }
    FileBrowserItem* item = itemFor(parent);
    if (item->children.empty() || !item->children.front()->isPlaceholder())
        return;
    beginRemoveRows(parent, 0, 0);
    item->children.erase(item->children.begin());
    endRemoveRows();
    loadChildren(parent);
}

void FileBrowserModel::deferOpen(const QModelIndex& folder)
{
    for (const auto& [index, path] : mDeferredOpens) {
        if (index == folder)
            return;
    }
    mDeferredOpens.emplace_back(folder, pathOf(folder));
}

void FileBrowserModel::openDeferredFolders()
{
    // A command started meanwhile: the end of its wait comes back here.
    if (isWaiting())
        return;
    const auto deferred = std::exchange(mDeferredOpens, {});
    for (const auto& [index, path] : deferred) {
        if (index.isValid() && hasUsableApi()) {
            fetchMore(index);
            continue;
        }
        warn(tr("'%1' could not be opened: the connection to the server was lost while it waited. Open it again.")
                 .arg(shownPath(path)));
    }
}

void FileBrowserModel::clear()
{
    ++mGeneration;
    beginResetModel();
    mRootItem->deleteChildren();
    endResetModel();
}

bool FileBrowserModel::hasUsableApi()
{
    return canSend() && !mDisconnectReported && mApi->connected();
}

bool FileBrowserModel::connectionAlive() const
{
    return mApi && (isWaiting() || mApi->connected());
}

void FileBrowserModel::dispose()
{
    if (!mCommands->inWait()) {
        delete this;
        return;
    }
    // A caller below is still inside a wait: the model goes once that call has returned.
    mDisposed = true;
    setApi(nullptr, Location::ID());
}

CommandOutcome FileBrowserModel::command(CommandThread::Job job)
{
    const uint64_t generation = mGeneration;
    const zx::velmorant::SharedApi api = mApi;
    CommandOutcome outcome = mCommands->run(api, std::move(job));
    if (generation != mGeneration || api != mApi)
        outcome.status = CommandOutcome::Abandoned;
    if (outcome.status == CommandOutcome::Disconnected)
        reportDisconnect(QString::fromStdString(outcome.reason));
    return outcome;
}

CommandOutcome FileBrowserModel::redeem(CommandCycle::Send send)
{
    return command([send = std::move(send)](API& api) { return CommandCycle::redeem(api, send); });
}

CommandOutcome FileBrowserModel::readServerInfo(const zx::velmorant::SharedApi& api)
{
    if (!api || isWaiting()) {
        CommandOutcome busy;
        busy.status = CommandOutcome::Abandoned;
        return busy;
    }
    // On the command thread, after any command of the model on the same connection.
    return mCommands->run(api, [](API& connection) {
        return CommandCycle::call(connection, [](API& server, APIResponse* response) {
            return server.getServerInfo(response);
        });
    });
}

void FileBrowserModel::loadChildren(const QModelIndex& index)
{
    if (!index.isValid() || isWaiting())
        return;
    BusyScope busy(mBusy);
    const RemotePath path = itemFor(index)->entry.path;
    if (path.empty())
        return;
    std::vector<FileEntry> entries;
    if (mListingCache.lookup(path, entries)) {
        insertEntries(index, entries);
        return;
    }
    if (listDirectory(zx::velmorant::normalizePath(path, FileEntry::Folder), entries)) {
        insertEntries(index, entries);
        cacheChildren(index);
    }
}

bool FileBrowserModel::listDirectory(const RemotePath& folder, std::vector<FileEntry>& entries)
{
    if (!hasUsableApi())
        return false;
    const std::string wire = wirePath(folder, FileEntry::Folder);
    emit filesListLoad(true, 0, 0);
    const CommandOutcome outcome = redeem([wire](API& api, uint64_t& requestId, APIResponse* response) {
        const std::string binary = "binary";
        return api.lsAsync(wire, false, requestId, response, &binary);
    });
    switch (outcome.status) {
    case CommandOutcome::Done:
        try {
            if (const qv::JsonNode* listing = outcome.response.returnValue.childByKey("ls"))
                zx::velmorant::parseListing(*listing, entries);
        } catch (const std::exception& error) {
            return listingUnreadable(wire, error.what(), entries);
        }
        return true;
    case CommandOutcome::Refused: {
        // A refused listing ends the loading state too, so a view never waits for it.
        emit filesListLoad(false, 0, 0);
        warn(tr("Unable to retrieve file listing for")
             + QStringLiteral(" '%1': %2").arg(shownPath(folder), QString::fromStdString(outcome.reason)));
        return false;
    }
    case CommandOutcome::Unreadable:
        return listingUnreadable(wire, outcome.reason, entries);
    case CommandOutcome::Abandoned:
        // Given up: nothing is loading any more (a loss says so where it is reported).
        emit filesListLoad(false, 0, 0);
        return false;
    default:
        return false;
    }
}

bool FileBrowserModel::listingUnreadable(const std::string& wire, const std::string& why, std::vector<FileEntry>& entries)
{
    LOG_WARNING("Unable to read the listing of %s: %s", wire.c_str(), why.c_str());
    entries.clear();
    emit filesListLoad(false, 0, 0);
    warn(tr("Unable to retrieve file listing for")
         + QStringLiteral(" '%1': %2").arg(QString::fromStdString(wire), QString::fromStdString(why)));
    return false;
}

void FileBrowserModel::prefetchListings(const std::vector<RemotePath>& folders)
{
    // Listings are cached only below a current folder (as cacheChildren does).
    if (mBackHistory.empty() || !hasUsableApi())
        return;
    BusyScope busy(mBusy);
    std::vector<RemotePath> wanted;
    std::vector<std::string> wires;
    for (const RemotePath& folder : folders) {
        if (folder.empty() || mListingCache.contains(folder))
            continue;
        wanted.push_back(folder);
        wires.push_back(wirePath(folder, FileEntry::Folder));
    }
    // Filled on the command thread, read here only once the job has ended.
    auto answers = std::make_shared<std::vector<APIResponse>>(wires.size());
    const CommandOutcome outcome = command([wires, answers](API& api) {
        return CommandCycle::guarded([&] {
            const std::string binary = "binary";
            std::vector<std::pair<size_t, uint64_t>> sent;
            for (size_t i = 0; i < wires.size(); ++i) {
                uint64_t requestId = 0;
                APIResponse response;
                if (api.lsAsync(wires[i], false, requestId, &response, &binary))
                    sent.emplace_back(i, requestId);
            }
            // A folder whose listing fails is left out: opening it lists it again and reports the failure.
            for (const auto& [i, requestId] : sent)
                api.getRequestResult(requestId, &(*answers)[i]);
            return CommandOutcome();
        });
    });
    if (outcome.status == CommandOutcome::Unreadable)
        LOG_WARNING("Unable to read the listings ahead: %s", outcome.reason.c_str());
    if (!outcome.done())
        return;
    try {
        for (size_t i = 0; i < wanted.size(); ++i) {
            const APIResponse& response = (*answers)[i];
            if (!response.success)
                continue;
            std::vector<FileEntry> entries;
            if (const qv::JsonNode* listing = response.returnValue.childByKey("ls"))
                zx::velmorant::parseListing(*listing, entries);
            mListingCache.store(wanted[i], std::move(entries));
            mListingExpiry->start();
        }
    } catch (const std::exception& error) {
        LOG_WARNING("Unable to read the listings ahead: %s", error.what());
    }
}

std::string FileBrowserModel::wirePath(const RemotePath& path, unsigned options) const
{
    return zx::velmorant::normalizePath(path, options).genericString();
}

bool FileBrowserModel::isShown(const FileEntry& entry) const
{
    if (entry.type & FileEntry::NeverShown)
        return false;
    if (entry.type & (FileEntry::RootFolder | FileEntry::AlwaysShown))
        return true;
    if (((entry.type & FileEntry::File) && !mShowFiles) || ((entry.type & FileEntry::SymbolicLink) && !mShowSymlinks))
        return false;
    if (!mShowHidden && !entry.path.empty()) {
        const std::string_view name = nameOf(entry.path);
        if (!name.empty() && name.front() == '.')
            return false;
    }
    return mShowNoAccess || entry.access != 0;
}

void FileBrowserModel::insertEntries(const QModelIndex& parent, const std::vector<FileEntry>& entries)
{
    FileBrowserItem* parentItem = itemFor(parent);
    const int64_t start = monotonicMicroseconds();
    const std::string folder = parent.isValid() || !mBackHistory.empty() ? pathOf(parent).genericString()
                                                                          : std::string();
    // One pass decides every row, so the insertion is announced as one block.
    std::vector<char> accepted(entries.size());
    size_t count = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        accepted[i] = isShown(entries[i]) && isInsideFolder(entries[i], folder);
        count += accepted[i];
    }
    emit filesListLoad(true, 0, count);
    if (count > 0) {
        const int first = parentItem->childCount();
        beginInsertRows(parent, first, first + int(count) - 1);
        parentItem->children.reserve(parentItem->children.size() + count);
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!accepted[i])
                continue;
            auto item = std::make_unique<FileBrowserItem>(entries[i], parentItem);
            if (entries[i].type & FileEntry::Folder)
                item->children.push_back(std::make_unique<FileBrowserItem>(FileEntry(), item.get()));
            parentItem->children.push_back(std::move(item));
        }
        endInsertRows();
    }
    emit filesListLoad(false, count, count);
    LOG_DEBUG("Time consumed to load the list of : %llu is : %llu micro-seconds", (unsigned long long)entries.size(),
              (unsigned long long)(monotonicMicroseconds() - start));
}

void FileBrowserModel::cacheChildren(const QModelIndex& index)
{
    if (mBackHistory.empty())
        return;
    const RemotePath key = pathOf(index);
    if (key.empty())
        return;
    const FileBrowserItem* item = itemFor(index);
    std::vector<FileEntry>& cached = mListingCache.entryFor(key, item->children.size());
    mListingExpiry->start();
    for (size_t i = 0; i < cached.size(); ++i) {
        const FileEntry& entry = item->children[i]->entry;
        FileEntry& copy = cached[i];
        copy.path = entry.path;
        copy.hash.clear();
        copy.type = entry.type;
        copy.feature = entry.feature;
        copy.access = entry.access;
        copy.size = entry.size;
        copy.mtime = entry.mtime;
        copy.mtimeus = entry.mtimeus;
    }
}

void FileBrowserModel::reportDisconnect(const QString& reason)
{
    emit filesListLoad(false, 0, 0);
    if (mDisconnectReported)
        return;
    mDisconnectReported = true;
    // Reported after the current work, and only while the same connection is still attached.
    QMetaObject::invokeMethod(
        this,
        [this, api = mApi, id = mLocationId, reason] {
            if (mApi == api)
                emit apiDisconnected(id, reason);
        },
        Qt::QueuedConnection);
}

void FileBrowserModel::setShowHidden(bool show)
{
    if (show == mShowHidden)
        return;
    clear();
    mShowHidden = show;
}

void FileBrowserModel::setShowNoAccess(bool show)
{
    if (show == mShowNoAccess)
        return;
    clear();
    mShowNoAccess = show;
}

void FileBrowserModel::warn(const QString& text)
{
    emit statusWarning(StatusMessage(text));
}

void FileBrowserModel::eraseCached(const RemotePath& path)
{
    mListingCache.erase(path);
    mListingCache.erase(path.parentPath());
}
