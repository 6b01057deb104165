/*
 * Turns the mappings of a request into a flat list of files and empty folders, with a running
 * total of their sizes. buildManifest hands each mapping in order to one Expander; add either
 * takes the client's description as an entry or resolves the source through the sandbox, and
 * addFolder then descends through open descriptors. Results collect in the caller's Manifest, so
 * entries gathered before a failure stay in it. A false return from a nested call passes up
 * through the recursion and ends the whole build.
 */
#include "server/transfer/manifest.h"

#include "server/folderlisting.h"
#include "server/helddescriptor.h"
#include "server/sandbox.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using zx::velmorant::FileSrcData;

bool matchesAny(const std::vector<std::string>& patterns, const std::string& text)
{
    for (const std::string& pattern : patterns) {
        if (::fnmatch(pattern.c_str(), text.c_str(), 0) == 0)
            return true;
    }
    return false;
}

// A pattern matches an element by its name or by its path relative to the source folder.
bool matches(const std::vector<std::string>& patterns, const std::string& relative)
{
    // For `docs/b.txt` the name is `b.txt`, so the pattern `b.txt` matches at any depth while
    // `docs/b.txt` matches by path. Without a slash both tests see the same text.
    const size_t slash = relative.rfind('/');
    const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    return matchesAny(patterns, name) || matchesAny(patterns, relative);
}

// Inclusion patterns choose files, by the file itself or by a folder above it.
bool included(const std::vector<std::string>& patterns, const std::string& relative)
{
    if (patterns.empty())
        return true;
    // Tests each leading folder in turn. For `docs/a/b.txt` these are `docs` and `docs/a`, so the
    // pattern `a` includes the file through its parent's name even though the file itself does not
    // match.
    for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
        if (matches(patterns, relative.substr(0, slash)))
            return true;
    }
    return matches(patterns, relative);
}

uint64_t mtimeMicros(const struct stat& info)
{
    // Nanoseconds are cut, not rounded: 2 s and 5000999 ns give 2005000.
    return static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000u + static_cast<uint64_t>(info.st_mtim.tv_nsec) / 1000u;
}

// Avoids a doubled or a leading slash: an empty folder and `a` give `a`, `/` and `a` give `/a`,
// `x` and `a` give `x/a`.
std::string joinWire(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

class Expander {
public:
    Expander(const SandboxResolver& sandbox, const ManifestRequest& request, const std::function<bool()>& stopping,
             Manifest* manifest)
        : mSandbox(sandbox), mRequest(request), mStopping(stopping), mManifest(manifest)
    {
    }

    bool add(const std::string& dest, const FileSrcData& source, std::string* error);

private:
    // The folder `name` in the open folder parentFd (never through a link), expanded.
    bool addFolder(const std::string& dest, const std::string& srcWire, int parentFd, const std::string& name,
                   const std::string& relative, const FileSrcData& source, std::string* error);
    void addFile(const std::string& dest, const std::string& srcWire, const struct stat& info);
    bool skipOrFail(const std::string& message, std::string* error);

    const SandboxResolver& mSandbox;
    const ManifestRequest& mRequest;
    const std::function<bool()>& mStopping;
    Manifest* mManifest;
};

// True means the source is left out and the build goes on, so callers can return the result
// directly. The error text is set only when the result is false.
bool Expander::skipOrFail(const std::string& message, std::string* error)
{
    if (mRequest.manifestFlags & kManifestSkipErrors)
        return true;
    *error = message;
    return false;
}

// Takes the caller's stat result instead of looking the file up again, so the entry describes the
// same object whose type was checked. Only the owner's execute bit decides about executable.
void Expander::addFile(const std::string& dest, const std::string& srcWire, const struct stat& info)
{
    ManifestEntry entry;
    entry.destPath = dest;
    entry.srcPath = srcWire;
    entry.size = static_cast<uint64_t>(info.st_size);
    entry.mtimeus = mtimeMicros(info);
    entry.executable = (info.st_mode & S_IXUSR) != 0;
    mManifest->totalSize += entry.size;
    mManifest->entries.push_back(std::move(entry));
}

bool Expander::add(const std::string& dest, const FileSrcData& source, std::string* error)
{
    const std::string srcWire = source.src.genericString();
    if (source.flags == FileSrcData::File || source.flags == FileSrcData::EmptyFolder) {
        // Described by the client: taken as it is (generated test files need not exist).
        ManifestEntry entry;
        entry.destPath = dest;
        entry.srcPath = srcWire;
        entry.emptyDir = source.flags == FileSrcData::EmptyFolder;
        // An empty folder counts as 0 bytes whatever size came with it, which keeps totalSize the
        // sum of the entries. For access only the lowest bit matters: 5 is executable, 6 is not.
        entry.size = entry.emptyDir ? 0 : source.size;
        entry.mtimeus = source.mtimeus;
        entry.executable = (source.access & 1) != 0;
        mManifest->totalSize += entry.size;
        mManifest->entries.push_back(std::move(entry));
        return true;
    }
    const SandboxResult resolved = mSandbox.resolveForReading(srcWire, true);
    if (!resolved.ok)
        return skipOrFail(resolved.message, error);
    const SandboxPath& path = resolved.path;
    struct stat info {};
    // The stat does not follow a link in the last name, so a link found there is neither folder
    // nor regular file and ends at the message below.
    if (::fstatat(path.folderFd(), path.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return skipOrFail(fileErrorMessage(errno, srcWire), error);
    if (S_ISDIR(info.st_mode))
        return addFolder(dest, path.wirePath, path.folderFd(), path.name, std::string(), source, error);
    if (!S_ISREG(info.st_mode))
        return skipOrFail("Not a regular file: \"" + srcWire + "\"", error);
    addFile(dest, path.wirePath, info);
    return true;
}

bool Expander::addFolder(const std::string& dest, const std::string& srcWire, int parentFd, const std::string& name,
                         const std::string& relative, const FileSrcData& source, std::string* error)
{
    // Read through descriptors only: a name swapped for a link meanwhile leads nowhere.
    int openError = 0;
    const HeldDescriptor folderFd(openFolderAt(parentFd, name, &openError));
    // fdopendir takes over the descriptor it is given and closedir closes it. The duplicate is
    // spent on the listing, while folderFd stays open for the stat calls and the recursion below.
    const int copy = folderFd.fd() < 0 ? -1 : ::fcntl(folderFd.fd(), F_DUPFD_CLOEXEC, 0);
    DIR* folder = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!folder) {
        if (copy >= 0)
            ::close(copy);
        return skipOrFail(fileErrorMessage(openError ? openError : errno, srcWire), error);
    }
    std::vector<std::string> names;
    while (const dirent* item = ::readdir(folder)) {
        const std::string childName = item->d_name;
        if (childName != "." && childName != "..")
            names.push_back(childName);
    }
    ::closedir(folder);
    // Emptiness is judged before any pattern is applied: a folder whose children are all excluded
    // gives no entry. The source folder itself, with an empty relative path, is recorded when
    // empty whatever the inclusion patterns say.
    if (names.empty()) {
        // Inclusion patterns choose files; an empty folder below the source comes along only
        // when it matches them itself.
        if (!relative.empty() && !included(source.include, relative))
            return true;
        ManifestEntry entry;
        entry.destPath = dest;
        entry.srcPath = srcWire;
        entry.emptyDir = true;
        mManifest->entries.push_back(std::move(entry));
        return true;
    }
    // readdir promises no order; sorting makes the entries of an unchanged folder come out in the
    // same order each time.
    std::sort(names.begin(), names.end());
    for (const std::string& childName : names) {
        // Asked before each child, so a large tree can be abandoned midway. This bypasses
        // skipOrFail: a shutdown fails the build even when errors are to be skipped.
        if (mStopping()) {
            *error = "The server is shutting down.";
            return false;
        }
        const std::string childRelative = relative.empty() ? childName : relative + "/" + childName;
        // Exclusion comes first, so it wins over inclusion, and an excluded folder is never
        // opened, whatever its contents would match.
        if (matches(source.exclude, childRelative))
            continue;
        const std::string childWire = joinWire(srcWire, childName);
        const std::string childDest = joinWire(dest, childName);
        struct stat info {};
        if (::fstatat(folderFd.fd(), childName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (!skipOrFail(fileErrorMessage(errno, childWire), error))
                return false;
            continue;
        }
        // For an ordinary child these name the entry in the open folder; for a followed link they
        // are replaced by the target's folder and name. The target is declared out here because
        // childParent is taken from it and is still used after the link branch.
        int childParent = folderFd.fd();
        std::string childEntry = childName;
        SandboxResult target;
        if (S_ISLNK(info.st_mode)) {
            if (!(mRequest.symlinkOptions & kSymlinkCopyContents))
                continue;
            // Only links whose target stays inside the user's roots are followed.
            target = mSandbox.resolveForReading(childWire, true);
            // A link that cannot be resolved is passed over even without kManifestSkipErrors. On
            // success info describes the target, but the entry keeps the link's own wire path as
            // its source.
            if (!target.ok
                || ::fstatat(target.path.folderFd(), target.path.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            childParent = target.path.folderFd();
            childEntry = target.path.name;
        }
        bool ok = true;
        // Folders are entered without an inclusion test, since a file deeper down may still match.
        // Sockets, pipes and devices are ignored silently here, whereas one named directly as a
        // source goes through skipOrFail.
        if (S_ISDIR(info.st_mode))
            ok = addFolder(childDest, childWire, childParent, childEntry, childRelative, source, error);
        else if (S_ISREG(info.st_mode) && included(source.include, childRelative))
            addFile(childDest, childWire, info);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

bool buildManifest(const SandboxResolver& sandbox, const ManifestRequest& request,
                   const std::function<bool()>& stopping, Manifest* manifest, std::string* error)
{
    Expander expander(sandbox, request, stopping, manifest);
    // The first failing mapping ends the loop. No mappings at all is a success that adds nothing,
    // and two mappings to one destination both give entries.
    for (const auto& [dest, source] : request.mappings) {
        if (!expander.add(dest, source, error))
            return false;
    }
    return true;
}
