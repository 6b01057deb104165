/*
 * Builds in-memory link rows for tests, with times in microseconds since the epoch.
 */
#pragma once

#include "core/links/sharedlinkinfo.h"

#include <QDateTime>

#include <memory>
#include <string>
#include <vector>

namespace links_test {

using Links = std::vector<std::shared_ptr<SharedLinkInfo>>;

inline uint64_t nowUs()
{
    return uint64_t(QDateTime::currentMSecsSinceEpoch()) * 1000;
}

inline std::shared_ptr<SharedLinkInfo> link(const std::string& token, LinkType type = LinkType::DownloadLink)
{
    auto made = std::make_shared<SharedLinkInfo>();
    made->type = type;
    made->token = token;
    made->owner = "alice";
    // One hour ago in microseconds, so the creation time lies in the past; the expiry keeps its
    // default.
    made->creationTime = nowUs() - 3600ull * 1000000;
    return made;
}

} // namespace links_test
