#pragma once

#include <QString>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Placeholders until shared links, watch folders, diagnostics and discovery are built: the value
// types their queued signals carry, so that the meta-type table is complete.

enum class LinkType : int { Download = 0, Upload = 1 };

struct SharedLinkInfo {
};
using SharedLinksRef = std::shared_ptr<std::vector<std::shared_ptr<SharedLinkInfo>>>;

namespace connection_test {
struct Result {
};
using ResultRef = std::shared_ptr<Result>;
} // namespace connection_test

struct WatchFolderEntry {
};
using WatchFolderEntryPtr = std::shared_ptr<WatchFolderEntry>;

struct WatchFolderMutableProperties {
};

struct DiscoveredServerInfo {
    QString address;
};
using ServerMapRef = std::shared_ptr<std::unordered_map<std::string, std::vector<DiscoveredServerInfo>>>;
