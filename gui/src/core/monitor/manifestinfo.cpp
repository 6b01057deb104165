#include "core/monitor/manifestinfo.h"

#include "arch/JsonNode.h"

namespace monitor {

void readManifestInfo(const qv::JsonNode& item, ManifestInfo& manifest)
{
    if (manifest.manifestId.empty())
        item.get("manifestId", manifest.manifestId);
    item.getOr("totalFiles", manifest.totalFiles, uint64_t(0), uint64_t(0));
    item.getOr("totalSize", manifest.totalSize, uint64_t(0), uint64_t(0));
}

} // namespace monitor
