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
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

UserAccess accessOf(CommandContext& context)
{
    return UserAccess::forSession(context.server(), context.session().state());
}

CommandResult refusal(const UserAccess& access)
{
    return CommandResult::failure(access.message(), access.errorType());
}

CommandResult refusal(const SandboxResult& resolved)
{
    return CommandResult::failure(resolved.message, resolved.errorType);
}

CommandResult notGranted()
{
    return CommandResult::failure("The link used for this login does not allow this.", "InsufficientPermissions");
}

// Nothing when the caller is logged in and its login grants the permission; else the refusal.
std::optional<CommandResult> refuseUnlessAllowed(const UserAccess& access, uint64_t permission)
{
    if (!access.ok())
        return refusal(access);
    if (!access.allows(permission))
        return notGranted();
    return std::nullopt;
}

CommandResult fileFailure(int error, const std::string& wirePath)
{
    return CommandResult::failure(fileErrorMessage(error, wirePath));
}

// The wire path of the folder that holds a (normalised, non-root) wire path.
std::string wireParent(const std::string& wirePath)
{
    const size_t slash = wirePath.rfind('/');
    return slash == 0 ? "/" : wirePath.substr(0, slash);
}

std::string wireName(const SandboxPath& path)
{
    return path.isRoot ? path.root.wirePath() : path.wirePath.substr(path.wirePath.rfind('/') + 1);
}

CommandResult lsAsync(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const std::string path = parameters.requiredString("path");
    const bool directory = parameters.requiredBool("directory");
    const bool binary = parameters.optionalString("resultAs").value_or("") == "binary";
    if (!parameters.ok())
        return CommandResult::failure(parameters.error());
    const UserAccess access = accessOf(context);
    if (std::optional<CommandResult> refused = refuseUnlessAllowed(access, kListPermission))
        return *refused;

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
        if (!describeEntry(target.localPath, target.root.localPath, wireName(target), &entry, &error))
            return fileFailure(error, path);
        entries.push_back(std::move(entry));
        listedPath = target.isRoot ? std::string() : wireParent(target.wirePath);
    } else if (!listFolder(target.localPath, target.root.localPath, &entries, &error)) {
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
    const UserAccess access = accessOf(context);
    if (!access.ok())
        return refusal(access);
    std::vector<ListingEntry> entries;
    for (const SandboxRoot& root : access.sandbox().roots()) {
        ListingEntry entry;
        int error = 0;
        if (root.available && describeEntry(root.localPath, root.localPath, root.wirePath(), &entry, &error))
            entries.push_back(std::move(entry));
    }
    return CommandResult::ok([entries = std::move(entries)](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("lsRoots");
        writeListingNode(writer, "", entries, false);
        writer.EndObject();
    });
}

struct PathListing {
    std::string path;
    std::string error;
    std::vector<ListingEntry> entries;
};

// One element of "lsList": the path itself (statOnly, or a file) or a folder's contents, each
// file with its checksum when one was asked for.
PathListing listPath(const UserAccess& access, const std::string& path, bool statOnly, const std::string& hashType)
{
    PathListing listing;
    listing.path = path;
    const SandboxResult resolved = access.sandbox().resolveForReading(path, true);
    if (!resolved.ok) {
        listing.error = resolved.message;
        return listing;
    }
    const SandboxPath& target = resolved.path;
    ListingEntry self;
    int error = 0;
    if (!describeEntry(target.localPath, target.root.localPath, wireName(target), &self, &error)) {
        listing.error = fileErrorMessage(error, path);
        return listing;
    }
    std::string folder;
    if (statOnly || !(self.type & kEntryFolder)) {
        listing.entries.push_back(std::move(self));
    } else if (listFolder(target.localPath, target.root.localPath, &listing.entries, &error)) {
        folder = target.localPath;
    } else {
        listing.error = fileErrorMessage(error, path);
        return listing;
    }
    if (hashType.empty())
        return listing;
    for (ListingEntry& entry : listing.entries) {
        if (!(entry.type & kEntryFile) || (entry.type & kEntryNeverShown))
            continue;
        const std::string local = folder.empty() ? target.localPath : folder + "/" + entry.name;
        if (!fileDigest(local, hashType, &entry.hash, &error))
            listing.error = fileErrorMessage(error, folder.empty() ? path : path + "/" + entry.name);
    }
    return listing;
}

CommandResult lsListAsync(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const std::vector<std::string> paths = parameters.requiredStrings("pathList");
    const bool statOnly = parameters.optionalBool("statOnly").value_or(false);
    const std::string hashType = parameters.optionalString("calculateHashType").value_or("");
    if (!parameters.ok())
        return CommandResult::failure(parameters.error());
    if (!hashType.empty() && !isSupportedHashType(hashType))
        return CommandResult::failure("Unsupported checksum type \"" + hashType + "\".");
    const UserAccess access = accessOf(context);
    if (std::optional<CommandResult> refused = refuseUnlessAllowed(access, kListPermission))
        return *refused;

    std::vector<PathListing> listings;
    for (const std::string& path : paths)
        listings.push_back(listPath(access, path, statOnly, hashType));
    return CommandResult::ok([listings = std::move(listings)](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("lsList");
        writer.StartArray();
        for (const PathListing& listing : listings) {
            writer.StartObject();
            writer.Key("path");
            writer.String(listing.path);
            writer.Key("error");
            writer.String(listing.error);
            writer.Key("files");
            writer.StartArray();
            for (const ListingEntry& entry : listing.entries)
                writeEntryObject(writer, entry, false);
            writer.EndArray();
            writer.Key("supportedHashType");
            writer.StartArray();
            for (const std::string& type : supportedHashTypes())
                writer.String(type);
            writer.EndArray();
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
    });
}

CommandResult duAsync(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const std::string path = parameters.requiredString("path");
    if (!parameters.ok())
        return CommandResult::failure(parameters.error());
    const UserAccess access = accessOf(context);
    if (std::optional<CommandResult> refused = refuseUnlessAllowed(access, kListPermission))
        return *refused;
    const SandboxResult resolved = access.sandbox().resolveForReading(path, true);
    if (!resolved.ok)
        return refusal(resolved);
    uint64_t size = 0;
    int error = 0;
    if (!treeSize(resolved.path.localPath, &size, &error))
        return fileFailure(error, path);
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
    if (!parameters.ok())
        return CommandResult::failure(parameters.error());
    const UserAccess access = accessOf(context);
    if (std::optional<CommandResult> refused = refuseUnlessAllowed(access, kMakeFolderPermission))
        return *refused;
    const SandboxResult resolved = access.sandbox().resolveForCreating(path);
    if (!resolved.ok)
        return refusal(resolved);
    if (::mkdir(resolved.path.localPath.c_str(), 0777) != 0)
        return fileFailure(errno, path);
    return CommandResult::ok();
}

CommandResult mkFileAsync(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const std::string path = parameters.requiredString("path");
    const uint64_t size = parameters.requiredUnsigned("size", uint64_t(INT64_MAX));
    const bool modifyExisting = parameters.optionalBool("modifyExisting").value_or(false);
    if (!parameters.ok())
        return CommandResult::failure(parameters.error());
    const UserAccess access = accessOf(context);
    if (std::optional<CommandResult> refused = refuseUnlessAllowed(access, kUploadPermission))
        return *refused;
    const SandboxResult resolved = access.sandbox().resolveForCreating(path);
    if (!resolved.ok)
        return refusal(resolved);
    const std::string& local = resolved.path.localPath;
    // Never through a link planted at the last element.
    const int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(local.c_str(), flags | O_CREAT | O_EXCL, 0666);
    const bool created = fd >= 0;
    if (!created && errno == EEXIST && modifyExisting)
        fd = ::open(local.c_str(), flags);
    if (fd < 0)
        return fileFailure(errno == ELOOP ? EEXIST : errno, path);
    // The size is made by extending the file, so a large test file takes no room until written.
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        const int error = errno;
        ::close(fd);
        if (created)
            ::unlink(local.c_str());
        return fileFailure(error, path);
    }
    ::close(fd);
    return CommandResult::ok();
}

CommandResult rmAsync(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const std::string path = parameters.requiredString("path");
    if (!parameters.ok())
        return CommandResult::failure(parameters.error());
    const UserAccess access = accessOf(context);
    if (std::optional<CommandResult> refused = refuseUnlessAllowed(access, kDeletePermission))
        return *refused;
    const SandboxResult resolved = access.sandbox().resolveForReading(path, false);
    if (!resolved.ok)
        return refusal(resolved);
    if (resolved.path.isRoot)
        return CommandResult::failure("\"" + path + "\" is a root folder; it cannot be removed.");
    int error = 0;
    if (!removeTree(resolved.path.localPath, &error))
        return fileFailure(error, path);
    return CommandResult::ok();
}

CommandResult mvAsync(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const std::string path = parameters.requiredString("path");
    const std::string newPath = parameters.requiredString("newPath");
    if (!parameters.ok())
        return CommandResult::failure(parameters.error());
    const UserAccess access = accessOf(context);
    if (std::optional<CommandResult> refused = refuseUnlessAllowed(access, kRenamePermission))
        return *refused;
    const SandboxResult source = access.sandbox().resolveForReading(path, false);
    if (!source.ok)
        return refusal(source);
    if (source.path.isRoot)
        return CommandResult::failure("\"" + path + "\" is a root folder; it cannot be moved.");
    const SandboxResult target = access.sandbox().resolveForCreating(newPath);
    if (!target.ok)
        return refusal(target);
    // Never replaces what is already there.
    if (::renameat2(AT_FDCWD, source.path.localPath.c_str(), AT_FDCWD, target.path.localPath.c_str(),
                    RENAME_NOREPLACE)
        != 0) {
        const int error = errno;
        if (error == EINVAL)
            return CommandResult::failure("Cannot move \"" + path + "\" into itself.");
        if (error == EXDEV)
            return CommandResult::failure("Cannot move \"" + path + "\" to another file system.");
        return fileFailure(error, error == EEXIST ? newPath : path);
    }
    return CommandResult::ok();
}

} // namespace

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
