#pragma once

#include "apiclient/API.h"
#include "core/values/logincredentials.h"

#include <cstdint>
#include <string>

// Where a connection leads: the server, the identity it must show (the pinned certificate and
// whether it is checked) and how long an idle connection waits before its keep-alive probes.
struct ServerAddress {
    std::string host;
    uint16_t port = 0;
    std::string trustedPem;
    zx::velmorant::CertificateCheck check = zx::velmorant::CertificateCheck::Verify;
    int keepAliveSeconds = 20;
};

// The one way the client connects to a server and logs in, by user name and password or by
// token (with its password and token session when it has them). Every request, worker and
// connection thread logs in here, so a login is sent alike everywhere and a failed one is told
// in one set of texts, worded as each caller reports it.
class ServerLogin {
public:
    static constexpr int kRequestKeepAliveSeconds = 20;
    static constexpr int kBrowserKeepAliveSeconds = 10;

    enum class Outcome { LoggedIn, MissingCredentials, Refused };
    // The callers' wordings of a failed login.
    enum class Wording { BackgroundRequest, BrowserConnection, FilesList };

    struct Result {
        Outcome outcome = Outcome::Refused;
        bool token = false;
        std::string serverMessage;
        std::string errorType; // the server's, when refused

        bool loggedIn() const { return outcome == Outcome::LoggedIn; }
        std::string failureText(Wording wording) const;
    };

    // Opens the connection and checks the server's identity; throws APIError on every failure.
    static void connect(zx::velmorant::API& api, const ServerAddress& address);
    // Sends nothing without a user name (the token in a token login) and, in a user-name login,
    // without a password. A refused login is a result; a lost connection throws APIError.
    static Result login(zx::velmorant::API& api, const LoginCredentials& credentials);
    // The token session the server gave a token login that came without one; empty when the
    // server information does not say.
    static std::string assignedTokenSession(zx::velmorant::API& api);
};
