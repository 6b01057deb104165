#pragma once

#include "arch/JsonNode.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// What a server told about itself in getServerInfo, as the connection test keeps it.
struct ServerDetails {
    int32_t apiVersion = 0;
    int32_t apiControlPort = 0;
    std::string serverId;
    std::string serverName;
    std::string version;
    uint32_t revision = 0;
    std::string platform;
    bool sharedTokensAvailable = false;
    bool apiTokensAvailable = false;
    bool receiverAuthRequired = false;
    bool multiplexAvailable = false;
    std::string publicKey;
    std::vector<uint16_t> receiverPorts;
    uint64_t socketSendBufferSize = 0;
    uint64_t socketRecvBufferSize = 0;
    uint64_t permissions = 0;
};

// Fills details from a getServerInfo return value. Absent keys leave their field as it was; a
// value of the wrong kind or range throws (qv::JsonRuntimeError or qv::JsonOutOfBoundsError).
void parseServerDetails(const qv::JsonNode& info, ServerDetails& details);

// The receiver ports: "receiverPorts" when it yields a list, else the single "receiverPort" when
// present. receiver is the "receiver" member (may be null).
void readReceiverPorts(const qv::JsonNode* receiver, std::vector<uint16_t>& ports);

// The report lines of the server information, from "api version" to the socket buffer sizes;
// server texts are escaped.
QString serverDetailsReport(const ServerDetails& details, int minimumApiVersion);
