#pragma once

#include "core/links/linkrequestwait.h"

#include <QString>

#include <map>
#include <string>

class Location;

// What a panel hands to the download-link flow.
struct CreateDownloadLinkParams {
    Location* location = nullptr; // must not be null
    std::map<std::string, std::string> fileMappings; // server path -> path below the shared root
    std::string actualAddress;
    std::string expectedAddress;
    std::string preferredAddress;
    std::string serverWebShareUrl; // empty: the server offers no web sharing
    int waitLimitMs = LinkRequestWait::kDefaultLimitMs;
};

// What a panel hands to the shared-folder flow.
struct CreateUploadLinkParams {
    Location* location = nullptr; // must not be null
    QString path;
    std::string actualAddress;
    std::string expectedAddress;
    std::string preferredAddress;
    int waitLimitMs = LinkRequestWait::kDefaultLimitMs;
};

// Outcome codes of both flows.
enum LinkCreationOutcome { LinkCreated = 0, LinkCancelled = 1, LinkFailed = 2 };
