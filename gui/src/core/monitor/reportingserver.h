#pragma once

#include <QString>
#include <QUuid>

#include <cstdint>
#include <string>

namespace monitor {

// Key of one monitored server connection.
using MonitorId = uint64_t;

// The server connection that reported a transfer row.
struct ReportingServer {
    std::string serverId;
    int32_t apiVersion = 16;
    std::string address;
    std::string serverName;
    std::string userName;
    uint16_t port = 0;
    MonitorId monitorId = 0;
    QUuid locationId; // Location::ID of the Location that started the connection
    bool elevated = false;

    // "name (address)", or the address alone when the server has no name.
    QString displayName() const;

    // Neither the API version nor the login's user name takes part.
    bool operator==(const ReportingServer& other) const;
};

} // namespace monitor
