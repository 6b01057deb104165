/*
 * Copies a parsed reply into an APIResponse, the status first and then the "return" node, and
 * defines two fixed message texts.
 */
#include "apiclient/APIResponse.h"

namespace zx::velmorant {

// The text has 20 characters; the 21st element is the terminating zero.
const char heartbeatMessage[21] = "{\"_heartbeat\": true}";
const char transferCancelledByClientMessage[38] = "Transfer was cancelled by the client.";

void readResponseStatus(const qv::JsonNode& node, APIResponse& response)
{
    node.getRequired("success", response.success);
    node.get("errorType", response.errorType);
    node.getRequired("message", response.message);
}

void readResponseEnvelope(const qv::JsonNode& node, APIResponse& response)
{
    readResponseStatus(node, response);
    if (const qv::JsonNode* returned = node.childByKey("return"))
        response.returnValue = *returned;
    else
        response.returnValue = node.throwsOnError() ? qv::JsonNode::sEmptyThrowingNode : qv::JsonNode::sEmptyNode;
}

} // namespace zx::velmorant
