#include "core/watchfolders/syncpass.h"

#include "apiclient/FileListing.h"
#include "arch/Logger.h"
#include "arch/Time.h"

#include <exception>

using zx::velmorant::API;
using zx::velmorant::APIResponse;
using zx::velmorant::FileDestMapping;
using zx::velmorant::FileDestMappingRef;
using zx::velmorant::FileSrcData;
using zx::velmorant::ManifestId;

namespace {

// The listing a server makes for a sync: every file with its time, empty folders included.
constexpr uint32_t kSyncManifestFlags = 20;

zx::velmorant::CopyLinksFlags symlinkOptionsOf(const Location& location)
{
    return location.mUseCustomSymlinkOptions ? location.mSymlinkOptions : 1;
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace

// The temporary manifests of one pass; whatever was created is deleted when the pass ends, also
// when it fails or a connection breaks.
class SyncPass::Manifests {
public:
    Manifests(API& sourceApi, API& destinationApi) : mSourceApi(sourceApi), mDestinationApi(destinationApi) {}
    ~Manifests()
    {
        remove(mSourceApi, mSourceId, "Failed to delete temp source manifest %s for sync operation");
        remove(mDestinationApi, mDestinationId, "Failed to delete temp destination manifest %s for sync operation");
    }
    Manifests(const Manifests&) = delete;
    Manifests& operator=(const Manifests&) = delete;

    ManifestId mSourceId;
    ManifestId mDestinationId;

private:
    static void remove(API& api, const ManifestId& id, const char* warning)
    {
        if (id.empty())
            return;
        bool deleted = false;
        try {
            deleted = api.sendDeleteManifest(id);
        } catch (const std::exception&) {
            // The connection is gone; the server drops what it no longer serves.
        }
        if (!deleted)
            LOG_WARNING(warning, id.c_str());
    }

    API& mSourceApi;
    API& mDestinationApi;
};

SyncPass::SyncPass(API& sourceApi, API& destinationApi, const SyncPassInput& input)
    : mSourceApi(sourceApi), mDestinationApi(destinationApi), mInput(input)
{
}

std::vector<std::string> SyncPass::patternItems(const QString& pattern)
{
    std::vector<std::string> items;
    for (const QString& part : pattern.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString item = part.trimmed();
        if (!item.isEmpty())
            items.push_back(utf8(item));
    }
    return items;
}

SyncOutcome SyncPass::run(const FileDestMappingRef& mappings, QString& pendingSnapshot)
{
    Manifests manifests(mSourceApi, mDestinationApi);
    ManifestFileList source;
    ManifestFileList destination;
    if (!listSource(manifests, source) || !listDestination(manifests, destination))
        return SyncOutcome::Failed;

    SyncPlanParams params;
    params.srcRoot = utf8(mInput.sourceFolder);
    params.dstRoot = utf8(mInput.destinationFolder);
    params.propagateSrcDeletion = mInput.propagateSrcDeletion;
    params.ignoreSentFiles = mInput.ignoreSentFiles;
    params.sentHistory = mInput.sentHistory;
    params.suspendedFiles = mInput.suspendedFiles;
    params.nowUs = wallClockMicroseconds();
    SyncPlan plan = planSync(source, destination, mInput.snapshot, params);
    params.relistedMtimes = relist(plan.relistPaths);
    if (!params.relistedMtimes.empty())
        plan = planSync(source, destination, mInput.snapshot, params);

    const std::vector<std::string> failed = deleteOnDestination(plan);
    if (plan.snapshotBuilt)
        pendingSnapshot = finalizeSnapshot(plan, failed);
    for (const auto& [path, file] : plan.mappings)
        (*mappings)[path] = file;
    return plan.outcome;
}

bool SyncPass::listSource(Manifests& manifests, ManifestFileList& list)
{
    FileSrcData folder;
    folder.src = utf8(mInput.sourceFolder);
    folder.include = patternItems(mInput.includePattern);
    folder.exclude = patternItems(mInput.excludePattern);
    auto request = std::make_shared<FileDestMapping>();
    request->emplace(utf8(mInput.destinationFolder), folder);
    const zx::velmorant::CopyLinksFlags links = symlinkOptionsOf(mInput.source);
    APIResponse response;
    if (!mSourceApi.sendCreateManifest(request, &links, &response, &kSyncManifestFlags)) {
        LOG_ERROR("watch folder sync aborted: source manifest creation failed: %s", response.message.c_str());
        return false;
    }
    response.returnValue.get("manifestId", manifests.mSourceId);
    if (!mSourceApi.sendWaitForManifest(manifests.mSourceId, &response)) {
        LOG_ERROR("Failed to create source manifest for sync operation %s", response.message.c_str());
        return false;
    }
    if (!mSourceApi.sendGetManifestFiles(manifests.mSourceId, nullptr, &response)) {
        LOG_ERROR("Failed to retrieve source manifest for sync operation %s", response.message.c_str());
        return false;
    }
    list.list = std::move(response.returnValue);
    list.valid = true;
    return true;
}

bool SyncPass::listDestination(Manifests& manifests, ManifestFileList& list)
{
    FileSrcData folder;
    folder.src = utf8(mInput.destinationFolder);
    auto request = std::make_shared<FileDestMapping>();
    request->emplace(utf8(mInput.sourceFolder), folder);
    const zx::velmorant::CopyLinksFlags links = symlinkOptionsOf(mInput.destination);
    APIResponse response;
    if (!mDestinationApi.sendCreateManifest(request, &links, &response, &kSyncManifestFlags)) {
        LOG_ERROR("watch folder sync aborted: destination manifest creation failed: %s", response.message.c_str());
        return false;
    }
    response.returnValue.get("manifestId", manifests.mDestinationId);
    if (!mDestinationApi.sendWaitForManifest(manifests.mDestinationId, &response)
        || !mDestinationApi.sendGetManifestFiles(manifests.mDestinationId, nullptr, &response)) {
        LOG_ASSERT_MSG("Failed to create destination manifest for sync operation");
        return false;
    }
    list.list = std::move(response.returnValue);
    list.valid = true;
    return true;
}

std::map<std::string, uint64_t> SyncPass::relist(const std::vector<std::string>& paths)
{
    std::map<std::string, uint64_t> times;
    for (const std::string& path : paths) {
        APIResponse response;
        if (!mDestinationApi.ls(path, true, &response))
            continue;
        const qv::JsonNode* node = response.returnValue.childByKey("ls");
        if (!node)
            continue;
        zx::velmorant::FileListing listing;
        readFileListing(*node, listing);
        if (listing.files.size() == 1)
            times[path] = listing.files.front().mtimeus;
    }
    return times;
}

std::vector<std::string> SyncPass::deleteOnDestination(const SyncPlan& plan)
{
    const std::string where = utf8(mInput.destination.name());
    std::vector<std::string> failed;
    for (const PlannedDeletion& deletion : plan.deletions) {
        if (mDestinationApi.rm(deletion.path)) {
            LOG_INFO(deletion.isFolder ? "Folder %s on %s is deleted due to sync operation"
                                       : "File %s on %s is deleted due to sync operation",
                     deletion.path.c_str(), where.c_str());
        } else {
            LOG_ERROR("Failed to delete %s on %s during sync operation; will retry", deletion.path.c_str(),
                      where.c_str());
            failed.push_back(deletion.path);
        }
    }
    for (const std::string& folder : plan.folderDeletions) {
        uint64_t requestId = 0;
        if (mDestinationApi.rmAsync(folder, requestId) && mDestinationApi.getRequestResult(requestId)) {
            LOG_INFO("Folder %s on %s is deleted due to sync operation", folder.c_str(), where.c_str());
        } else {
            LOG_ERROR("Failed to delete folder %s on %s during sync operation; will retry", folder.c_str(),
                      where.c_str());
            failed.push_back(folder);
        }
    }
    return failed;
}
