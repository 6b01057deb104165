/*
 * Serves remote entries to Qt views as a tree that fills when folders are opened, and runs the
 * model's server commands. Each valid index carries a pointer to its FileBrowserItem, which
 * itemFor resolves, so data and flags read straight from the item. An unopened folder holds a
 * placeholder; fetchMore swaps it for a listing, or queues the folder while a command waits, and
 * openDeferredFolders takes it up afterwards. command() lets the event loop go on during its job,
 * so it compares mGeneration and mApi before and after, and callers must not touch their items
 * once it returns Abandoned.
 */
#include "core/browser/tree/filebrowsermodel.h"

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

// setData puts these bits into sizeState, and displayData asks for all of them before it shows a
// folder's size. DirectorySizeRole is 0x10B, which contains bit 2, so setData accepts it, stores
// 0x10B and the test passes.
constexpr int kSizeStoredBits = 0x109;
// The server's error type for a link that has expired or was deleted.
constexpr char kLinkGoneErrorType[] = "SharedTokenNotFound";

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

// The last element of an entry's path, without allocating: entry paths never end in a separator.
std::string_view FileBrowserModel::nameOf(const RemotePath& path)
{
    // The returned view points into the path's own text and must not outlive the path. "/a/b.txt"
    // gives "b.txt", a text without a separator comes back whole, and "/" gives an empty name.
    const std::string& text = path.genericString();
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string_view(text) : std::string_view(text).substr(slash + 1);
}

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
    // The shot comes one second after the newest listing's lifetime has run out, so dropStale does
    // not find that listing just short of its age.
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
        // Deletion is put off because this runs inside a signal of mCommands, which is a child of
        // the model and would be destroyed while still emitting.
        if (mDisposed)
            deleteLater();
    });
}

FileBrowserModel::~FileBrowserModel() = default;

FileBrowserItem* FileBrowserModel::itemFor(const QModelIndex& index) const
{
    // The pointer is followed unchecked: the index must come from this model, not from a proxy,
    // and its item must still exist. An invalid index stands for the root item, so callers need no
    // null test.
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
    // Only column 0 carries children. The invalid index has column -1 and so passes as the top
    // level.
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
    // At the top level a root folder shows its whole path, "/srv/data" and not "data". displayData
    // makes the same choice, and the two must agree, or names would be ranked by a text other than
    // the one shown.
    if ((item.entry.type & FileEntry::RootFolder) && item.parent == mRootItem.get())
        return item.entry.path.genericString();
    return nameOf(item.entry.path);
}

FileNameRanks FileBrowserModel::nameRanksBeside(const QModelIndex& index) const
{
    // Needs a valid index, since the root item is a row of no folder. The rows are gathered in
    // child order, so position i in the list is row i of the folder.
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
        // A time of 0 counts as unknown and reads "(n/a)", as it does for folders; a negative time
        // leaves the cell empty.
        if ((entry.type & FileEntry::Folder) || entry.mtime == 0)
            return QStringLiteral("(n/a)");
        if (entry.mtime < 0)
            return QString();
        return QLocale().toString(QDateTime::fromSecsSinceEpoch(entry.mtime), QLocale::ShortFormat);
    case AccessColumn:
        // An access of 6 reads "rw-" and one of 5 reads "r-x".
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
        // The root's last character is kept as the leading separator: with root "/srv/" of 5
        // characters, "/srv/a" is cut at 4 and gives "/a", and root "/" leaves the path whole. The
        // empty test keeps size() - 1 from wrapping around. The first root that matches decides.
        if (!rootText.empty() && generic.compare(0, rootText.size(), rootText) == 0)
            return QString::fromStdString(generic.substr(rootText.size() - 1));
    }
    return QString::fromStdString(generic);
}

bool FileBrowserModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    // A size is stored only for a role with bit 2 and a valid value. Other calls on a valid index
    // change nothing, yet they still emit dataChanged and return true.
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
        // The eight fields carry no labels, so a reader can tell them apart by position alone; a
        // change of order or number here has to be matched where the rows are decoded.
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
    // The placeholder goes before the listing is loaded. Otherwise the new rows would be appended
    // behind it, and cacheChildren would copy it as if it were an entry.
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
    // The persistent index follows its row when others are inserted or removed and turns invalid
    // when the tree is reset. The path is kept beside it so that the warning can still name the
    // folder then.
    mDeferredOpens.emplace_back(folder, pathOf(folder));
}

void FileBrowserModel::openDeferredFolders()
{
    // A command started meanwhile: the end of its wait comes back here.
    if (isWaiting())
        return;
    // The list is emptied before the loop because fetchMore can wait in an event loop, during
    // which deferOpen may add folders; those go into the fresh list and do not disturb this one.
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
    // Counted up before the items go: a command waiting at this moment compares the number when it
    // returns and gives Abandoned, which keeps its caller away from deleted items.
    ++mGeneration;
    beginResetModel();
    mRootItem->deleteChildren();
    endResetModel();
}

bool FileBrowserModel::hasUsableApi()
{
    // canSend comes first: it rules out a null mApi, and it keeps connected() from being called
    // while a command is still using the connection.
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
    // Detaching the connection ends the wait, and the waiting command comes back as Abandoned. The
    // handler for unwound in the constructor then sees mDisposed and deletes the model.
    setApi(nullptr, Location::ID());
}

CommandOutcome FileBrowserModel::command(CommandThread::Job job)
{
    const uint64_t generation = mGeneration;
    const zx::velmorant::SharedApi api = mApi;
    CommandOutcome outcome = mCommands->run(api, std::move(job));
    // Abandoned replaces even a success: if mGeneration was 4 at the start and clear() made it 5,
    // a command that was carried out still counts as given up. Because this comes before the tests
    // below, a failure of a connection already replaced is not reported as a loss of the current
    // one.
    if (generation != mGeneration || api != mApi)
        outcome.status = CommandOutcome::Abandoned;
    if (outcome.status == CommandOutcome::Disconnected)
        reportDisconnect(QString::fromStdString(outcome.reason));
    // A deleted or expired link ends its login on the server: the connection stays open, but
    // every command is refused. It is lost as a broken connection is, with the server's reason.
    if (outcome.status == CommandOutcome::Refused && outcome.response.errorType == kLinkGoneErrorType) {
        mLoginEnded = true;
        reportDisconnect(QString::fromStdString(outcome.reason));
    }
    return outcome;
}

CommandOutcome FileBrowserModel::redeem(CommandCycle::Send send)
{
    // The send function is moved into the job, so it lives as long as the job does, even when the
    // wait ends first.
    return command([send = std::move(send)](API& api) { return CommandCycle::redeem(api, send); });
}

// Calls run directly instead of command(), because the connection asked need not be mApi. A
// failure is therefore left to the caller, and no disconnect is reported from here.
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

void FileBrowserModel::reportDisconnect(const QString& reason)
{
    // Sent before the test, so each call ends a loading state, while the report itself goes out
    // only if none has been made yet.
    emit filesListLoad(false, 0, 0);
    if (mDisconnectReported)
        return;
    mDisconnectReported = true;
    // Reported after the current work, and only while the same connection is still attached.
    QMetaObject::invokeMethod(
        this,
        [this, api = mApi, id = mLocationId, reason] {
            // The connection and its id were copied when the loss was noticed. If another
            // connection has been attached since, the report is dropped instead of being blamed on
            // the new one.
            if (mApi == api)
                emit apiDisconnected(id, reason);
        },
        Qt::QueuedConnection);
}

void FileBrowserModel::setShowHidden(bool show)
{
    if (show == mShowHidden)
        return;
    // The tree is left empty, and the new setting takes effect when insertEntries next filters a
    // listing; reloading is up to the caller.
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
    // The parent's listing holds the row for this path, so it would bring back the old entry if it
    // stayed cached.
    mListingCache.erase(path.parentPath());
}
