// FileBrowserModel: the changes a user makes from the browser.

#include "core/browser/tree/filebrowsermodel.h"

#include "apiclient/ListingParser.h"
#include "arch/Logger.h"

using zx::velmorant::API;
using zx::velmorant::APIResponse;
using zx::velmorant::FileEntry;
using zx::velmorant::RemotePath;

namespace {

// From this API version on, renames and moves send the form made by wirePath; below it, and while
// the version is still 0, they send the generic string.
constexpr uint32_t kNormalizedMoveApiVersion = 26;

} // namespace

// Shared by renamePath and movePath. The lambda holds its own copies of both texts, so it does not
// depend on the caller's strings.
CommandOutcome FileBrowserModel::moveCommand(const std::string& from, const std::string& to)
{
    return redeem([from, to](API& api, uint64_t& requestId, APIResponse* response) {
        return api.mvAsync(from, to, requestId, response);
    });
}

// Listeners of pathError get the two texts apart, while the warning joins them. Without a reason
// the colon is left out.
void FileBrowserModel::reportFailure(const RemotePath& path, const QString& what, const std::string& why)
{
    const QString reason = QString::fromStdString(why);
    emit pathError(path, what, reason);
    // Two texts of their own: what failed, then the server's reason.
    warn(reason.isEmpty() ? what : what + QStringLiteral(": ") + reason);
}

// Callers touch the model only after true. Of the failures, only a refusal is shown to the user
// from here; an unreadable reply goes to the log.
bool FileBrowserModel::operationDone(const CommandOutcome& outcome, const RemotePath& path, const QString& what)
{
    switch (outcome.status) {
    case CommandOutcome::Done:
        return true;
    case CommandOutcome::Refused:
        reportFailure(path, what, outcome.reason);
        return false;
    case CommandOutcome::Unreadable:
        LOG_WARNING("%s", outcome.reason.c_str());
        return false;
    default:
        // A lost connection is reported by the cycle; a wait given up reports nothing.
        return false;
    }
}

// Creates the folder on the server, then lists the new path to get the row for the tree. False can
// therefore also mean that the folder exists but its listing was lost or unreadable.
bool FileBrowserModel::makeDirectory(const QModelIndex& parent, const RemotePath& parentFolder, const QString& name)
{
    if (!canSend())
        return false;
    const RemotePath newPath = parentFolder / RemotePath(name.toStdString());
    const std::string wire = newPath.genericString();
    const CommandOutcome made = redeem([wire](API& api, uint64_t& requestId, APIResponse* response) {
        return api.mkdirAsync(wire, requestId, response);
    });
    if (!operationDone(made, newPath, tr("Unable to create folder")))
        return false;
    // A folder not listed yet shows the new row when it is expanded; adding it now would
    // list it twice.
    FileBrowserItem* parentItem = itemFor(parent);
    // A placeholder as first child marks a folder not listed yet. A folder with no children at all
    // counts as listed and gets the row.
    if (parentItem->children.empty() || !parentItem->children.front()->isPlaceholder()) {
        const std::string folder = wirePath(newPath, FileEntry::Folder);
        const CommandOutcome listing = redeem([folder](API& api, uint64_t& requestId, APIResponse* response) {
            const std::string binary = "binary";
            return api.lsAsync(folder, true, requestId, response, &binary);
        });
        if (listing.status == CommandOutcome::Disconnected)
            return false;
        if (listing.status == CommandOutcome::Unreadable) {
            LOG_WARNING("%s", listing.reason.c_str());
            return false;
        }
        // A refused listing only leaves the row out. The folder was made, so success is still
        // reported below.
        if (listing.done()) {
            std::vector<FileEntry> entries;
            try {
                if (const qv::JsonNode* node = listing.response.returnValue.childByKey("ls"))
                    zx::velmorant::parseListing(*node, entries);
            } catch (const std::exception& error) {
                LOG_WARNING("%s", error.what());
                return false;
            }
            insertEntries(parent, entries);
            // Comes after the insert, so that the new row is among the children when they are
            // cached.
            cacheChildren(parent);
        }
    }
    emit pathInfo(newPath, tr("Folder created"));
    return true;
}

// Checks an edited name before renamePath sends it. An empty or unchanged name is dropped without
// a message.
void FileBrowserModel::renameChecked(const QModelIndex& index, const QVariant& value)
{
    if (!index.isValid() || index.column() != NameColumn)
        return;
    const QString oldName = index.data(Qt::EditRole).toString();
    const QString newName = value.toString();
    if (newName.isEmpty() || newName == oldName)
        return;
    const QModelIndex parentIndex = index.parent();
    // Only rows already in the model are compared, without regard to case: "Readme" blocks
    // "README". A clash the model does not know of is left to the server, whose refusal renamePath
    // reports.
    for (int row = 0; row < rowCount(parentIndex); ++row) {
        if (this->index(row, NameColumn, parentIndex).data(Qt::EditRole).toString().compare(newName, Qt::CaseInsensitive)
            == 0) {
            warn(tr("File rename: Unable to rename. \"%1\" already exists.").arg(newName));
            return;
        }
    }
    renamePath(index, RemotePath(newName.toStdString()));
}

bool FileBrowserModel::renamePath(const QModelIndex& index, const RemotePath& newName)
{
    if (!canSend() || !index.isValid())
        return false;
    FileBrowserItem* item = itemFor(index);
    const uint16_t type = item->entry.type;
    // A copy, because entry.path is overwritten below while eraseCached still needs the old path.
    const RemotePath oldPath = item->entry.path;
    std::string parentText = oldPath.parentPath().string();
    // A bare drive such as "C:" needs its separator, or the join would name a path relative to the
    // drive: "C:\new" is wanted, not "C:new".
    if (!parentText.empty() && parentText.back() == ':')
        parentText += '\\';
    // Only the last element of the new name counts, so a rename never moves the entry to another
    // folder: "x/y" gives "y".
    const RemotePath newPath = RemotePath(parentText) / RemotePath(newName.filename());
    const bool normalized = mApiVersion >= kNormalizedMoveApiVersion;
    const std::string from = normalized ? wirePath(oldPath, type) : oldPath.genericString();
    const std::string to = normalized ? wirePath(newPath, type) : newPath.genericString();
    if (!operationDone(moveCommand(from, to), newPath, tr("Unable to rename path")))
        return false;
    // Changed only after the server agreed, so a failed rename leaves the row as it was.
    item->entry.path = newPath;
    eraseCached(oldPath);
    // The path changed in place without any row signal, and FileBrowserProxyModel relies on this
    // one to drop its name ranks.
    emit pathRenamed();
    emit pathInfo(newPath, tr("Path renamed"));
    return true;
}

// Moves on the server and drops the cached listings, but leaves the rows in place. An invalid
// target stands for the current folder.
bool FileBrowserModel::movePath(const QPersistentModelIndex& source, const QPersistentModelIndex& targetFolder)
{
    // Both rows are checked again here: the tree may have changed since they were chosen.
    if (!canSend() || !source.isValid())
        return false;
    const FileEntry& entry = itemFor(source)->entry;
    const uint16_t type = entry.type;
    // Copied before the command, since entry refers into the tree, which may change during the
    // wait.
    const RemotePath sourcePath = entry.path;
    const RemotePath target = targetFolder.isValid() ? itemFor(targetFolder)->entry.path : currentFolder();
    const RemotePath newPath = target / RemotePath(sourcePath.filename());
    const bool normalized = mApiVersion >= kNormalizedMoveApiVersion;
    const std::string from = normalized ? wirePath(sourcePath, type) : sourcePath.genericString();
    const std::string to = normalized ? wirePath(newPath, type) : newPath.genericString();
    if (!operationDone(moveCommand(from, to), sourcePath, tr("Unable to move path")))
        return false;
    eraseCached(sourcePath);
    // The target's listing changed as well.
    mListingCache.erase(target);
    emit pathInfo(sourcePath, tr("Path moved"));
    return true;
}

// Only the server's half of a removal: the row stays until removeItem is called, and success is
// not announced here.
bool FileBrowserModel::removePath(const QModelIndex& index)
{
    if (!canSend() || !index.isValid())
        return false;
    const FileEntry& entry = itemFor(index)->entry;
    const RemotePath path = entry.path;
    const std::string wire = wirePath(path, entry.type);
    const CommandOutcome removed = redeem([wire](API& api, uint64_t& requestId, APIResponse* response) {
        return api.rmAsync(wire, requestId, response);
    });
    return operationDone(removed, path, tr("Unable to remove path"));
}

// The model's half of a removal; it sends nothing to the server.
void FileBrowserModel::removeItem(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    FileBrowserItem* item = itemFor(index);
    // Path, row and parent are all read before the erase, after which item must not be used.
    const RemotePath path = item->entry.path;
    const int row = index.row();
    FileBrowserItem* parentItem = item->parent;
    // Raised before the row goes, so that a load still waiting can tell that the tree changed.
    ++mGeneration;
    beginRemoveRows(index.parent(), row, row);
    parentItem->children.erase(parentItem->children.begin() + row);
    endRemoveRows();
    eraseCached(path);
    emit pathInfo(path, tr("Path removed"));
}

// The size may arrive after its row has gone. The persistent index is then invalid, and the value
// is dropped.
void FileBrowserModel::storeDirectorySize(const QPersistentModelIndex& index, qulonglong size)
{
    if (index.isValid())
        setData(index, size, DirectorySizeRole);
}

// As with the size itself, an error for a row that no longer exists is dropped without a warning.
void FileBrowserModel::reportDirectorySizeError(const QPersistentModelIndex& index)
{
    if (!index.isValid() || !index.internalPointer())
        return;
    warn(QStringLiteral("%1: %2").arg(QString::fromStdString(itemFor(index)->entry.path.genericString()),
                                     tr("Directory size is unavailable.")));
}
