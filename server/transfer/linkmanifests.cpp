/*
 * Stores each manifest in a file named after its id and reads the folder back for the ids still in
 * use. keep and drop act only on plain ids, which hold no dot or slash, so the paths they form
 * stay inside the folder. load doubles as cleanup: it removes unused files through drop, which
 * leaves those without a plain id alone. Failures are not returned to the caller.
 */
#include "server/transfer/linkmanifests.h"

#include "server/secretfiles.h"
#include "server/transfer/manifestfile.h"

#include "arch/Logger.h"

#include <algorithm>
#include <dirent.h>
#include <unistd.h>

namespace {

const char kSuffix[] = ".manifest.json";

// Ids come from this server, but a file name is only ever made from a plain id.
bool isPlainId(const std::string& id)
{
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

} // namespace

LinkManifests::LinkManifests(std::string folder) : mFolder(std::move(folder)) {}

std::string LinkManifests::path(const std::string& manifestId) const
{
    return mFolder + "/" + manifestId + kSuffix;
}

void LinkManifests::keep(const Manifest& manifest)
{
    if (!isPlainId(manifest.manifestId))
        return;
    std::string error;
    if (!makePrivateFolder(mFolder, &error) || !writePrivateFile(path(manifest.manifestId), manifestText(manifest), &error))
        LOG_ERROR("The files of a download link are not kept across a restart: %s", error.c_str());
}

void LinkManifests::drop(const std::string& manifestId)
{
    if (isPlainId(manifestId))
        ::unlink(path(manifestId).c_str());
}

std::vector<std::shared_ptr<const Manifest>> LinkManifests::load(const std::set<std::string>& usedIds)
{
    std::vector<std::shared_ptr<const Manifest>> kept;
    DIR* dir = ::opendir(mFolder.c_str());
    if (!dir)
        return kept;
    // Names are gathered before any file is unlinked, so the folder does not change under readdir.
    std::vector<std::string> ids;
    const std::string suffix = kSuffix;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // The strict comparison leaves out a file named by the suffix alone, whose id would be
        // empty; "a1.manifest.json" yields "a1".
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            ids.push_back(name.substr(0, name.size() - suffix.size()));
    }
    ::closedir(dir);
    for (const std::string& id : ids) {
        if (!usedIds.count(id)) {
            drop(id);
            continue;
        }
        auto manifest = std::make_shared<Manifest>();
        manifest->manifestId = id;
        // A file that cannot be read stays on disk, so a later load tries it again while its id is
        // in use.
        if (readManifestFile(path(id), manifest.get()))
            kept.push_back(std::move(manifest));
        else
            LOG_WARNING("The files of a download link cannot be read from %s.", path(id).c_str());
    }
    return kept;
}
