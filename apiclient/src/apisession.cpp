/*
 * Logs in and sends the session commands that take no parameters. Both login methods go through
 * authAsync(), which sends the credentials and remembers the request id, and then
 * getRequestResult(), which recognises that id and raises the message limit on success.
 */
#include "apiclient/API.h"
#include "apiclient/ApiRequest.h"

#include "arch/JsonWriter.h"

namespace zx::velmorant {

namespace {

std::string commandWithoutParameters(const char* command, bool compress)
{
    JsonWriter writer;
    beginRequest(writer, command, compress);
    return finishRequest(writer);
}

void writeOptional(JsonWriter& writer, const char* key, const std::string* value)
{
    // Null leaves the key out, while an empty string is still sent as "".
    if (!value)
        return;
    writer.Key(key);
    writer.String(*value);
}

} // namespace

bool API::authAsync(const std::string* userName, const std::string* password, const std::string* token,
                    const std::string* tokenSession, uint64_t& requestId, APIResponse* response)
{
    JsonWriter writer;
    beginRequest(writer, "authAsync", mCompress);
    writeOptional(writer, "userName", userName);
    writeOptional(writer, "password", password);
    writeOptional(writer, "token", token);
    writeOptional(writer, "tokenSession", tokenSession);
    const bool accepted = callAsync(finishRequest(writer), requestId, response);
    // Set only for an accepted login. A later accepted login replaces the id, so only the newest
    // one can raise the message limit.
    if (accepted) {
        mLoginRequestId = requestId;
        mLoginPending = true;
    }
    return accepted;
}

bool API::login(const std::string& userName, const std::string& password, APIResponse* response)
{
    uint64_t requestId = 0;
    if (!authAsync(&userName, &password, nullptr, nullptr, requestId, response))
        return false;
    return getRequestResult(requestId, response);
}

bool API::loginWithToken(const std::string& token, const std::string* password, const std::string* tokenSession,
                         APIResponse* response)
{
    uint64_t requestId = 0;
    // The null user name keeps "userName" out of the request; the password and token session are
    // optional as well.
    if (!authAsync(nullptr, password, &token, tokenSession, requestId, response))
        return false;
    return getRequestResult(requestId, response);
}

// Without a response parameter, the server's message is dropped and only success or refusal
// reaches the caller.
bool API::superuser()
{
    return call(commandWithoutParameters("superuser", mCompress));
}

bool API::wrangler()
{
    return call(commandWithoutParameters("wrangler", mCompress));
}

bool API::terminate()
{
    return call(commandWithoutParameters("terminate", mCompress));
}

// readServerInfo() can turn response->returnValue into a ServerInfo.
bool API::getServerInfo(APIResponse* response)
{
    return call(commandWithoutParameters("getServerInfo", mCompress), response);
}

bool API::getThirdPartyLicenses(APIResponse* response)
{
    return call(commandWithoutParameters("getThirdPartyLicenses", mCompress), response);
}

} // namespace zx::velmorant
