/*
 * Converts each dropped URL to a local path and reads type, size and time from the file system
 * into an item. The list is built locally, so an exception from one path discards the items made
 * before it.
 */
#include "core/browser/sendlist/filesdatafromurls.h"

#include <boost/filesystem/operations.hpp>

#include <stdexcept>

namespace fs = boost::filesystem;

namespace {

FilesData itemFromLocalPath(fs::path p, const fs::path& folder)
{
    // A folder given with a trailing separator means the folder itself.
    if (p.filename() == "." && p.has_parent_path())
        p = p.parent_path();

    FilesData item;
    fs::file_status status = fs::symlink_status(p);
    if (fs::is_symlink(status)) {
        item.type |= FilesData::SymlinkType;
        // A relative target counts from the link's own folder, not the working directory: /a/l
        // pointing to b/c becomes /a/b/c and is listed as c.
        p = fs::absolute(fs::read_symlink(p), p.parent_path());
        status = fs::status(p);
    }
    if (fs::is_directory(status)) {
        item.type |= FilesData::DirectoryType;
    } else if (fs::is_regular_file(status)) {
        item.type |= FilesData::FileType;
        item.size = fs::file_size(p);
        item.sizeStatus = FilesData::Known;
    }
    // This call is what throws for a broken link; status() merely reports it as not found.
    item.mtime = int64_t(fs::last_write_time(p));
    item.mtimeStatus = FilesData::Known;

    // Checked after the link is resolved, because the name comes from the target.
    const fs::path name = p.filename();
    if (name.empty() || name == "." || name == ".." || name.has_root_path())
        throw std::runtime_error("'" + p.string() + "' has no file name to list it under.");
    item.path = p;
    item.logicalPath = folder.empty() ? name : folder / name;
    return item;
}

} // namespace

QList<FilesData> filesDataFromUrls(const QList<QUrl>& urls, const fs::path& folder)
{
    QList<FilesData> items;
    for (const QUrl& url : urls)
        items.append(itemFromLocalPath(fs::path(url.toLocalFile().toStdString()), folder));
    return items;
}
