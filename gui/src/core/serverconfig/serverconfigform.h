#pragma once

#include "apiclient/ServerInfo.h"
#include "core/serverconfig/serverconfigrequest.h"

#include <QString>

#include <cstdint>

// What the settings page shows of a server, as texts and switches, and the rules that turn the
// page back into the groups a commit sends. Only groups that differ from the server are marked.
struct ServerConfigFormValues {
    QString externalAddress;
    bool incomingLimitActive = false;
    bool outgoingLimitActive = false;
    bool borrowIncoming = false;
    bool borrowOutgoing = false;
    QString incomingRate;
    QString incomingConnections;
    QString outgoingRate;
    QString maxConcurrentTransfers;
    QString maxTransfersPerDestination;
    QString maxConcurrentWeblinks;
    QString maxWeblinksPerDestination;
};

ServerConfigFormValues formValuesOf(const zx::velmorant::ServerInfo& info);

// -1 (no limit) for an empty text, "off" or a negative number; otherwise the rate in kbit/s.
float rateLimitOf(const QString& text);
// -1 (no limit) for an empty text or 0; otherwise the number.
int32_t connectionLimitOf(const QString& text);
// 0 (no limit) for an empty text or one that is not a number.
uint32_t schedulerLimitOf(const QString& text);

// Marks each group of the page that differs from the server with the page's values. A group
// that does not differ keeps what an earlier call marked, so a retry sends it again.
void recordFormChanges(const ServerConfigFormValues& values, const zx::velmorant::ServerInfo& info,
                       ServerConfigRequest::ServerStateChanges& changes);
