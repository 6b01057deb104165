/*
 * Converts server settings to the texts of a form and back, and works out what the user changed.
 * formValuesOf() fills the form; recordFormChanges() later compares the values with the ServerInfo
 * in three groups: external address, bandwidth and scheduler. A group that differs is copied whole
 * and its changed flag set, while an equal one leaves the changes untouched. The comparison must
 * use the ServerInfo that filled the form, or fields the user never edited would count as changed.
 */
#include "core/serverconfig/serverconfigform.h"

#include "core/values/texts/ratetext.h"

using zx::velmorant::ServerInfo;

namespace {

QString rateText(float rate)
{
    // A rate of 0 is formatted like a positive one; a negative rate reads "off", the word
    // rateLimitOf() turns back into -1.
    return rate >= 0 ? formatBandwidth(zx::velmorant::SendRate(rate), 0) : QStringLiteral("off");
}

QString limitText(uint32_t limit)
{
    return limit == 0 ? QString() : QString::number(limit);
}

// The field shows the server's rate rounded; while it still shows that text the user has not
// edited it, and the exact value read goes back.
float rateLimitKept(const QString& text, float serverRate)
{
    return text == rateText(serverRate) ? serverRate : rateLimitOf(text);
}

void recordExternalAddress(const ServerConfigFormValues& values, const ServerInfo& info,
                           ServerConfigRequest::ServerStateChanges& changes)
{
    const std::string address = values.externalAddress.toStdString();
    if (address == info.serverExternalAddress)
        return;
    changes.externalAddress = address;
    changes.externalAddressChanged = true;
}

void recordBandwidth(const ServerConfigFormValues& values, const ServerInfo& info,
                     ServerConfigRequest::ServerStateChanges& changes)
{
    const ServerInfo::BandwidthLimits& server = info.bandwidthLimits;
    const float incomingRate = rateLimitKept(values.incomingRate, server.incomingRateLimit);
    const float outgoingRate = rateLimitKept(values.outgoingRate, server.outgoingRateLimit);
    const int32_t connections = connectionLimitOf(values.incomingConnections);
    // The rates can be compared exactly because rateLimitKept() returns the server's own float for
    // an untouched field. Parsing the rounded text instead could report a change nobody made.
    if (values.incomingLimitActive == server.incomingLimitActive
        && values.outgoingLimitActive == server.outgoingLimitActive && values.borrowIncoming == server.borrowIncoming
        && values.borrowOutgoing == server.borrowOutgoing
        && connections == static_cast<int32_t>(server.incomingMaxConnections)
        && incomingRate == server.incomingRateLimit && outgoingRate == server.outgoingRateLimit)
        return;
    // One flag covers the group, so the unchanged values go along with the edited one.
    changes.incomingLimitActive = values.incomingLimitActive;
    changes.outgoingLimitActive = values.outgoingLimitActive;
    changes.borrowIncoming = values.borrowIncoming;
    changes.borrowOutgoing = values.borrowOutgoing;
    changes.incomingMaxConnections = connections;
    changes.incomingRateLimit = incomingRate;
    changes.outgoingRateLimit = outgoingRate;
    changes.bandwidthChanged = true;
}

void recordScheduler(const ServerConfigFormValues& values, const ServerInfo& info,
                     ServerConfigRequest::ServerStateChanges& changes)
{
    const uint32_t limits[] = {schedulerLimitOf(values.maxConcurrentTransfers),
                               schedulerLimitOf(values.maxTransfersPerDestination),
                               schedulerLimitOf(values.maxConcurrentWeblinks),
                               schedulerLimitOf(values.maxWeblinksPerDestination)};
    // Both sides use 0 for an empty field, so a limit that was 0 and stays blank is no change.
    if (limits[0] == info.maxConcurrentTransfers && limits[1] == info.maxTransfersPerDestination
        && limits[2] == info.maxConcurrentWeblinks && limits[3] == info.maxWeblinksPerDestination)
        return;
    changes.maxConcurrentTransfers = limits[0];
    changes.maxTransfersPerDestination = limits[1];
    changes.maxConcurrentWeblinks = limits[2];
    changes.maxWeblinksPerDestination = limits[3];
    changes.schedulerChanged = true;
}

} // namespace

ServerConfigFormValues formValuesOf(const ServerInfo& info)
{
    const ServerInfo::BandwidthLimits& limits = info.bandwidthLimits;
    ServerConfigFormValues values;
    values.externalAddress = QString::fromStdString(info.serverExternalAddress);
    values.incomingLimitActive = limits.incomingLimitActive;
    values.outgoingLimitActive = limits.outgoingLimitActive;
    values.borrowIncoming = limits.borrowIncoming;
    values.borrowOutgoing = limits.borrowOutgoing;
    values.incomingRate = rateText(limits.incomingRateLimit);
    values.outgoingRate = rateText(limits.outgoingRateLimit);
    // Read as signed so that -1 can be recognised and shown as an empty field, which
    // connectionLimitOf() reads as -1 again.
    const auto connections = static_cast<int32_t>(limits.incomingMaxConnections);
    values.incomingConnections = connections == -1 ? QString() : QString::number(connections);
    values.maxConcurrentTransfers = limitText(info.maxConcurrentTransfers);
    values.maxTransfersPerDestination = limitText(info.maxTransfersPerDestination);
    values.maxConcurrentWeblinks = limitText(info.maxConcurrentWeblinks);
    values.maxWeblinksPerDestination = limitText(info.maxWeblinksPerDestination);
    return values;
}

float rateLimitOf(const QString& text)
{
    if (text.isEmpty() || text == QLatin1String("off"))
        return -1.0f;
    bool number = false;
    const float value = text.toFloat(&number);
    // A plain negative number such as "-5" becomes -1, the same as "off". Other texts, a plain "5"
    // included, go to parseBandwidth(), so units are interpreted in one place.
    if (number && value < 0)
        return -1.0f;
    return static_cast<float>(parseBandwidth(text).value);
}

int32_t connectionLimitOf(const QString& text)
{
    bool number = false;
    // toUInt() also returns 0 on failure, and the flag tells a typed 0 from that. An empty text or
    // "0" gives -1, and "12" gives 12.
    if (text.isEmpty() || (text.toUInt(&number) == 0 && number))
        return -1;
    return text.toInt();
}

uint32_t schedulerLimitOf(const QString& text)
{
    bool number = false;
    const uint32_t value = text.toUInt(&number);
    // Text that is no unsigned number, such as "-3", gives 0, the value that limitText() shows as
    // an empty field.
    return number ? value : 0;
}

void recordFormChanges(const ServerConfigFormValues& values, const ServerInfo& info,
                       ServerConfigRequest::ServerStateChanges& changes)
{
    // Each call judges its own group, so editing the address alone sets neither bandwidthChanged
    // nor schedulerChanged.
    recordExternalAddress(values, info, changes);
    recordBandwidth(values, info, changes);
    recordScheduler(values, info, changes);
}
