// Manifests: the expanded file sets of transfers.

#include "server/commands/allcommands.h"

#include "server/commandcontext.h"
#include "server/commandparameters.h"
#include "server/commandregistry.h"
#include "server/linksession.h"
#include "server/serverstate.h"
#include "server/transfer/objectid.h"
#include "server/transfer/transfercaller.h"
#include "server/transfer/transfermanager.h"

#include "apiclient/FileSrcData.h"
#include "arch/JsonWriter.h"
#include "arch/Time.h"

namespace {

using zx::velmorant::FileSrcData;

// The same text answers an unknown id and an id the caller may not see, so the answer does not
// reveal that a hidden manifest exists.
const char kNoSuchManifest[] = "No such manifest.";

// A download-link login reaches the manifest its link shares and no other of its owner's; any
// other login what TransferCaller::mayUse lets it.
bool isVisible(const TransferCaller& caller, const std::optional<std::string>& linked, const Manifest& manifest)
{
    // When a link id is given it decides alone and mayUse is not asked. An empty id matches no
    // manifest, so such a login sees none.
    if (linked)
        return !linked->empty() && *linked == manifest.manifestId;
    return caller.mayUse(manifest.owner, manifest.linkToken);
}

// Looks the id up and then applies isVisible, returning null both when there is no such manifest
// and when the caller may not see it. Callers must test for null and should give one answer for
// both cases.
std::shared_ptr<const Manifest> visibleManifest(CommandContext& context, const TransferCaller& caller,
                                                const std::string& id)
{
    std::shared_ptr<const Manifest> manifest = caller.manager().manifest(id);
    if (manifest && !isVisible(caller, downloadLinkManifest(context.server(), caller.session()), *manifest))
        return nullptr;
    return manifest;
}

// Writes one complete JSON object, so it serves as a whole answer or as an array element. The
// status is fixed because createManifest adds a manifest only after it has been built. totalFiles
// counts all entries, including those marked as empty directories.
void writeSummary(JsonWriter& writer, const Manifest& manifest)
{
    writer.StartObject();
    writer.Key("manifestId");
    writer.String(manifest.manifestId);
    writer.Key("owner");
    writer.String(manifest.owner);
    writer.Key("status");
    writer.String("complete");
    writer.Key("creationTime");
    writer.Uint64(manifest.creationTime);
    writer.Key("totalFiles");
    writer.Uint64(manifest.entries.size());
    writer.Key("totalSize");
    writer.Uint64(manifest.totalSize);
    writer.EndObject();
}

// "mappings": destination -> source in any form the client writes; "fileMappings": the
// download-link form, server path -> path below the link.
bool readMappings(const qv::JsonNode& parameters, ManifestRequest* request, std::string* error)
{
    // "mappings" wins when both members are present; "fileMappings" is then not looked at. An
    // empty object is accepted and adds nothing to the request.
    if (const qv::JsonNode* mappings = parameters.childByKey("mappings")) {
        if (mappings->kind() != qv::JsonNode::Mapping) {
            *error = "\"mappings\" must be an object.";
            return false;
        }
        for (const auto& [dest, node] : mappings->mapping()) {
            FileSrcData source;
            zx::velmorant::readFileSrcData(*node, source);
            // The outcome of reading the entry is judged by its source path alone: an empty path
            // means that the entry named no source. Entries read earlier stay in the request after
            // a failure, so the caller must drop the request when this returns false.
            if (source.src.genericString().empty()) {
                *error = "The entry for \"" + std::string(dest) + "\" names no source.";
                return false;
            }
            request->mappings.emplace_back(std::string(dest), std::move(source));
        }
        return true;
    }
    if (const qv::JsonNode* paths = parameters.childByKey("fileMappings")) {
        if (paths->kind() != qv::JsonNode::Mapping) {
            *error = "\"fileMappings\" must be an object.";
            return false;
        }
        // Here the key is the source and the value the destination, the reverse of "mappings". For
        // example {"/data/a.txt": "docs/a.txt"} becomes the mapping of destination "docs/a.txt" to
        // source "/data/a.txt", the same order of pair that the other form yields.
        for (const auto& [source, node] : paths->mapping()) {
            if (node->kind() != qv::JsonNode::Scalar || node->scalarTag() != qv::JsonNode::String) {
                *error = "Every member of \"fileMappings\" must be a string.";
                return false;
            }
            FileSrcData data;
            data.src = zx::velmorant::RemotePath(std::string(source));
            request->mappings.emplace_back(std::string(node->asString()), std::move(data));
        }
        return true;
    }
    *error = "Missing \"mappings\".";
    return false;
}

// Reads the options and mappings, expands them into a local manifest, and hands that to the
// manager only when everything has succeeded. A failure on the way therefore leaves no partly
// built manifest for the other commands to find.
CommandResult createManifest(CommandContext& context)
{
    TransferCaller caller(context);
    CommandParameters parameters(context.parameters());
    ManifestRequest request;
    // Without the parameter, symlinks are handled as kSymlinkCopyContents. The value is narrowed
    // to 32 bits, which is why UINT32_MAX is passed along with the name.
    request.symlinkOptions =
        static_cast<uint32_t>(parameters.optionalUnsigned("symlinkOptions", UINT32_MAX).value_or(kSymlinkCopyContents));
    request.manifestFlags = static_cast<uint32_t>(parameters.optionalUnsigned("manifestFlags", UINT32_MAX).value_or(0));
    parameters.check();
    std::string error;
    if (!readMappings(context.parameters(), &request, &error))
        return CommandResult::failure(error);
    const UserAccess access = caller.access();

    Manifest manifest;
    manifest.manifestId = makeObjectId("M");
    // Owner and link token are recorded now because isVisible and deleteManifest later pass
    // exactly these two to mayUse.
    manifest.owner = caller.userName();
    manifest.linkToken = caller.linkToken();
    manifest.creationTime = static_cast<uint64_t>(wallClockMicroseconds());
    ServerState& server = context.server();
    // The expansion works through the caller's own sandbox and is given a callback that reports a
    // server stop, so a long build need not hold up the shutdown.
    if (!buildManifest(access.sandbox(), request, [&server] { return server.stopRequested(); }, &manifest, &error))
        return CommandResult::failure(error);
    // The local manifest is moved from here on; only the shared, constant one that the manager
    // returns may be used for the answer.
    const std::shared_ptr<const Manifest> added = caller.manager().addManifest(std::move(manifest));
    return CommandResult::ok([added](JsonWriter& writer) { writeSummary(writer, *added); });
}

CommandResult getManifest(CommandContext& context)
{
    TransferCaller caller(context);
    CommandParameters parameters(context.parameters());
    const std::string id = parameters.requiredString("manifestId");
    parameters.check();
    const std::shared_ptr<const Manifest> manifest = visibleManifest(context, caller, id);
    if (!manifest)
        return CommandResult::failure(kNoSuchManifest);
    // The writer holds its own shared pointer, so the manifest stays alive until the answer is
    // written, even if another connection deletes it in the meantime.
    return CommandResult::ok([manifest](JsonWriter& writer) { writeSummary(writer, *manifest); });
}

CommandResult getManifests(CommandContext& context)
{
    TransferCaller caller(context);
    CommandParameters parameters(context.parameters());
    const uint64_t limit = parameters.optionalUnsigned("limit", UINT32_MAX).value_or(UINT32_MAX);
    parameters.check();
    // The link's manifest is the same for the whole listing, so it is looked up once before the
    // loop and not again for each manifest.
    const std::optional<std::string> linked = downloadLinkManifest(context.server(), caller.session());
    std::vector<std::shared_ptr<const Manifest>> list;
    for (const auto& manifest : caller.manager().manifests()) {
        // The limit counts manifests the caller can see, not those passed over. With limit 2 and
        // the manifests A, B, C, D, of which A is hidden, the list becomes B, C and the loop stops
        // at D. A limit of 0 gives an empty array.
        if (list.size() >= limit)
            break;
        if (isVisible(caller, linked, *manifest))
            list.push_back(manifest);
    }
    return CommandResult::ok([list = std::move(list)](JsonWriter& writer) {
        writer.StartArray();
        for (const auto& manifest : list)
            writeSummary(writer, *manifest);
        writer.EndArray();
    });
}

CommandResult getManifestFiles(CommandContext& context)
{
    TransferCaller caller(context);
    CommandParameters parameters(context.parameters());
    const std::string id = parameters.requiredString("manifestId");
    const uint64_t limit = parameters.optionalUnsigned("limit").value_or(UINT64_MAX);
    parameters.check();
    const std::shared_ptr<const Manifest> manifest = visibleManifest(context, caller, id);
    if (!manifest)
        return CommandResult::failure(kNoSuchManifest);
    // The mode is looked at only after the visibility test, so a caller who may not see the
    // manifest gets the usual answer in every mode. "fail" refuses the list, "empty" turns the
    // limit into 0, and other values leave the client's limit in force.
    const std::string& mode = context.server().options().manifestFilesMode;
    if (mode == "fail")
        return CommandResult::failure("The file list of the manifest is not available.");
    const uint64_t listed = mode == "empty" ? 0 : limit;
    return CommandResult::ok([manifest, limit = listed](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("manifestId");
        writer.String(manifest->manifestId);
        writer.Key("fileMappings");
        writer.StartArray();
        uint64_t count = 0;
        for (const ManifestEntry& entry : manifest->entries) {
            // The count is compared before it is raised. With limit 2 the entries at counts 0 and
            // 1 are written and the third ends the loop; with limit 0 the array stays empty.
            if (count++ >= limit)
                break;
            writer.StartObject();
            writer.Key("destPath");
            writer.String(entry.destPath);
            writer.Key("srcPath");
            writer.String(entry.srcPath);
            writer.Key("fileSize");
            writer.Uint64(entry.size);
            writer.Key("isEmptyDir");
            writer.Bool(entry.emptyDir);
            writer.Key("executable");
            writer.Bool(entry.executable);
            writer.Key("modificationTime");
            writer.Uint64(entry.mtimeus);
            writer.EndObject();
        }
        writer.EndArray();
        // Written from the manifest as a whole, so it does not depend on how many entries the
        // limit let through.
        writer.Key("containsS3Files");
        writer.Bool(manifest->containsS3Files);
        writer.EndObject();
    });
}

CommandResult deleteManifest(CommandContext& context)
{
    TransferCaller caller(context);
    CommandParameters parameters(context.parameters());
    const std::string id = parameters.requiredString("manifestId");
    parameters.check();
    // Taken straight from the manager and not through visibleManifest, because seeing a manifest
    // is not enough to delete it; the stricter test follows below.
    const std::shared_ptr<const Manifest> manifest = caller.manager().manifest(id);
    // A link holder removes nothing of the link's owner.
    const bool linkLogin = !caller.session().token.empty();
    // The order matters: the null test guards the uses of the manifest, and removeManifest comes
    // last so that nothing is removed before every check has passed. Each failure, a false from
    // removeManifest included, gives the same answer.
    if (!manifest || linkLogin || !caller.mayUse(manifest->owner, manifest->linkToken)
        || !caller.manager().removeManifest(id))
        return CommandResult::failure(kNoSuchManifest);
    return CommandResult::ok();
}

// Manifests are complete when "send.createManifest" answers; waiting only confirms the totals.
CommandResult waitForManifest(CommandContext& context)
{
    return getManifest(context);
}

} // namespace

// The table asks only for a login. Which manifests that login may reach is decided inside the
// handlers, so a new command that takes a manifest id must make its own check, as visibleManifest
// does.
void registerManifestCommands(CommandRegistry& registry)
{
    registry.add({"send.createManifest", CommandAccess::LoggedIn, false, createManifest});
    registry.add({"send.getManifest", CommandAccess::LoggedIn, false, getManifest});
    registry.add({"send.getManifests", CommandAccess::LoggedIn, false, getManifests});
    registry.add({"send.getManifestFiles", CommandAccess::LoggedIn, false, getManifestFiles});
    registry.add({"send.deleteManifest", CommandAccess::LoggedIn, false, deleteManifest});
    registry.add({"send.waitForManifest", CommandAccess::LoggedIn, false, waitForManifest});
}
