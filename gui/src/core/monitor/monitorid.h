#pragma once

#include "apiclient/API.h"
#include "core/monitor/reportingserver.h"
#include "core/values/logincredentials.h"

#include <cstdint>
#include <string>

class Location;

namespace monitor {

// Everything that decides whether two Locations may share one monitor connection. Compared
// exactly: a Location that checks the server's identity never uses a connection opened without
// that check, and two logins never share a session.
struct ServerConnection {
    std::string address;
    uint16_t port = 0;
    LoginCredentials credentials;
    std::string identity;
    zx::velmorant::CertificateCheck check = zx::velmorant::CertificateCheck::Verify;

    static ServerConnection of(const Location& location);
    bool operator==(const ServerConnection& other) const;
};

// Key of the monitor connection a Location uses; equal connections give equal keys.
MonitorId makeMonitorId(const Location& location);
MonitorId makeMonitorId(const ServerConnection& connection);

// Hash of the login alone: user name (or token) and token session.
uint64_t loginFingerprint(const LoginCredentials& credentials);

} // namespace monitor
