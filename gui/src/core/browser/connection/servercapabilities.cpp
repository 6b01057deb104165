/*
 * Turns a server's answer and the user's permission mask into feature flags by API version: below
 * 19 only download links can be on, from 19 to 30 creating, renaming and deleting are on whatever
 * the mask says, and from 31 the mask has a say in every flag.
 */
#include "core/browser/connection/servercapabilities.h"

#include "arch/JsonNode.h"

namespace {

bool has(uint64_t permissions, uint64_t bits)
{
    // Every bit must be present: bits 3 with permissions 1 gives 1, not 3, so false.
    return (permissions & bits) == bits;
}

} // namespace

ServerCapabilities ServerCapabilities::fromServerInfo(const qv::JsonNode& answer, uint64_t permissions)
{
    bool sharedTokens = false;
    bool apiTokens = false;
    int32_t version = kUnnamedApiVersion;
    answer.getOr("sharedTokensAvailable", sharedTokens, false, false);
    answer.getOr("APITokensAvailable", apiTokens, false, false);
    answer.getOr("apiVersion", version, kUnnamedApiVersion, kUnnamedApiVersion);

    ServerCapabilities result;
    result.apiVersion = version;
    result.downloadLinks = sharedTokens;
    // An answer without a version counts as 13 and ends here.
    if (version < 19)
        return result;
    if (version <= 30) {
        result.createFolders = result.rename = result.remove = true;
        return result;
    }
    result.downloadLinks = sharedTokens && has(permissions, kDownloadLinkBit);
    result.uploadLinks = apiTokens && has(permissions, kUploadLinkBit);
    result.createFolders = has(permissions, kCreateFolderBit);
    result.rename = has(permissions, kRenameBit);
    result.remove = has(permissions, kDeleteBit);
    result.watchFolderAutomation = version >= 36 && has(permissions, kWatchFolderMask);
    return result;
}
