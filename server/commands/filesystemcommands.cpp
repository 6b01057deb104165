// Listing and changing files inside the logged-in user's roots. Every path goes through the
// user's SandboxResolver first; nothing here touches a path it did not get from there.

#include "server/commands/allcommands.h"

#include "server/commandcontext.h"
#include "server/commandparameters.h"
#include "server/commandregistry.h"
#include "server/filetree.h"
#include "server/folderlisting.h"
#include "server/serverstate.h"
#include "server/session.h"
#include "server/useraccess.h"

#include "arch/JsonWriter.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The caller's roots; refuses the command unless its login grants permission.
UserAccess accessOf(CommandContext& context, uint64_t permission)
{
    return UserAccess::granting(context.server(), context.session().state(), permission);
}

// Passes on the sandbox's error type along with its message, which fileFailure has no counterpart
// for.
CommandResult refusal(const SandboxResult& resolved)
{
    return CommandResult::failure(resolved.message, resolved.errorType);
}

// Takes the path as the client knows it, so the message speaks of the wire path and not of a
// location on the server's disk.
CommandResult fileFailure(int error, const std::string& wirePath)
{
    return CommandResult::failure(fileErrorMessage(error, wirePath));
}

// The wire path of the folder that holds a (normalised, non-root) wire path.
std::string wireParent(const std::string& wirePath)
{
    // "/a/b" has its last slash at 2 and gives "/a". "/a" has it at 0, where substr would give an
    // empty string, hence the special case. The path must contain a slash.
    const size_t slash = wirePath.rfind('/');
    return slash == 0 ? "/" : wirePath.substr(0, slash);
}

// The name to show for an entry: "/a/b.txt" gives "b.txt", while a root is shown by its whole wire
// path. It is for display; file calls use path.name with the folder descriptor.
std::string wireName(const SandboxPath& path)
{
    return path.isRoot ? path.root.wirePath() : path.wirePath.substr(path.wirePath.rfind('/') + 1);
}

// Answers one of two questions, chosen by "directory": true describes the entry at the path
// itself, false lists what the folder at the path contains. Both produce a vector of entries under
// one listed path, so a single writer serves them.
CommandResult lsAsync(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const std::string path = parameters.requiredString("path");
    const bool directory = parameters.requiredBool("directory");
    const bool binary = parameters.optionalString("resultAs").value_or("") == "binary";
    parameters.check();
    const UserAccess access = accessOf(context, kListPermission);

    // The folder's contents follow a link to a folder; the entry itself is described as it is.
    const SandboxResult resolved = access.sandbox().resolveForReading(path, !directory);
    if (!resolved.ok)
        return refusal(resolved);
    const SandboxPath& target = resolved.path;
    std::vector<ListingEntry> entries;
    std::string listedPath = path;
    int error = 0;
    if (directory) {
        ListingEntry entry;
        if (!describeEntry(target.folderFd(), target.name, target.rootFd(), target.belowRoot, wireName(target), &entry,
                           &error))
            return fileFailure(error, path);
        entries.push_back(std::move(entry));
        // The node in the reply is the folder that holds the entry, so "/docs/a" is reported as
        // entry "a" under "/docs". A root has no parent to name and gets an empty path.
        listedPath = target.isRoot ? std::string() : wireParent(target.wirePath);
    } else {
        // HeldDescriptor takes the descriptor before it is tested, so an open folder is released
        // on the failure path as well. Listing reads from this descriptor and does not look the
        // path up again.
        const HeldDescriptor folder(openFolderAt(target.folderFd(), target.name, &error));
        if (folder.fd() < 0 || !listFolder(folder.fd(), target.rootFd(), target.belowRoot, &entries, &error))
            return fileFailure(error, path);
    }
    return CommandResult::ok([listedPath, entries = std::move(entries), binary](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("ls");
        writeListingNode(writer, listedPath, entries, binary);
        writer.EndObject();
    });
}

CommandResult lsRootsAsync(CommandContext& context)
{
    // Passes 0 where the other handlers name a permission, so no particular one is asked for to
    // see the roots.
    const UserAccess access = accessOf(context, 0);
    std::vector<ListingEntry> entries;
    for (const SandboxRoot& root : access.sandbox().roots()) {
        // Through the sandbox, so that a held root is described as the folder it holds.
        const SandboxResult resolved = root.available ? access.sandbox().resolveForReading(root.wirePath(), false)
                                                      : SandboxResult();
        const SandboxPath& path = resolved.path;
        ListingEntry entry;
        int error = 0;
        // A root that cannot be resolved or described is left out of the reply, and the others are
        // still listed. The error is dropped on purpose of that. The entry's name is the root's
        // full wire path, as wireName would give.
        if (resolved.ok && describeEntry(path.folderFd(), path.name, path.rootFd(), path.belowRoot, root.wirePath(),
                                         &entry, &error))
            entries.push_back(std::move(entry));
    }
    return CommandResult::ok([entries = std::move(entries)](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("lsRoots");
        writeListingNode(writer, "", entries, false);
        writer.EndObject();
    });
}

// The entries of one element of "lsList": the path itself (statOnly, or a file) or a folder's
// contents, each file with its checksum when one was asked for. Returns the error text, if any.
std::string listEntries(const UserAccess& access, const std::string& path, bool statOnly, const std::string& hashType,
                        const std::function<bool()>& stop, std::vector<ListingEntry>* entries)
{
    // The last link is followed here, unlike in lsAsync with "directory" set, so a link to a
    // folder lists that folder's contents.
    const SandboxResult resolved = access.sandbox().resolveForReading(path, true);
    if (!resolved.ok)
        return resolved.message;
    const SandboxPath& target = resolved.path;
    // The entry is described before anything else because its type decides between reporting the
    // entry and opening it as a folder.
    ListingEntry self;
    int error = 0;
    if (!describeEntry(target.folderFd(), target.name, target.rootFd(), target.belowRoot, wireName(target), &self,
                       &error))
        return fileErrorMessage(error, path);
    // Stays null when the path itself is the entry, and the checksum loop uses that to tell the
    // two cases apart. It is declared out here so that the folder remains open until the checksums
    // are done.
    std::unique_ptr<HeldDescriptor> folder;
    if (statOnly || !(self.type & kEntryFolder)) {
        entries->push_back(std::move(self));
    } else {
        folder = std::make_unique<HeldDescriptor>(openFolderAt(target.folderFd(), target.name, &error));
        if (folder->fd() < 0 || !listFolder(folder->fd(), target.rootFd(), target.belowRoot, entries, &error))
            return fileErrorMessage(error, path);
    }
    std::string failure;
    if (hashType.empty())
        return failure;
    for (ListingEntry& entry : *entries) {
        // Folders and entries marked as never shown get no checksum, so asking for one on a folder
        // with statOnly simply leaves the hash unset.
        if (!(entry.type & kEntryFile) || (entry.type & kEntryNeverShown))
            continue;
        // Contents are opened by name relative to the folder that was listed, so a rename of that
        // folder in the meantime does not redirect the read. For a single file the name comes from
        // target, since the entry's own name is the display name.
        const bool ok = folder ? fileDigest(folder->fd(), entry.name, hashType, &entry.hash, &error, stop)
                               : fileDigest(target.folderFd(), target.name, hashType, &entry.hash, &error, stop);
        // A failed checksum does not end the loop. The entries stay in the list and the text of
        // the last failure is returned. For "a.txt" in "/docs" the message names "/docs/a.txt".
        if (!ok)
            failure = fileErrorMessage(error, folder ? path + "/" + entry.name : path);
    }
    return failure;
}

// Packs the result for one path. The error travels inside the listing instead of failing the
// command, so one bad path does not spoil the others, and a listing can hold both files and an
// error when a checksum failed.
zx::velmorant::FileListing listPath(const UserAccess& access, const std::string& path, bool statOnly,
                                    const std::string& hashType, const std::function<bool()>& stop)
{
    zx::velmorant::FileListing listing;
    listing.path = path;
    std::vector<ListingEntry> entries;
    listing.error = listEntries(access, path, statOnly, hashType, stop, &entries);
    listing.files.assign(entries.begin(), entries.end());
    listing.supportedHashType = supportedHashTypes();
    return listing;
}

CommandResult lsListAsync(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const std::vector<std::string> paths = parameters.requiredStrings("pathList");
    const bool statOnly = parameters.optionalBool("statOnly").value_or(false);
    const std::string hashType = parameters.optionalString("calculateHashType").value_or("");
    parameters.check();
    // Checked once before any path is touched, so an unknown type fails the whole command and not
    // each listing separately.
    if (!hashType.empty() && !isSupportedHashType(hashType))
        return CommandResult::failure("Unsupported checksum type \"" + hashType + "\".");
    const UserAccess access = accessOf(context, kListPermission);

    std::vector<zx::velmorant::FileListing> listings;
    // Refers to context by reference, which is fine because it is used only during this call. It
    // lets a long checksum notice that the caller has gone.
    const auto stop = [&context] { return context.abandoned(); };
    // Listings come in the order of the requested paths. Once the command is abandoned the
    // remaining paths are not visited.
    for (size_t i = 0; i < paths.size() && !context.abandoned(); ++i)
        listings.push_back(listPath(access, paths[i], statOnly, hashType, stop));
    return CommandResult::ok([listings = std::move(listings)](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("lsList");
        writer.StartArray();
        for (const zx::velmorant::FileListing& listing : listings)
            zx::velmorant::writeFileListing(writer, listing);
        writer.EndArray();
        writer.EndObject();
    });
}

CommandResult duAsync(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const std::string path = parameters.requiredString("path");
    parameters.check();
    const UserAccess access = accessOf(context, kListPermission);
    const SandboxResult resolved = access.sandbox().resolveForReading(path, true);
    if (!resolved.ok)
        return refusal(resolved);
    uint64_t size = 0;
    int error = 0;
    // The walk may take long on a big tree, so it receives a callback that reports whether the
    // command was abandoned.
    if (!treeSize(resolved.path.folderFd(), resolved.path.name, &size, &error, [&context] { return context.abandoned(); }))
        return fileFailure(error, path);
    // With this option the reply is an empty object. The tree has been walked all the same, so
    // errors are still reported.
    const bool withoutSize = context.server().options().duWithoutSize;
    return CommandResult::ok([size, withoutSize](JsonWriter& writer) {
        writer.StartObject();
        if (!withoutSize) {
            writer.Key("du");
            writer.Uint64(size);
        }
        writer.EndObject();
    });
}

CommandResult mkdirAsync(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const std::string path = parameters.requiredString("path");
    parameters.check();
    const UserAccess access = accessOf(context, kMakeFolderPermission);
    const SandboxResult resolved = access.sandbox().resolveForCreating(path);
    if (!resolved.ok)
        return refusal(resolved);
    // Makes just the last element; a name that is already taken fails with EEXIST. The process
    // umask narrows the 0777.
    if (::mkdirat(resolved.path.folderFd(), resolved.path.name.c_str(), 0777) != 0)
        return fileFailure(errno, path);
    return CommandResult::ok();
}

CommandResult mkFileAsync(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const std::string path = parameters.requiredString("path");
    // The limit is the largest signed 64-bit value, so the size stays non-negative when it is cast
    // to off_t for ftruncate.
    const uint64_t size = parameters.requiredUnsigned("size", uint64_t(INT64_MAX));
    const bool modifyExisting = parameters.optionalBool("modifyExisting").value_or(false);
    parameters.check();
    const UserAccess access = accessOf(context, kUploadPermission);
    const SandboxResult resolved = access.sandbox().resolveForCreating(path);
    if (!resolved.ok)
        return refusal(resolved);
    const int folder = resolved.path.folderFd();
    const char* name = resolved.path.name.c_str();
    // Never through a link planted at the last element.
    const int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC;
    // O_EXCL makes success mean that this call created the file. The clean-up below relies on that
    // to know whether the file may be removed.
    int fd = ::openat(folder, name, flags | O_CREAT | O_EXCL, 0666);
    const bool created = fd >= 0;
    // Only an existing name leads to a second try, and only when the caller allowed it. This open
    // has neither O_CREAT nor O_TRUNC, so the old contents survive up to the new size: a 10-byte
    // file set to 4 keeps its first 4 bytes.
    if (!created && errno == EEXIST && modifyExisting)
        fd = ::openat(folder, name, flags);
    // O_NOFOLLOW makes the second open fail with ELOOP on a link. The caller is told that the name
    // exists, which is what the first open reports for a link.
    if (fd < 0)
        return fileFailure(errno == ELOOP ? EEXIST : errno, path);
    // The size is made by extending the file, so a large test file takes no room until written.
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        // Saved at once, because close and unlinkat may overwrite errno.
        const int error = errno;
        ::close(fd);
        // A file that was there before the command is left in place when resizing fails.
        if (created)
            ::unlinkat(folder, name, 0);
        return fileFailure(error, path);
    }
    ::close(fd);
    return CommandResult::ok();
}

CommandResult rmAsync(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const std::string path = parameters.requiredString("path");
    parameters.check();
    const UserAccess access = accessOf(context, kDeletePermission);
    // The last link is not followed, so removing a link removes the link and not what it points
    // to.
    const SandboxResult resolved = access.sandbox().resolveForReading(path, false);
    if (!resolved.ok)
        return refusal(resolved);
    // A root is refused before removeTree runs, since that call would otherwise start on the
    // root's own entry.
    if (resolved.path.isRoot)
        return CommandResult::failure("\"" + path + "\" is a root folder; it cannot be removed.");
    int error = 0;
    if (!removeTree(resolved.path.folderFd(), resolved.path.name, &error))
        return fileFailure(error, path);
    return CommandResult::ok();
}

// Resolves the source first and then the target, so when both are bad the refusal concerns the
// source. A link is moved as a link. The rename works on folder descriptors and names, and either
// succeeds whole or changes nothing.
CommandResult mvAsync(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const std::string path = parameters.requiredString("path");
    const std::string newPath = parameters.requiredString("newPath");
    parameters.check();
    const UserAccess access = accessOf(context, kRenamePermission);
    const SandboxResult source = access.sandbox().resolveForReading(path, false);
    if (!source.ok)
        return refusal(source);
    if (source.path.isRoot)
        return CommandResult::failure("\"" + path + "\" is a root folder; it cannot be moved.");
    const SandboxResult target = access.sandbox().resolveForCreating(newPath);
    if (!target.ok)
        return refusal(target);
    // Never replaces what is already there.
    if (::renameat2(source.path.folderFd(), source.path.name.c_str(), target.path.folderFd(), target.path.name.c_str(),
                    RENAME_NOREPLACE)
        != 0) {
        const int error = errno;
        // The kernel answers EINVAL when a folder would end up below itself, as in moving "/a" to
        // "/a/b".
        if (error == EINVAL)
            return CommandResult::failure("Cannot move \"" + path + "\" into itself.");
        // A rename cannot cross file systems, and this handler does not fall back to copying and
        // deleting.
        if (error == EXDEV)
            return CommandResult::failure("Cannot move \"" + path + "\" to another file system.");
        // EEXIST is about the destination name, so the message names newPath; other errors are
        // reported against the source.
        return fileFailure(error, error == EEXIST ? newPath : path);
    }
    return CommandResult::ok();
}

} // namespace

// LoggedIn is only the first gate. Each handler then asks accessOf for what it needs, such as
// list, delete or rename permission, so a new command here must do the same.
void registerFileSystemCommands(CommandRegistry& registry)
{
    registry.add({"lsAsync", CommandAccess::LoggedIn, true, lsAsync});
    registry.add({"lsListAsync", CommandAccess::LoggedIn, true, lsListAsync});
    registry.add({"lsRootsAsync", CommandAccess::LoggedIn, true, lsRootsAsync});
    registry.add({"duAsync", CommandAccess::LoggedIn, true, duAsync});
    registry.add({"mkdirAsync", CommandAccess::LoggedIn, true, mkdirAsync});
    registry.add({"mkFileAsync", CommandAccess::LoggedIn, true, mkFileAsync});
    registry.add({"rmAsync", CommandAccess::LoggedIn, true, rmAsync});
    registry.add({"mvAsync", CommandAccess::LoggedIn, true, mvAsync});
}
