/*
 * Asks the server to list the folder and reads the write permission from the first entry of the
 * parsed answer; a step that yields nothing usable ends in Undetermined, so a failed listing is
 * not reported as NotWritable.
 */
#include "core/sendreceive/folderwriteaccess.h"

#include "core/sendreceive/testtransferaction.h"

#include "apiclient/FileEntry.h"
#include "apiclient/ListingParser.h"
#include "arch/JsonNode.h"

#include <vector>

using zx::velmorant::API;
using zx::velmorant::APIResponse;

int checkFolderWriteAccess(const std::shared_ptr<API>& api, const zx::velmorant::RemotePath& folder)
{
    if (!api || folder.empty() || !api->connected())
        return Undetermined;
    try {
        const std::string path = zx::velmorant::normalizePath(folder, 0).genericString();
        uint64_t requestId = 0;
        APIResponse response;
        if (!api->lsAsync(path, true, requestId) || !api->getRequestResult(requestId, &response))
            return Undetermined;
        const qv::JsonNode* listing = response.returnValue.childByKey("ls");
        if (!listing)
            return Undetermined;
        std::vector<zx::velmorant::FileEntry> entries;
        zx::velmorant::parseListing(*listing, entries);
        if (entries.empty())
            return Undetermined;
        // Only the bit of value 2 in the first entry decides: access 6 gives 6 & 2 = 2, Writable,
        // while 5 gives 0, NotWritable.
        return (entries.front().access & 2) ? Writable : NotWritable;
    } catch (const std::exception&) {
        // A lost connection or an unreadable listing: not known either way.
        return Undetermined;
    }
}
