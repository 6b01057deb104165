#pragma once

#include <QString>

#include <cstdint>
#include <string>

namespace qv {
class JsonNode;
}

namespace monitor {

// The receiving endpoint of an outgoing transfer, from "send.getDestinations".
struct Destination {
    std::string destinationId;
    std::string lastDestinationServerId;
    std::string destinationAddress;
    std::string destinationIP;
    uint16_t destinationPort = 0;
    uint64_t snapshotTime = 0;
    uint64_t lastSendTime = 0;
    uint64_t lastRecvTime = 0; // when the destination last received data
    double sendRateAverage = 0;

    // "address (ip:port)" when the address differs from the IP, else "ip:port".
    QString addressText() const;

    // Its own snapshot time does not take part.
    bool operator==(const Destination& other) const;
};

void readDestination(const qv::JsonNode& item, Destination& destination);

} // namespace monitor
