#include "server/sandbox.h"

#include "apiclient/RemotePath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// realpath into a string; false with errno set when the path cannot be resolved.
bool canonicalPath(const std::string& path, std::string* canonical)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return false;
    *canonical = resolved;
    std::free(resolved);
    return true;
}

std::string joinLocal(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

SandboxResult refused(std::string message, std::string errorType = "OperationFailed")
{
    SandboxResult result;
    result.message = std::move(message);
    result.errorType = std::move(errorType);
    return result;
}

SandboxResult outside(const std::string& wirePath)
{
    return refused("Access denied: \"" + wirePath + "\" is outside the folders this user may reach.",
                   kOutsideSandboxErrorType);
}

// A failure on the way down: a link in the middle of a path is never followed.
SandboxResult linkRefusal(int error, const std::string& wirePath)
{
    if (error == ELOOP || error == EXDEV)
        return refused("Access denied: \"" + wirePath + "\" leads through a symbolic link.", kOutsideSandboxErrorType);
    return refused(fileErrorMessage(error, wirePath));
}

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

std::string joinNames(const std::vector<std::string>& names, size_t count)
{
    std::string joined;
    for (size_t i = 0; i < count; ++i)
        joined += (i ? "/" : "") + names[i];
    return joined.empty() ? "." : joined;
}

// openat2 below dirFd: never out of it, and with noLinks through no symbolic link at all.
// -1 with errno ENOSYS where the kernel predates it.
int openBeneath(int dirFd, const std::string& relative, int flags, bool noLinks)
{
    open_how how {};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (noLinks ? RESOLVE_NO_SYMLINKS : 0);
    return static_cast<int>(::syscall(SYS_openat2, dirFd, relative.c_str(), &how, sizeof how));
}

// The folder names[0..count) below dirFd, reached without following any link; -1 with errno set.
int openFolderBeneath(int dirFd, const std::vector<std::string>& names, size_t count)
{
    const int fd = openBeneath(dirFd, joinNames(names, count), kFolderFlags, true);
    if (fd >= 0 || errno != ENOSYS)
        return fd;
    // Older kernels: one element at a time, none of them a link.
    int current = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    for (size_t i = 0; current >= 0 && i < count; ++i) {
        const int next = ::openat(current, names[i].c_str(), kFolderFlags | O_NOFOLLOW);
        const int error = errno;
        ::close(current);
        current = next;
        errno = error;
    }
    return current;
}

// Where an open descriptor leads now, as the kernel names it.
bool descriptorPath(int fd, std::string* path)
{
    char buffer[PATH_MAX + 1];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), buffer, PATH_MAX);
    if (length <= 0)
        return false;
    path->assign(buffer, static_cast<size_t>(length));
    return (*path)[0] == '/';
}

} // namespace

SandboxResolver::SandboxResolver(std::vector<SandboxRoot> roots) : mRoots(std::move(roots))
{
    for (SandboxRoot& root : mRoots) {
        std::string canonical;
        root.available = canonicalPath(root.localPath, &canonical);
        if (root.available)
            root.localPath = canonical;
    }
}

bool SandboxResolver::isInside(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return !path.empty() && path[0] == '/';
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
                              && path[folder.size()] == '/');
}

bool SandboxResolver::split(const std::string& wirePath, Lexical* lexical, SandboxResult* result) const
{
    if (wirePath.empty()) {
        *result = refused("No path given.");
        return false;
    }
    if (wirePath.find('\0') != std::string::npos) {
        *result = refused("Invalid path: it contains a NUL character.");
        return false;
    }
    const zx::velmorant::RemotePath remote(wirePath);
    // Drive letters and network prefixes name nothing on this server.
    if (!remote.rootName().empty()) {
        *result = outside(wirePath);
        return false;
    }
    std::vector<std::string> names;
    for (const std::string& element : remote.elements()) {
        if (element == "/" || element == "." || element.empty())
            continue;
        if (element == "..") {
            *result = refused("Access denied: \"" + wirePath + "\" contains \"..\".", kOutsideSandboxErrorType);
            return false;
        }
        names.push_back(element);
    }
    for (const SandboxRoot& root : mRoots) {
        if (root.name.empty()) {
            lexical->root = &root;
            lexical->rest = std::move(names);
            return true;
        }
        if (!names.empty() && names.front() == root.name) {
            lexical->root = &root;
            lexical->rest.assign(names.begin() + 1, names.end());
            return true;
        }
    }
    if (names.empty())
        *result = refused("\"" + wirePath + "\" is the list of roots, not a folder.");
    else
        *result = refused("No such root folder: \"" + names.front() + "\".");
    return false;
}

SandboxResult SandboxResolver::finish(const Lexical& lexical, std::string localPath) const
{
    SandboxResult result;
    result.ok = true;
    result.path.localPath = std::move(localPath);
    result.path.root = *lexical.root;
    result.path.isRoot = lexical.rest.empty();
    std::string wire = lexical.root->wirePath();
    for (size_t i = 0; i < lexical.rest.size(); ++i)
        wire += (i ? "/" : "") + lexical.rest[i];
    result.path.wirePath = std::move(wire);
    return result;
}

SandboxResult SandboxResolver::openFolders(const Lexical& lexical, const std::string& wirePath, int* rootFd) const
{
    const SandboxRoot& root = *lexical.root;
    if (!root.available)
        return refused("The folder behind \"" + root.wirePath() + "\" is not available.");
    // The root itself is the administrator's choice and may well be reached through links.
    *rootFd = ::open(root.localPath.c_str(), kFolderFlags);
    if (*rootFd < 0)
        return refused(fileErrorMessage(errno, wirePath));
    const size_t depth = lexical.rest.empty() ? 0 : lexical.rest.size() - 1;
    const int folderFd = openFolderBeneath(*rootFd, lexical.rest, depth);
    if (folderFd < 0) {
        const int error = errno;
        ::close(*rootFd);
        *rootFd = -1;
        return linkRefusal(error, wirePath);
    }
    std::string localPath = root.localPath;
    for (const std::string& name : lexical.rest)
        localPath = joinLocal(localPath, name);
    SandboxResult result = finish(lexical, localPath);
    result.path.folder = std::make_shared<HeldDescriptor>(folderFd);
    result.path.name = lexical.rest.empty() ? "." : lexical.rest.back();
    return result;
}

SandboxResult SandboxResolver::followLink(const Lexical& lexical, int rootFd, const std::string& wirePath) const
{
    // The kernel resolves the link and refuses any step out of the root, in one go.
    const int target = openBeneath(rootFd, joinNames(lexical.rest, lexical.rest.size()), O_PATH | O_CLOEXEC, false);
    if (target < 0)
        return errno == EXDEV || errno == ELOOP ? outside(wirePath) : refused(fileErrorMessage(errno, wirePath));
    std::string canonical;
    const bool named = descriptorPath(target, &canonical);
    ::close(target);
    const std::string& rootPath = lexical.root->localPath;
    if (!named || !isInside(canonical, rootPath))
        return outside(wirePath);
    // Then the target as a link-free path below the root, held like any other.
    Lexical resolved;
    resolved.root = lexical.root;
    const std::string below = canonical.size() > rootPath.size() ? canonical.substr(rootPath == "/" ? 1 : rootPath.size() + 1) : "";
    for (size_t start = 0; start < below.size();) {
        const size_t slash = std::min(below.find('/', start), below.size());
        resolved.rest.push_back(below.substr(start, slash - start));
        start = slash + 1;
    }
    int ignored = -1;
    SandboxResult result = openFolders(resolved, wirePath, &ignored);
    if (ignored >= 0)
        ::close(ignored);
    if (result.ok) {
        // The caller still speaks of the path it asked for.
        SandboxResult asked = finish(lexical, result.path.localPath);
        asked.path.folder = result.path.folder;
        asked.path.name = result.path.name;
        asked.path.isRoot = lexical.rest.empty();
        return asked;
    }
    return result;
}

SandboxResult SandboxResolver::resolveForReading(const std::string& wirePath, bool followLink) const
{
    Lexical lexical;
    SandboxResult result;
    if (!split(wirePath, &lexical, &result))
        return result;
    int rootFd = -1;
    result = openFolders(lexical, wirePath, &rootFd);
    if (!result.ok)
        return result;
    struct stat info {};
    if (::fstatat(result.path.folderFd(), result.path.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        result = refused(fileErrorMessage(errno, wirePath));
    else if (followLink && S_ISLNK(info.st_mode))
        result = this->followLink(lexical, rootFd, wirePath);
    ::close(rootFd);
    return result;
}

SandboxResult SandboxResolver::resolveForCreating(const std::string& wirePath) const
{
    Lexical lexical;
    SandboxResult result;
    if (!split(wirePath, &lexical, &result))
        return result;
    if (lexical.root->available && lexical.rest.empty())
        return refused("\"" + wirePath + "\" is a root folder; it cannot be made or replaced.");
    int rootFd = -1;
    result = openFolders(lexical, wirePath, &rootFd);
    if (rootFd >= 0)
        ::close(rootFd);
    return result;
}

std::string fileErrorMessage(int error, const std::string& wirePath)
{
    const std::string quoted = "\"" + wirePath + "\"";
    switch (error) {
    case ENOENT:
        return "No such file or folder: " + quoted + ".";
    case EACCES:
    case EPERM:
        return "Permission denied: " + quoted + ".";
    case ENOTDIR:
        return "Not a folder: " + quoted + ".";
    case EISDIR:
        return "Is a folder: " + quoted + ".";
    case EEXIST:
    case ENOTEMPTY:
        return "Already exists: " + quoted + ".";
    case ELOOP:
        return "Too many levels of symbolic links: " + quoted + ".";
    default:
        return std::string(std::strerror(error)) + ": " + quoted + ".";
    }
}
