#pragma once

#include "server/transfer/manifest.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

// The manifests of download links, kept in a folder of the durable state as long as a link over
// them exists: a link outlives a restart, so the files it hands out must too.
class LinkManifests {
public:
    explicit LinkManifests(std::string folder);

    void keep(const Manifest& manifest);
    void drop(const std::string& manifestId);
    // The kept manifests that a link still uses; the files of the others are removed.
    std::vector<std::shared_ptr<const Manifest>> load(const std::set<std::string>& usedIds);

private:
    std::string path(const std::string& manifestId) const;

    const std::string mFolder;
};
