#pragma once

// Outgoing transfer records and their servers as the monitor benches feed them to the monitor and
// the transfers page: transfer i runs from server i % servers to the next one.
#include "core/locations/locationmodel.h"
#include "core/monitor/transfersmonitor.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace benchrows {

inline std::shared_ptr<monitor::Transfer> makeTransfer(int i, uint64_t acked, const std::vector<Location>& servers)
{
    const int count = int(servers.size());
    auto t = std::make_shared<monitor::Transfer>();
    t->transferId = "transfer-" + std::to_string(i);
    t->userData["name"] = "Transfer " + std::to_string(i);
    t->userData["description"] = "bench data";
    t->owner = "user" + std::to_string(i % 7);
    t->transferOwner = t->owner;
    t->status = monitor::Sending;
    t->urgency = i % 3 ? "medium" : "high";
    t->totalBytes = 1000000000;
    t->bytesAcked = acked;
    t->bytesSent = acked;
    t->transferThroughputRate = 80000;
    t->startTime = 1700000000000000; // running since before the monitor started
    t->requestTime = t->startTime;
    t->snapshotTime = t->startTime + 60000000;
    t->transport = "udp";
    const Location& sender = servers[size_t(i % count)];
    const Location& receiver = servers[size_t((i + 1) % count)];
    t->reportingServer.monitorId = monitor::MonitorId(i % count + 1);
    t->reportingServer.locationId = sender.mId;
    t->reportingServer.address = sender.mAddress.toStdString();
    t->reportingServer.serverName = sender.mName.toStdString();
    t->destination.destinationAddress = receiver.mAddress.toStdString();
    t->metrics = monitor::computeTransferMetrics(*t);
    monitor::stampDigest(*t); // as the poll request does with each row it hands over
    return t;
}

// count remote Locations on loopback addresses, added to the model and returned.
inline std::vector<Location> addServers(LocationModel& locations, int count)
{
    std::vector<Location> servers;
    for (int s = 0; s < count; ++s) {
        Location l;
        l.mName = QStringLiteral("Server %1").arg(s);
        l.mAddress = QStringLiteral("127.0.1.%1").arg(s + 1);
        locations.appendLocation(l);
        servers.push_back(l);
    }
    return servers;
}

} // namespace benchrows
