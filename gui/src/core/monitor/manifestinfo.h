#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {
class JsonNode;
}

namespace monitor {

// One file of a transfer's manifest.
struct ManifestItem {
    uint64_t fileSize = UINT64_MAX; // all ones marks the error row
    QString srcPath;                 // the error text in the error row
    QString destPath;
    uint64_t modificationTime = UINT64_MAX; // as the server reports it; all ones when absent
    uint32_t transferFileFlags = 0;  // 0x08 skipped, 0x10 read error, 0x20 source size changed, ...

    uint32_t flags() const { return transferFileFlags; }
};

using ManifestFilesRef = std::shared_ptr<std::vector<ManifestItem>>;

// The manifest of an outgoing transfer, from "send.getManifests". The file list and its two
// flags are filled in by the monitor under its lock.
struct ManifestInfo {
    std::string manifestId;
    uint64_t totalFiles = 0;
    uint64_t totalSize = 0;
    ManifestFilesRef files;
    bool filesObtained = false;
    bool completeFlagsObtained = false;

    // The file list and its flags do not take part.
    bool operator==(const ManifestInfo& other) const
    {
        return manifestId == other.manifestId && totalFiles == other.totalFiles && totalSize == other.totalSize;
    }
};

void readManifestInfo(const qv::JsonNode& item, ManifestInfo& manifest);

} // namespace monitor
