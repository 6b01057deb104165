/*
 * Logs in to a server over a given API handle and words the failure for the place that shows it.
 * connect() opens the connection that login() then uses; login() sends the request, waits for its
 * result and returns a Result, which failureText() turns into a message. assignedTokenSession()
 * asks the server for the session afterwards.
 */
#include "core/common/serverlogin.h"

#include "arch/JsonNode.h"
#include "arch/Logger.h"
#include "core/values/plainpassword.h"

using zx::velmorant::API;
using zx::velmorant::APIResponse;

std::string ServerLogin::Result::failureText(Wording wording) const
{
    if (outcome == Outcome::LoggedIn)
        return {};
    if (outcome == Outcome::MissingCredentials)
        return wording == Wording::BackgroundRequest ? "Cannot authorize: missing credentials." : "Missing credentials.";
    // The browser wording is fixed and leaves out the server's message; the files list puts a
    // prefix before it.
    switch (wording) {
    case Wording::BackgroundRequest:
        return serverMessage;
    case Wording::BrowserConnection:
        return token ? "Please confirm that the login credentials (token string, password) are correct."
                     : "Please confirm that the login credentials (username, password) are correct.";
    case Wording::FilesList:
        return (token ? "Failed to authenticate token: " : "Failed to authenticate user: ") + serverMessage;
    }
    return serverMessage;
}

void ServerLogin::connect(API& api, const ServerAddress& address)
{
    api.connect(address.host, address.port, address.keepAliveSeconds, address.trustedPem, address.check);
}

ServerLogin::Result ServerLogin::login(API& api, const LoginCredentials& credentials)
{
    Result result;
    result.token = credentials.tokenAuth();
    // Incomplete credentials are turned away here, before anything is sent.
    if (!credentials.isComplete()) {
        result.outcome = Outcome::MissingCredentials;
        return result;
    }
    // The user name (or token) and the session are passed in place; only the password is copied.
    const std::string& session = credentials.tokenSession();
    APIResponse response;
    uint64_t requestId = 0;
    bool accepted;
    {
        // The scope ends the password copy's life before the wait for the server's answer.
        const PlainPassword password(credentials);
        // A token login passes null for an absent password or session; a user login passes its
        // password text even when empty.
        if (result.token)
            accepted = api.authAsync(nullptr, password.ifAny(), &credentials.user(),
                                     session.empty() ? nullptr : &session, requestId, &response);
        else
            accepted = api.authAsync(&credentials.user(), &password.text(), nullptr, nullptr, requestId, &response);
    }
    // Both steps fill the same response, so the message read below comes from the step that
    // failed: the refused request, or its result.
    if (accepted && api.getRequestResult(requestId, &response)) {
        result.outcome = Outcome::LoggedIn;
        return result;
    }
    result.serverMessage = response.message;
    result.errorType = response.errorType;
    return result;
}

// Returns an empty string when the server info cannot be read or has no user node.
std::string ServerLogin::assignedTokenSession(API& api)
{
    APIResponse info;
    std::string session;
    if (!api.getServerInfo(&info))
        return session;
    const qv::JsonNode* user = info.returnValue.childByKey("user");
    if (!user) {
        LOG_ERROR("No node at path: %s", "user");
        return session;
    }
    user->getRequired("tokenSession", session);
    return session;
}
