#pragma once

#include "core/locations/location.h"
#include "core/watchfolders/syncplanner.h"

#include "apiclient/API.h"
#include "apiclient/FileSrcData.h"

#include <QHash>
#include <QString>

// One direction of a sync pass: what the pass lists, compares and deletes. The Locations are
// copies taken on the GUI thread; the pass never reads the Location model.
struct SyncPassInput {
    Location source;
    Location destination;
    QString sourceFolder;
    QString destinationFolder;
    QString includePattern; // comma-separated
    QString excludePattern;
    QHash<QString, qulonglong> sentHistory;
    QString snapshot;
    bool ignoreSentFiles = false;
    bool propagateSrcDeletion = false;
    QHash<QString, qulonglong> suspendedFiles;
};

// Brings one direction of a watch folder up to date over two logged-in connections: both servers
// list their folder as a temporary manifest, the planner compares them, doubted destination
// times are listed again, what the source lost is deleted on the destination and the files to
// send are handed back. Both temporary manifests are deleted on every way out. Transport errors
// (APIError) are not caught.
class SyncPass {
public:
    SyncPass(zx::velmorant::API& sourceApi, zx::velmorant::API& destinationApi, const SyncPassInput& input);

    // Fills mappings (never null) and, when a snapshot was built, pendingSnapshot.
    SyncOutcome run(const zx::velmorant::FileDestMappingRef& mappings, QString& pendingSnapshot);

    // The parts of a comma-separated pattern, trimmed, empty ones dropped.
    static std::vector<std::string> patternItems(const QString& pattern);

private:
    class Manifests;

    bool listSource(Manifests& manifests, ManifestFileList& list);
    bool listDestination(Manifests& manifests, ManifestFileList& list);
    std::map<std::string, uint64_t> relist(const std::vector<std::string>& paths);
    std::vector<std::string> deleteOnDestination(const SyncPlan& plan);

    zx::velmorant::API& mSourceApi;
    zx::velmorant::API& mDestinationApi;
    const SyncPassInput& mInput;
};
