#pragma once

#include "core/monitor/destination.h"
#include "core/monitor/manifestinfo.h"
#include "core/monitor/reportingserver.h"
#include "core/monitor/transfermetrics.h"
#include "core/monitor/transferstatus.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace qv {
class JsonNode;
}

namespace monitor {

// One outgoing transfer (or web download) as its sending server reported it in one poll.
// A published record is not changed, except its manifest's file list (see ManifestInfo).
struct Transfer {
    std::string transferId;
    // A hash of the values the monitor compares, stamped once the row is complete (0: none). Two
    // rows with one digest are taken as the same without reading them; kept beside the id, which
    // is read with it.
    uint64_t digest = 0;
    std::string kind; // "web" for a web download
    std::string owner;
    std::string transferOwner;
    std::string ownerToken;
    Status status = Unknown;
    std::string errorMessage;
    uint64_t bytesAcked = 0;
    uint64_t bytesSent = 0;
    std::string destinationPath;
    uint64_t endTime = kUnsetTime;
    uint64_t snapshotTime = kUnsetTime;
    uint64_t requestTime = kUnsetTime;
    uint64_t startTime = kUnsetTime;
    uint64_t totalBytes = 0;
    double sendRateMax = -1.0; // kbit/s; negative: no limit of its own
    std::string urgency = "medium";
    int32_t queuePosition = 0;
    std::string limitedBy;
    std::string limitedByReason;
    std::string integrity;
    bool suspendedUnreachable = false;
    std::string transport;
    std::string requestedTransport;
    std::string connectionPath;
    double transferSendRate = 0;
    double transferThroughputRate = 0;
    bool showGraph2 = false;
    std::map<std::string, std::string> userData;
    std::string clientAddress;
    std::string route;
    bool resumed = false;
    ReportingServer reportingServer;
    Destination destination;
    ManifestInfo manifest;
    TransferMetrics metrics;

    std::string name() const;
    std::string description() const;
    std::string recvLocationId() const;
    bool isTestTransfer() const;
    bool isConnectionTest() const;
    // Shown and controlled only through wrangler rights on the reporting server.
    bool isWranglerView() const;
    bool involvesServer(const std::string& serverId) const;
    // The destination cannot be reached; the sender keeps retrying.
    bool isUnreachable() const;
    bool detailedRates() const { return showGraph2; }

    void labelWebDownload();

    // Neither the snapshot time nor the metrics take part.
    bool operator==(const Transfer& other) const;

    // What the outgoing list compares to decide that a row changed.
    auto rowTie() const
    {
        return std::tuple_cat(
            std::tie(transferId, kind, owner, transferOwner, ownerToken, status, errorMessage, bytesAcked, bytesSent,
                     destinationPath, endTime, requestTime, startTime, totalBytes, sendRateMax, urgency, queuePosition,
                     limitedBy, limitedByReason, integrity, suspendedUnreachable, transport, requestedTransport,
                     connectionPath, transferSendRate, transferThroughputRate, showGraph2, userData, clientAddress,
                     route, resumed, reportingServer, manifest),
            std::tie(destination.destinationId, destination.destinationAddress, destination.destinationIP,
                     destination.destinationPort),
            std::tie(metrics.elapsedMs, metrics.etaMs, metrics.remainingBytes, metrics.progress, metrics.averageRate,
                     metrics.currentRate));
    }
};

using TransfersRef = std::shared_ptr<std::vector<std::shared_ptr<Transfer>>>;

void readTransfer(const qv::JsonNode& item, Transfer& transfer);
void readWebDownload(const qv::JsonNode& item, Transfer& transfer);
TransferMetrics computeTransferMetrics(const Transfer& transfer);
// Sets the row's digest from its values, metrics included: the last step before the row goes to
// the monitor, and again after any change.
void stampDigest(Transfer& transfer);

} // namespace monitor
