/*
 * Builds a link record from one JSON element and decides whether the link can still be used. The
 * validity test weighs the download count against its limit and the clock against the expiry, with
 * 0 switching off either check.
 */
#include "core/links/sharedlinkinfo.h"

#include "arch/JsonNode.h"

#include <QDateTime>

SharedLinkInfo SharedLinkInfo::fromJson(const qv::JsonNode& node, LinkType type)
{
    SharedLinkInfo info;
    info.type = type;
    node.get("token", info.token);
    node.get("description", info.description);
    node.get("owner", info.owner);
    node.get("manifestId", info.manifestId);
    node.get("path", info.path);
    node.get("permissions", info.permissions);
    node.get("creationTime", info.creationTime);
    node.getOr("expiryTime", info.expiryTime, uint64_t(0), uint64_t(0));
    node.get("downloadCount", info.downloadCount);
    node.getOr("downloadLimit", info.downloadLimit, uint32_t(0), uint32_t(0));
    node.get("passwordRequired", info.passwordRequired);
    node.get("webLinkId", info.webLinkId);
    node.get("userData", info.userData);
    return info;
}

bool SharedLinkInfo::isValid() const
{
    return isValidAt(static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch()));
}

bool SharedLinkInfo::isValidAt(uint64_t nowMilliseconds) const
{
    // Reaching the limit already ends the link: 3 downloads of 3 is invalid, 2 of 3 is not.
    if (downloadLimit != 0 && downloadCount >= downloadLimit)
        return false;
    // The expiry is in microseconds and the clock in milliseconds. An expiry of 5,000,000 becomes
    // 5000, so the link is valid at 4999 and expired at 5000.
    return expiryTime == 0 || nowMilliseconds < expiryTime / 1000;
}
