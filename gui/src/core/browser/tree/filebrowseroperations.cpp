// FileBrowserModel: the changes a user makes from the browser.

#include "core/browser/tree/filebrowsermodel.h"

#include "apiclient/ListingParser.h"
#include "arch/Logger.h"

using zx::velmorant::APIError;
using zx::velmorant::APIResponse;
using zx::velmorant::FileEntry;
using zx::velmorant::RemotePath;

namespace {

constexpr uint32_t kNormalizedMoveApiVersion = 26;

} // namespace

void FileBrowserModel::reportFailure(const RemotePath& path, const QString& what, const std::string& why)
{
    const QString reason = QString::fromStdString(why);
    emit pathError(path, what, reason);
    // Two texts of their own: what failed, then the server's reason.
    warn(reason.isEmpty() ? what : what + QStringLiteral(": ") + reason);
}

bool FileBrowserModel::makeDirectory(const QModelIndex& parent, const RemotePath& parentFolder, const QString& name)
{
    if (!mApi)
        return false;
    const RemotePath newPath = parentFolder / RemotePath(name.toStdString());
    try {
        APIResponse response;
        uint64_t requestId = 0;
        if (!sendAndWait(mApi->mkdirAsync(newPath.genericString(), requestId, &response), requestId, response)) {
            reportFailure(newPath, tr("Unable to create folder"), response.message);
            return false;
        }
        // A folder not listed yet shows the new row when it is expanded; adding it now would
        // list it twice.
        FileBrowserItem* parentItem = itemFor(parent);
        const bool listed = parentItem->children.empty() || !parentItem->children.front()->isPlaceholder();
        APIResponse listing;
        const std::string binary = "binary";
        if (listed
            && sendAndWait(mApi->lsAsync(wirePath(newPath, FileEntry::Folder), true, requestId, &listing, &binary),
                           requestId, listing)
            && listing.success) {
            std::vector<FileEntry> entries;
            if (const qv::JsonNode* node = listing.returnValue.childByKey("ls"))
                zx::velmorant::parseListing(*node, entries);
            insertEntries(parent, entries);
            cacheChildren(parent);
        }
        emit pathInfo(newPath, tr("Folder created"));
        return true;
    } catch (const APIError& error) {
        reportDisconnect(QString::fromUtf8(error.what()));
        return false;
    } catch (const std::exception& error) {
        LOG_WARNING("%s", error.what());
        return false;
    }
}

void FileBrowserModel::renameChecked(const QModelIndex& index, const QVariant& value)
{
    if (!index.isValid() || index.column() != NameColumn)
        return;
    const QString oldName = index.data(Qt::EditRole).toString();
    const QString newName = value.toString();
    if (newName.isEmpty() || newName == oldName)
        return;
    const QModelIndex parentIndex = index.parent();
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
    if (!mApi || !index.isValid())
        return false;
    FileBrowserItem* item = itemFor(index);
    const uint16_t type = item->entry.type;
    const RemotePath oldPath = item->entry.path;
    std::string parentText = oldPath.parentPath().string();
    if (!parentText.empty() && parentText.back() == ':')
        parentText += '\\';
    const RemotePath newPath = RemotePath(parentText) / RemotePath(newName.filename());
    const bool normalized = mApiVersion >= kNormalizedMoveApiVersion;
    const std::string from = normalized ? wirePath(oldPath, type) : oldPath.genericString();
    const std::string to = normalized ? wirePath(newPath, type) : newPath.genericString();
    try {
        APIResponse response;
        uint64_t requestId = 0;
        if (!sendAndWait(mApi->mvAsync(from, to, requestId, &response), requestId, response)) {
            reportFailure(newPath, tr("Unable to rename path"), response.message);
            return false;
        }
        item->entry.path = newPath;
        eraseCached(oldPath);
        emit pathRenamed();
        emit pathInfo(newPath, tr("Path renamed"));
        return true;
    } catch (const APIError& error) {
        reportDisconnect(QString::fromUtf8(error.what()));
        return false;
    } catch (const std::exception& error) {
        LOG_WARNING("%s", error.what());
        return false;
    }
}

bool FileBrowserModel::movePath(const QPersistentModelIndex& source, const QPersistentModelIndex& targetFolder)
{
    // Both rows are checked again here: the tree may have changed since they were chosen.
    if (!mApi || !source.isValid())
        return false;
    const FileEntry& entry = itemFor(source)->entry;
    const uint16_t type = entry.type;
    const RemotePath sourcePath = entry.path;
    const RemotePath target = targetFolder.isValid() ? itemFor(targetFolder)->entry.path : currentFolder();
    const RemotePath newPath = target / RemotePath(sourcePath.filename());
    const bool normalized = mApiVersion >= kNormalizedMoveApiVersion;
    const std::string from = normalized ? wirePath(sourcePath, type) : sourcePath.genericString();
    const std::string to = normalized ? wirePath(newPath, type) : newPath.genericString();
    try {
        APIResponse response;
        uint64_t requestId = 0;
        if (!sendAndWait(mApi->mvAsync(from, to, requestId, &response), requestId, response)) {
            reportFailure(sourcePath, tr("Unable to move path"), response.message);
            return false;
        }
        eraseCached(sourcePath);
        // The target's listing changed as well.
        mListingCache.erase(target);
        emit pathInfo(sourcePath, tr("Path moved"));
        return true;
    } catch (const APIError& error) {
        reportDisconnect(QString::fromUtf8(error.what()));
        return false;
    } catch (const std::exception& error) {
        LOG_WARNING("%s", error.what());
        return false;
    }
}

bool FileBrowserModel::removePath(const QModelIndex& index)
{
    if (!mApi || !index.isValid())
        return false;
    const FileEntry& entry = itemFor(index)->entry;
    const RemotePath path = entry.path;
    try {
        APIResponse response;
        uint64_t requestId = 0;
        if (!sendAndWait(mApi->rmAsync(wirePath(path, entry.type), requestId, &response), requestId, response)) {
            reportFailure(path, tr("Unable to remove path"), response.message);
            return false;
        }
        return true;
    } catch (const APIError& error) {
        reportDisconnect(QString::fromUtf8(error.what()));
        return false;
    } catch (const std::exception& error) {
        LOG_WARNING("%s", error.what());
        return false;
    }
}

void FileBrowserModel::removeItem(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    FileBrowserItem* item = itemFor(index);
    const RemotePath path = item->entry.path;
    const int row = index.row();
    FileBrowserItem* parentItem = item->parent;
    beginRemoveRows(index.parent(), row, row);
    parentItem->children.erase(parentItem->children.begin() + row);
    endRemoveRows();
    eraseCached(path);
    emit pathInfo(path, tr("Path removed"));
}

void FileBrowserModel::storeDirectorySize(const QPersistentModelIndex& index, qulonglong size)
{
    if (index.isValid())
        setData(index, size, DirectorySizeRole);
}

void FileBrowserModel::reportDirectorySizeError(const QPersistentModelIndex& index)
{
    if (!index.isValid() || !index.internalPointer())
        return;
    warn(QStringLiteral("%1: %2").arg(QString::fromStdString(itemFor(index)->entry.path.genericString()),
                                     tr("Directory size is unavailable.")));
}
