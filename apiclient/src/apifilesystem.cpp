/*
 * Starts file operations on the server and offers ls, mkdir and rm as single calls too. Each
 * method ending in Async sends its command through callAsync(): true means that the command was
 * accepted and requestId was set, not that the work succeeded. The single-call forms start the
 * operation the same way and then pass the id to getRequestResult() for the outcome.
 */
#include "apiclient/API.h"
#include "apiclient/ApiRequest.h"
#include "apiclient/FileListing.h"
#include "apiclient/src/requestparameters.h"

#include "arch/JsonWriter.h"

namespace zx::velmorant {

// After this call `response` describes the acceptance; the listing belongs to the result fetched
// later with requestId.
bool API::lsAsync(const std::string& path, bool directory, uint64_t& requestId, APIResponse* response,
                  const std::string* resultAs)
{
    JsonWriter writer;
    beginRequest(writer, "lsAsync", mCompress);
    writeParameter(writer, "path", path);
    writeParameter(writer, "directory", directory);
    writeOptionalParameter(writer, "resultAs", resultAs);
    return callAsync(finishRequest(writer), requestId, response);
}

bool API::lsListAsync(const std::vector<std::string>& pathList, uint64_t& requestId, const bool* statOnly,
                      const std::string* calculateHashType, APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "lsListAsync", mCompress);
    // One request carries all the paths, so a single id stands for the whole list. The key is
    // written first because writeStringArray() is given only the values.
    writer.Key("pathList");
    writeStringArray(writer, pathList);
    writeOptionalParameter(writer, "statOnly", statOnly);
    writeOptionalParameter(writer, "calculateHashType", calculateHashType);
    return callAsync(finishRequest(writer), requestId, response);
}

bool API::lsRootsAsync(uint64_t& requestId, APIResponse* response)
{
    return callAsync(requestWithoutParameters("lsRootsAsync", mCompress), requestId, response);
}

bool API::duAsync(const std::string& path, uint64_t& requestId, APIResponse* response)
{
    return callAsync(requestWithString("duAsync", "path", path, mCompress), requestId, response);
}

bool API::mkdirAsync(const std::string& path, uint64_t& requestId, APIResponse* response)
{
    return callAsync(requestWithString("mkdirAsync", "path", path, mCompress), requestId, response);
}

// `size` is a required parameter and is sent even when it is 0, while `modifyExisting` may be
// null.
bool API::mkFileAsync(const std::string& path, uint64_t size, uint64_t& requestId, const bool* modifyExisting,
                      APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "mkFileAsync", mCompress);
    writeParameter(writer, "path", path);
    writeParameter(writer, "size", size);
    writeOptionalParameter(writer, "modifyExisting", modifyExisting);
    return callAsync(finishRequest(writer), requestId, response);
}

bool API::rmAsync(const std::string& path, uint64_t& requestId, APIResponse* response)
{
    return callAsync(requestWithString("rmAsync", "path", path, mCompress), requestId, response);
}

// Writes its request by hand because requestWithString() carries just one parameter. Both paths
// are strings, so swapping them compiles but reverses the move.
bool API::mvAsync(const std::string& path, const std::string& newPath, uint64_t& requestId, APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "mvAsync", mCompress);
    writeParameter(writer, "path", path);
    writeParameter(writer, "newPath", newPath);
    return callAsync(finishRequest(writer), requestId, response);
}

bool API::ls(const std::string& path, bool directory, APIResponse* response, const std::string* resultAs)
{
    // The 0 is never sent: lsAsync() returns true only after it has stored the server's id here.
    uint64_t requestId = 0;
    if (!lsAsync(path, directory, requestId, response, resultAs))
        return false;
    // Both steps share `response`, so the result replaces the acceptance. When the first step is
    // refused, `response` still holds the reason for the refusal.
    return getRequestResult(requestId, response);
}

// False can come from either step, a refused command or a failed result; `response` then describes
// the step that failed.
bool API::mkdir(const std::string& path, APIResponse* response)
{
    uint64_t requestId = 0;
    if (!mkdirAsync(path, requestId, response))
        return false;
    return getRequestResult(requestId, response);
}

bool API::rm(const std::string& path, APIResponse* response)
{
    // Same two steps as in ls(): the id from the accepted command is redeemed at once.
    uint64_t requestId = 0;
    if (!rmAsync(path, requestId, response))
        return false;
    return getRequestResult(requestId, response);
}

} // namespace zx::velmorant
