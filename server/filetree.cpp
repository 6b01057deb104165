/*
 * Measures or deletes a tree by recursing relative to open folder descriptors instead of building
 * full paths. Each level checks an entry without following links, opens it if it is a folder,
 * reads its names and handles them one by one. The first failure ends the whole walk and its errno
 * value is passed up.
 */
#include "server/filetree.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The names in an open folder; the descriptor stays open.
bool folderNames(int folderFd, std::vector<std::string>* names, int* error)
{
    // closedir also closes the descriptor it was given, so the stream gets a duplicate and the
    // caller can go on using folderFd.
    const int copy = ::dup(folderFd);
    DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!dir) {
        *error = errno;
        if (copy >= 0)
            ::close(copy);
        return false;
    }
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name != "." && name != "..")
            names->push_back(name);
    }
    ::closedir(dir);
    return true;
}

// Adds to *total, so after a failure it holds a partial sum. A folder with a 10-byte file and a
// link adds 10.
bool sizeAt(int parentFd, const char* name, uint64_t* total, int* error, const std::function<bool()>& stop)
{
    if (stop && stop()) {
        *error = ECANCELED;
        return false;
    }
    struct stat info {};
    if (::fstatat(parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        *error = errno;
        return false;
    }
    if (S_ISREG(info.st_mode))
        *total += static_cast<uint64_t>(info.st_size);
    if (!S_ISDIR(info.st_mode))
        return true;
    // If the folder was swapped for a link since the check above, O_NOFOLLOW makes the open fail.
    // One descriptor stays open per level of depth.
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    std::vector<std::string> names;
    bool ok = folderNames(fd, &names, error);
    for (size_t i = 0; ok && i < names.size(); ++i)
        ok = sizeAt(fd, names[i].c_str(), total, error, stop);
    ::close(fd);
    return ok;
}

// Works depth first; what was removed before a failure stays removed.
bool removeAt(int parentFd, const char* name, int* error)
{
    struct stat info {};
    if (::fstatat(parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        *error = errno;
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        if (::unlinkat(parentFd, name, 0) == 0)
            return true;
        *error = errno;
        return false;
    }
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    std::vector<std::string> names;
    // All names are read before the first removal, so deleting cannot disturb the reading.
    bool ok = folderNames(fd, &names, error);
    for (size_t i = 0; ok && i < names.size(); ++i)
        ok = removeAt(fd, names[i].c_str(), error);
    ::close(fd);
    // Only an empty folder can be removed, so an entry added meanwhile makes this fail.
    if (ok && ::unlinkat(parentFd, name, AT_REMOVEDIR) != 0) {
        *error = errno;
        ok = false;
    }
    return ok;
}

} // namespace

bool treeSize(int folderFd, const std::string& name, uint64_t* size, int* error, const std::function<bool()>& stop)
{
    *size = 0;
    return sizeAt(folderFd, name.c_str(), size, error, stop);
}

bool removeTree(int folderFd, const std::string& name, int* error)
{
    return removeAt(folderFd, name.c_str(), error);
}
