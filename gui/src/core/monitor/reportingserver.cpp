/*
 * Gives the display text and the equality of a reporting server.
 */
#include "core/monitor/reportingserver.h"

namespace monitor {

QString ReportingServer::displayName() const
{
    const QString addressText = QString::fromStdString(address);
    if (serverName.empty())
        return addressText;
    return QString::fromStdString(serverName) + QStringLiteral(" (") + addressText + QLatin1Char(')');
}

// The Location counts too, so one server reached through two Locations gives two unequal values.
bool ReportingServer::operator==(const ReportingServer& other) const
{
    return serverId == other.serverId && address == other.address && serverName == other.serverName
        && port == other.port && monitorId == other.monitorId && locationId == other.locationId
        && elevated == other.elevated;
}

} // namespace monitor
