/*
 * Builds jobs that run one server file command each and turn its outcome into an int, holding
 * copies of their arguments so that they can run after the caller's strings are gone.
 */
#include "core/sendreceive/testfilejobs.h"

#include "core/sendreceive/folderwriteaccess.h"

using zx::velmorant::API;
using zx::velmorant::APIResponse;

ServerFileRequest::Job createTestFileJob(const std::string& path, uint64_t size)
{
    return [path, size](const std::shared_ptr<API>& api, std::string& message) {
        const bool modifyExisting = true;
        uint64_t requestId = 0;
        APIResponse response;
        // The result is asked for only when the request call succeeded, since requestId has no use
        // otherwise. Both calls get the same response, so the message is read from one place
        // whichever step failed.
        const bool made =
            api->mkFileAsync(path, size, requestId, &modifyExisting, &response) && api->getRequestResult(requestId, &response);
        if (!made)
            message = response.message;
        return made ? 1 : 0;
    };
}

ServerFileRequest::Job removeTestFileJob(const std::string& path)
{
    return [path](const std::shared_ptr<API>& api, std::string& message) {
        uint64_t requestId = 0;
        APIResponse response;
        const bool removed = api->rmAsync(path, requestId, &response) && api->getRequestResult(requestId, &response);
        if (!removed)
            message = response.message;
        return removed ? 1 : 0;
    };
}

ServerFileRequest::Job writeAccessJob(const std::string& folder)
{
    return [folder](const std::shared_ptr<API>& api, std::string&) {
        // The answer goes through unchanged and reads the other way round from the jobs above:
        // here 0 (Writable) is the good one.
        return checkFolderWriteAccess(api, zx::velmorant::RemotePath(folder));
    };
}
