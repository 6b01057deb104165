#pragma once

#include "arch/JsonNode.h"

#include <string>

namespace zx::velmorant {

// Sent by a server, framed like any message, while a command is still running; never a response.
extern const char heartbeatMessage[21];
// Message of the fail-transfer command when the user cancels a transfer.
extern const char transferCancelledByClientMessage[38];

// One server response: {"success", "message", "errorType", "return"}.
struct APIResponse {
    bool success = false;
    std::string message;
    std::string errorType;
    qv::JsonNode returnValue;
};

// Fills response from a parsed response envelope. "success" and "message" are required (a
// missing one is logged); "return" is deep-copied, an empty node when absent.
void readResponseEnvelope(const qv::JsonNode& node, APIResponse& response);
// The same without "return", which the caller reads from node itself.
void readResponseStatus(const qv::JsonNode& node, APIResponse& response);

} // namespace zx::velmorant
