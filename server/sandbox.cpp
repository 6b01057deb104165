#include "server/sandbox.h"

#include "apiclient/RemotePath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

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

SandboxResult SandboxResolver::resolveForReading(const std::string& wirePath, bool followLink) const
{
    Lexical lexical;
    SandboxResult result;
    if (!split(wirePath, &lexical, &result))
        return result;
    const SandboxRoot& root = *lexical.root;
    if (!root.available)
        return refused("The folder behind \"" + root.wirePath() + "\" is not available.");
    if (lexical.rest.empty())
        return finish(lexical, root.localPath);

    std::string lexicalPath = root.localPath;
    for (const std::string& name : lexical.rest)
        lexicalPath = joinLocal(lexicalPath, name);

    if (followLink) {
        std::string canonical;
        if (!canonicalPath(lexicalPath, &canonical))
            return refused(fileErrorMessage(errno, wirePath));
        if (!isInside(canonical, root.localPath))
            return outside(wirePath);
        return finish(lexical, canonical);
    }

    // The link itself: everything above it must resolve inside the root.
    const std::string parent = lexicalPath.substr(0, lexicalPath.rfind('/'));
    std::string canonicalParent;
    if (!canonicalPath(parent.empty() ? "/" : parent, &canonicalParent))
        return refused(fileErrorMessage(errno, wirePath));
    if (!isInside(canonicalParent, root.localPath))
        return outside(wirePath);
    const std::string local = joinLocal(canonicalParent, lexical.rest.back());
    struct stat info {};
    if (::lstat(local.c_str(), &info) != 0)
        return refused(fileErrorMessage(errno, wirePath));
    return finish(lexical, local);
}

SandboxResult SandboxResolver::resolveForCreating(const std::string& wirePath) const
{
    Lexical lexical;
    SandboxResult result;
    if (!split(wirePath, &lexical, &result))
        return result;
    const SandboxRoot& root = *lexical.root;
    if (!root.available)
        return refused("The folder behind \"" + root.wirePath() + "\" is not available.");
    if (lexical.rest.empty())
        return refused("\"" + wirePath + "\" is a root folder; it cannot be made or replaced.");

    std::string parent = root.localPath;
    for (size_t i = 0; i + 1 < lexical.rest.size(); ++i)
        parent = joinLocal(parent, lexical.rest[i]);
    std::string canonicalParent;
    if (!canonicalPath(parent, &canonicalParent))
        return refused(fileErrorMessage(errno, wirePath));
    if (!isInside(canonicalParent, root.localPath))
        return outside(wirePath);
    struct stat info {};
    if (::stat(canonicalParent.c_str(), &info) != 0)
        return refused(fileErrorMessage(errno, wirePath));
    if (!S_ISDIR(info.st_mode))
        return refused(fileErrorMessage(ENOTDIR, wirePath));
    return finish(lexical, joinLocal(canonicalParent, lexical.rest.back()));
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
