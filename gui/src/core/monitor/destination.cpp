/*
 * Formats the receiving endpoint of an outgoing transfer for display, compares two such endpoints
 * and fills one from a JSON object.
 */
#include "core/monitor/destination.h"

#include "arch/JsonNode.h"

namespace monitor {

QString Destination::addressText() const
{
    if (destinationAddress != destinationIP)
        return QStringLiteral("%1 (%2:%3)")
            .arg(QString::fromStdString(destinationAddress), QString::fromStdString(destinationIP))
            .arg(destinationPort);
    return QStringLiteral("%1:%2").arg(QString::fromStdString(destinationIP)).arg(destinationPort);
}

// The average rate is compared exactly, so the slightest change in it, or a newer send or receive
// time, makes two readings of one destination differ.
bool Destination::operator==(const Destination& other) const
{
    return destinationId == other.destinationId && lastDestinationServerId == other.lastDestinationServerId
        && destinationAddress == other.destinationAddress && destinationIP == other.destinationIP
        && destinationPort == other.destinationPort && lastSendTime == other.lastSendTime
        && lastRecvTime == other.lastRecvTime && sendRateAverage == other.sendRateAverage;
}

void readDestination(const qv::JsonNode& item, Destination& destination)
{
    // An id the caller has already filled in is kept; the item's own id is read only when there is
    // none.
    if (destination.destinationId.empty())
        item.get("destinationId", destination.destinationId);
    // Passed with an empty text as its fallback, as the two times below are with 0; the plain get
    // calls name no fallback.
    item.getOr("lastDestinationServerId", destination.lastDestinationServerId, std::string(), std::string());
    item.get("destinationAddress", destination.destinationAddress);
    item.get("destinationIP", destination.destinationIP);
    item.get("destinationPort", destination.destinationPort);
    item.get("snapshotTime", destination.snapshotTime);
    item.getOr("lastSendTime", destination.lastSendTime, uint64_t(0), uint64_t(0));
    item.getOr("lastRecvTime", destination.lastRecvTime, uint64_t(0), uint64_t(0));
    item.get("sendRateAverage", destination.sendRateAverage);
}

} // namespace monitor
