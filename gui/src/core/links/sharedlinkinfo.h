#pragma once

#include "core/links/linktype.h"

#include <QMetaType>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv {
class JsonNode;
}

// One link as a server lists it.
struct SharedLinkInfo {
    LinkType type = LinkType::DownloadLink;
    std::string token;
    std::string description;
    std::string owner;
    std::string manifestId;
    std::string path;
    uint64_t permissions = 0;
    uint64_t creationTime = 0; // microseconds since the epoch
    uint64_t expiryTime = 0;   // microseconds since the epoch, 0 = never
    uint32_t downloadCount = 0;
    uint32_t downloadLimit = 0; // 0 = unlimited
    uint64_t totalFiles = 0;    // download links only
    uint64_t totalSize = 0;     // download links only
    bool passwordRequired = false;
    std::string webLinkId;
    std::map<std::string, std::string> userData; // "linkAddress": the address chosen at creation

    // Reads one element of a link list; absent keys (and a null expiry or limit) leave 0 or empty.
    static SharedLinkInfo fromJson(const qv::JsonNode& node, LinkType type);

    // Neither used up nor expired, now.
    bool isValid() const;
    bool isValidAt(uint64_t nowMilliseconds) const;
};

using SharedLinksRef = std::shared_ptr<std::vector<std::shared_ptr<SharedLinkInfo>>>;

Q_DECLARE_METATYPE(SharedLinksRef)
