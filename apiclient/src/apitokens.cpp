/*
 * Builds the requests that create, list, change and delete two kinds of token, one for download
 * links and one for upload links. A method assembles the JSON text from a command name, the member
 * mCompress and its parameters, hands it to call() and returns that result unchanged. Requests
 * with no parameter or a single string come from a one-step helper. The others open a local writer
 * with beginRequest, add parameters and take the text from finishRequest, in that order.
 */
#include "apiclient/API.h"
#include "apiclient/ApiRequest.h"
#include "apiclient/src/requestparameters.h"

#include "arch/JsonWriter.h"

namespace zx::velmorant {

namespace {

// "send.updateSharedToken" and "updateAPIToken" take the same parameters.
std::string updateTokenRequest(const char* command, const std::string& token, const uint32_t* timeLimitSeconds,
                               const std::string* description, bool compress)
{
    // As a free function this has no access to mCompress, so the calling method passes the value
    // in as compress.
    JsonWriter writer;
    beginRequest(writer, command, compress);
    writeParameter(writer, "token", token);
    writeOptionalParameter(writer, "timeLimitSeconds", timeLimitSeconds);
    writeOptionalParameter(writer, "description", description);
    return finishRequest(writer);
}

} // namespace

// Download links: shared tokens

bool API::sendCreateSharedToken(const ManifestId& manifestId, const std::string* password,
                                const uint32_t* downloadLimit, const uint32_t* timeLimitSeconds,
                                const std::string* description, APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "send.createSharedToken", mCompress);
    writeParameter(writer, "manifestId", manifestId);
    // The optional values come as pointers, so null ("not given") stays distinct from a real value
    // such as a limit of 0 or an empty description.
    writeOptionalParameter(writer, "password", password);
    writeOptionalParameter(writer, "downloadLimit", downloadLimit);
    writeOptionalParameter(writer, "timeLimitSeconds", timeLimitSeconds);
    writeOptionalParameter(writer, "description", description);
    return call(finishRequest(writer), response);
}

bool API::sendMintWebLink(const std::string& token, APIResponse* response)
{
    return call(requestWithString("send.mintWebLink", "token", token, mCompress), response);
}

bool API::sendGetSharedTokens(APIResponse* response)
{
    return call(requestWithoutParameters("send.getSharedTokens", mCompress), response);
}

bool API::sendDeleteSharedToken(const std::string& token, APIResponse* response)
{
    return call(requestWithString("send.deleteSharedToken", "token", token, mCompress), response);
}

bool API::sendUpdateSharedToken(const std::string& token, const uint32_t* timeLimitSeconds,
                                const std::string* description, APIResponse* response)
{
    // Apart from the command name this is the same request as in updateAPIToken, so a parameter
    // added to updateTokenRequest reaches both commands.
    return call(updateTokenRequest("send.updateSharedToken", token, timeLimitSeconds, description, mCompress),
                response);
}

// Upload links: API tokens

bool API::createAPIToken(const std::string* path, const std::string* password, const uint32_t* timeLimitSeconds,
                         const std::string* description, const uint64_t* permissions, APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "createAPIToken", mCompress);
    // No parameter is mandatory here, unlike the manifestId of sendCreateSharedToken. All five
    // pointers are passed on as they came, so a call with five nulls still sends a request.
    writeOptionalParameter(writer, "path", path);
    writeOptionalParameter(writer, "password", password);
    writeOptionalParameter(writer, "timeLimitSeconds", timeLimitSeconds);
    writeOptionalParameter(writer, "description", description);
    writeOptionalParameter(writer, "permissions", permissions);
    return call(finishRequest(writer), response);
}

bool API::getAPITokens(APIResponse* response)
{
    return call(requestWithoutParameters("getAPITokens", mCompress), response);
}

bool API::deleteAPIToken(const std::string& token, APIResponse* response)
{
    return call(requestWithString("deleteAPIToken", "token", token, mCompress), response);
}

bool API::updateAPIToken(const std::string& token, const uint32_t* timeLimitSeconds, const std::string* description,
                         APIResponse* response)
{
    return call(updateTokenRequest("updateAPIToken", token, timeLimitSeconds, description, mCompress), response);
}

} // namespace zx::velmorant
