#pragma once

#include "server/helddescriptor.h"

#include <memory>
#include <string>
#include <vector>

// One folder a user may reach. On the wire it is "/<name>/"; a root without a name stands for the
// whole file system ("/"), as an unsandboxed account sees it.
struct SandboxRoot {
    std::string name;
    std::string localPath; // absolute; canonical when the folder exists
    bool available = true; // false when the folder could not be found
    // A root held open (the folder of an upload link): used as it is, never looked up by name
    // again, so swapping the folder's name for a link later changes nothing for its holders.
    std::shared_ptr<const HeldDescriptor> held;

    std::string wirePath() const { return name.empty() ? std::string("/") : "/" + name + "/"; }
};

// A wire path turned into a local one that lies inside one of the roots.
struct SandboxPath {
    std::string localPath; // for messages and the listing's own names; never opened again
    std::string wirePath;  // normalised: "/<root>/a/b", or the root's own "/<root>/"
    SandboxRoot root;
    bool isRoot = false;
    // The folder that holds the named thing, opened below the root one element at a time without
    // following any link, and the thing's name in it ("." for a root itself). File operations act
    // through this descriptor, so a folder swapped for a link after the check leads nowhere.
    std::shared_ptr<const HeldDescriptor> folder;
    std::string name;
    // The root folder as it was opened for this path, and the thing's path below it ("." for the
    // root): where a link found here may lead is decided beneath this descriptor.
    std::shared_ptr<const HeldDescriptor> rootFolder;
    std::string belowRoot;

    int folderFd() const { return folder ? folder->fd() : -1; }
    int rootFd() const { return rootFolder ? rootFolder->fd() : -1; }
};

struct SandboxResult {
    bool ok = false;
    SandboxPath path;
    std::string message;
    std::string errorType;
};

// The one place that decides which local file a wire path names. Every file the server reads,
// writes, lists or removes on behalf of a user goes through here, so that nothing outside the
// user's roots is ever touched: ".." is refused outright, absolute paths resolve only below a
// root, and no symbolic link is followed on the way to the last element.
//
// The result holds the folder of the last element open; callers act relative to it (openat,
// unlinkat, mkdirat, renameat) with O_NOFOLLOW / AT_SYMLINK_NOFOLLOW on the last element, so that
// what was checked is what is used.
class SandboxResolver {
public:
    explicit SandboxResolver(std::vector<SandboxRoot> roots);

    const std::vector<SandboxRoot>& roots() const { return mRoots; }

    // An existing file or folder. With followLink a symbolic link as the last element is followed
    // (its target must lie inside the root, and the result names the target); without it the
    // result names the link itself, as removing, moving or describing a link needs.
    SandboxResult resolveForReading(const std::string& wirePath, bool followLink) const;

    // A file or folder about to be made (or replaced): its parent folder must exist inside a root;
    // whether the last element exists already is the caller's business. A root itself can never
    // be created.
    SandboxResult resolveForCreating(const std::string& wirePath) const;

    // True when path equals folder or lies below it (both canonical, absolute).
    static bool isInside(const std::string& path, const std::string& folder);

    // The folder a resolved path names, opened and held (null when it is no folder): the root of
    // a sandbox that must not follow later renames of its name.
    static std::shared_ptr<const HeldDescriptor> holdFolder(const SandboxPath& path);

private:
    struct Lexical {
        const SandboxRoot* root = nullptr;
        std::vector<std::string> rest; // names below the root
    };
    bool split(const std::string& wirePath, Lexical* lexical, SandboxResult* result) const;
    SandboxResult finish(const Lexical& lexical, std::string localPath) const;
    // The root's folder and the folder holding the last of names (opened without links); the
    // result keeps both.
    SandboxResult openFolders(const Lexical& lexical, const std::string& wirePath) const;
    SandboxResult followLink(const Lexical& lexical, const SandboxPath& unfollowed, const std::string& wirePath) const;

    std::vector<SandboxRoot> mRoots;
};

// Opens relative below the folder rootFd, following links only where they stay beneath it; -1
// with errno set (EXDEV or ELOOP for a way out).
int openInsideRoot(int rootFd, const std::string& relative, int flags);

// The user-facing text for a failed file operation on a wire path ("No such file or folder: ...").
std::string fileErrorMessage(int error, const std::string& wirePath);

// Error type of a request that would leave the user's roots.
inline constexpr char kOutsideSandboxErrorType[] = "InsufficientPermissions";
