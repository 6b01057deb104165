/*
 * Turns a path sent by a user into an open folder descriptor plus a name inside it. split() picks
 * the root and the names below it from the text alone; openFolders() then walks to the parent
 * folder without following links, and finish() fills in the descriptive fields. Reading also
 * checks that the last element exists and may pass a link to followLink(), which finds the target
 * and sends it through openFolders() again. Failures come back as a SandboxResult with ok false
 * and a message built from the user's path, not the local one.
 */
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
    // realpath allocates the buffer itself when given null, so it has to be freed here.
    std::free(resolved);
    return true;
}

// The file system root already ends in a slash; without the special case "/" and "a" would give
// "//a".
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
    // openat2 reports ELOOP for a link met under RESOLVE_NO_SYMLINKS and EXDEV for a step that
    // would leave the starting folder.
    if (error == ELOOP || error == EXDEV)
        return refused("Access denied: \"" + wirePath + "\" leads through a symbolic link.", kOutsideSandboxErrorType);
    return refused(fileErrorMessage(error, wirePath));
}

// O_PATH yields a descriptor that only marks a place in the tree: it serves as the base for the
// *at calls without needing read permission on the folder.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Joins the first count names: {a, b, c} with 2 gives "a/b". No names give ".", because the kernel
// rejects an empty path.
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
    // Zeroed because openat2 fails on a non-zero mode when the flags create nothing.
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
    // current starts as a duplicate so that the loop can close each folder it leaves without
    // closing the caller's dirFd. With count 0 the duplicate itself is returned.
    for (size_t i = 0; current >= 0 && i < count; ++i) {
        const int next = ::openat(current, names[i].c_str(), kFolderFlags | O_NOFOLLOW);
        // close() may overwrite errno, which the caller needs to explain a failed openat. That
        // failure makes current -1 and ends the loop.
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
    // readlink writes no terminating NUL, so the length sets the end. Objects without a path have
    // names such as "pipe:[123]", which the leading slash test turns away.
    path->assign(buffer, static_cast<size_t>(length));
    return (*path)[0] == '/';
}

} // namespace

// Availability is settled once, here: a folder that appears later stays unavailable to this
// resolver. Held roots skip the lookup and keep their localPath as given.
SandboxResolver::SandboxResolver(std::vector<SandboxRoot> roots) : mRoots(std::move(roots))
{
    for (SandboxRoot& root : mRoots) {
        if (root.held) {
            root.available = root.held->fd() >= 0;
            continue;
        }
        std::string canonical;
        root.available = canonicalPath(root.localPath, &canonical);
        if (root.available)
            root.localPath = canonical;
    }
}

// Also works for a root, whose name is "." in its own folder. A link as the last element gives
// null, even if it points to a folder.
std::shared_ptr<const HeldDescriptor> SandboxResolver::holdFolder(const SandboxPath& path)
{
    const int fd = ::openat(path.folderFd(), path.name.c_str(), kFolderFlags | O_NOFOLLOW);
    return fd < 0 ? nullptr : std::make_shared<HeldDescriptor>(fd);
}

// The character after the prefix must be a slash: "/srv/data2" starts with "/srv/data" but has '2'
// at index 9, so it is not inside. folder must carry no trailing slash; "/" is the exception and
// is handled first.
bool SandboxResolver::isInside(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return !path.empty() && path[0] == '/';
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
                              && path[folder.size()] == '/');
}

// Looks at the text only and touches no file. On success lexical->root points into mRoots; on
// failure only result is meaningful.
bool SandboxResolver::split(const std::string& wirePath, Lexical* lexical, SandboxResult* result) const
{
    if (wirePath.empty()) {
        *result = refused("No path given.");
        return false;
    }
    // The system calls take C strings and would stop at the NUL, acting on a shorter path than the
    // one examined here.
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
        // Dropping these leaves only real names, so an empty rest reliably means the root itself.
        if (element == "/" || element == "." || element.empty())
            continue;
        // The stepwise walk in openFolderBeneath() depends on this refusal, since a plain openat
        // would climb out through "..".
        if (element == "..") {
            *result = refused("Access denied: \"" + wirePath + "\" contains \"..\".", kOutsideSandboxErrorType);
            return false;
        }
        names.push_back(element);
    }
    // The first match wins. A nameless root takes every path, so roots listed after it are not
    // reached. With a root named docs, the names {docs, a, b} select it and leave {a, b} as rest.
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
    // Reached with no names only when every root is named; "/" then stands for no single folder.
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
    // Copied, not pointed to: in followLink() the root is a local variable that is gone when the
    // result is used.
    result.path.root = *lexical.root;
    result.path.isRoot = lexical.rest.empty();
    std::string wire = lexical.root->wirePath();
    // The root's wire path already ends in a slash, so only later names get one in front: "/docs/"
    // with {a, b} becomes "/docs/a/b".
    for (size_t i = 0; i < lexical.rest.size(); ++i)
        wire += (i ? "/" : "") + lexical.rest[i];
    result.path.wirePath = std::move(wire);
    return result;
}

// Opens everything except the last element, which may be missing or a link; the callers deal with
// that. For rest {a, b, c} the folder is a/b, the name c and belowRoot "a/b/c".
SandboxResult SandboxResolver::openFolders(const Lexical& lexical, const std::string& wirePath) const
{
    const SandboxRoot& root = *lexical.root;
    if (!root.available)
        return refused("The folder behind \"" + root.wirePath() + "\" is not available.");
    // A held root is the folder it was; any other is the administrator's choice and may well be
    // reached through links.
    const int rootFd =
        root.held ? ::fcntl(root.held->fd(), F_DUPFD_CLOEXEC, 0) : ::open(root.localPath.c_str(), kFolderFlags);
    if (rootFd < 0)
        return refused(fileErrorMessage(errno, wirePath));
    auto rootFolder = std::make_shared<HeldDescriptor>(rootFd);
    // The test for empty keeps size() - 1 from wrapping round. For the root itself the depth is 0,
    // so the folder is the root and the name is ".".
    const size_t depth = lexical.rest.empty() ? 0 : lexical.rest.size() - 1;
    const int folderFd = openFolderBeneath(rootFd, lexical.rest, depth);
    if (folderFd < 0)
        return linkRefusal(errno, wirePath);
    std::string localPath = root.localPath;
    for (const std::string& name : lexical.rest)
        localPath = joinLocal(localPath, name);
    SandboxResult result = finish(lexical, localPath);
    result.path.folder = std::make_shared<HeldDescriptor>(folderFd);
    result.path.name = lexical.rest.empty() ? "." : lexical.rest.back();
    result.path.rootFolder = std::move(rootFolder);
    result.path.belowRoot = joinNames(lexical.rest, lexical.rest.size());
    return result;
}

SandboxResult SandboxResolver::followLink(const Lexical& lexical, const SandboxPath& unfollowed,
                                          const std::string& wirePath) const
{
    // The kernel resolves the link and refuses any step out of the root, in one go.
    const int rootFd = unfollowed.rootFd();
    // This descriptor serves only to learn where the link ends. RESOLVE_BENEATH also rejects an
    // absolute link target, even one that points back inside the root.
    const int target = openInsideRoot(rootFd, unfollowed.belowRoot, O_PATH | O_CLOEXEC);
    if (target < 0)
        return errno == EXDEV || errno == ELOOP ? outside(wirePath) : refused(fileErrorMessage(errno, wirePath));
    std::string canonical;
    std::string rootPath;
    // Both names are read from descriptors, so they compare correctly even if the root folder was
    // renamed since it was opened.
    const bool named = descriptorPath(target, &canonical) && descriptorPath(rootFd, &rootPath);
    ::close(target);
    if (!named || !isInside(canonical, rootPath))
        return outside(wirePath);
    // Then the target as a link-free path below the same root descriptor, held like any other.
    Lexical resolved;
    // Setting held makes openFolders() start from the descriptor already open instead of looking
    // up localPath again. sameRoot must outlive resolved, which keeps only a pointer to it.
    SandboxRoot sameRoot = *lexical.root;
    sameRoot.held = unfollowed.rootFolder;
    resolved.root = &sameRoot;
    // With root "/srv/data" and target "/srv/data/a/b" this cuts 10 characters and leaves "a/b". A
    // link to the root itself leaves nothing, and resolved.rest stays empty.
    const std::string below = canonical.size() > rootPath.size() ? canonical.substr(rootPath == "/" ? 1 : rootPath.size() + 1) : "";
    for (size_t start = 0; start < below.size();) {
        // find() gives npos for the last name; min() turns that into the end of the string, and
        // start then passes the end and stops the loop.
        const size_t slash = std::min(below.find('/', start), below.size());
        resolved.rest.push_back(below.substr(start, slash - start));
        start = slash + 1;
    }
    SandboxResult result = openFolders(resolved, wirePath);
    if (!result.ok)
        return result;
    // The caller still speaks of the path it asked for.
    SandboxResult asked = finish(lexical, result.path.localPath);
    // File operations act on the target through these four fields, while wirePath, root and isRoot
    // keep describing the link that was asked for.
    asked.path.folder = result.path.folder;
    asked.path.name = result.path.name;
    asked.path.rootFolder = result.path.rootFolder;
    asked.path.belowRoot = result.path.belowRoot;
    asked.path.isRoot = lexical.rest.empty();
    return asked;
}

SandboxResult SandboxResolver::resolveForReading(const std::string& wirePath, bool followLink) const
{
    Lexical lexical;
    SandboxResult result;
    if (!split(wirePath, &lexical, &result))
        return result;
    result = openFolders(lexical, wirePath);
    if (!result.ok)
        return result;
    struct stat info {};
    // Examines the link itself, so a link whose target is missing still counts as existing when
    // followLink is false.
    if (::fstatat(result.path.folderFd(), result.path.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return refused(fileErrorMessage(errno, wirePath));
    // The parameter hides the method of the same name, hence this->.
    if (followLink && S_ISLNK(info.st_mode))
        return this->followLink(lexical, result.path, wirePath);
    return result;
}

SandboxResult SandboxResolver::resolveForCreating(const std::string& wirePath) const
{
    Lexical lexical;
    SandboxResult result;
    if (!split(wirePath, &lexical, &result))
        return result;
    // An unavailable root passes this test so that openFolders() can report it as unavailable.
    if (lexical.root->available && lexical.rest.empty())
        return refused("\"" + wirePath + "\" is a root folder; it cannot be made or replaced.");
    return openFolders(lexical, wirePath);
}

// Has no stepwise fallback as openFolderBeneath() does: on a kernel without openat2 it fails with
// ENOSYS.
int openInsideRoot(int rootFd, const std::string& relative, int flags)
{
    return openBeneath(rootFd, relative, flags, false);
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
    // ENOTEMPTY belongs here because renaming onto a folder with contents may report it in place
    // of EEXIST.
    case EEXIST:
    case ENOTEMPTY:
        return "Already exists: " + quoted + ".";
    case ELOOP:
        return "Too many levels of symbolic links: " + quoted + ".";
    default:
        return std::string(std::strerror(error)) + ": " + quoted + ".";
    }
}
