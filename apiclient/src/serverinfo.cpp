/*
 * Fills a ServerInfo from a JSON node. readServerInfo first resets the target, then reads the
 * top-level members and passes the same node to helpers that look up the nested "user", "receiver"
 * and "bandwidthLimits" objects. A missing receiver or limits object leaves the reset values in
 * place, while a missing user sets the rights explicitly.
 */
#include "apiclient/ServerInfo.h"

#include "arch/JsonNode.h"

namespace zx::velmorant {

// Expects the node that holds the limits themselves, not its parent; readSchedulerLimits looks up
// the child before calling it.
void readBandwidthLimits(const qv::JsonNode& node, ServerInfo::BandwidthLimits& limits)
{
    node.getOr("incomingLimitActive", limits.incomingLimitActive, false);
    node.getOr("incomingRateLimit", limits.incomingRateLimit, -1.0f, -1.0f);
    node.getOr("incomingMaxConnections", limits.incomingMaxConnections, 0xFFFFFFFFu);
    node.getOr("outgoingLimitActive", limits.outgoingLimitActive, false);
    node.getOr("outgoingRateLimit", limits.outgoingRateLimit, -1.0f, -1.0f);
    node.getOr("borrowIncoming", limits.borrowIncoming, false);
    node.getOr("borrowOutgoing", limits.borrowOutgoing, false);
}

namespace {

void readUser(const qv::JsonNode& node, ServerInfo& info)
{
    const qv::JsonNode* user = node.childByKey("user");
    // Without a "user" object no rights are assumed: permissions become 0 and both role flags
    // false. userId is not touched and keeps what the reset gave it.
    if (!user) {
        info.sandboxed = false;
        info.permissions = 0;
        info.superuser = false;
        info.wrangler = false;
        return;
    }
    user->getOr("sandboxed", info.sandboxed, false, false);
    user->get("userId", info.userId);
    user->getOr("permissions", info.permissions, uint64_t(0), uint64_t(0));
    user->getOr("superuser", info.superuser, false, false);
    user->getOr("wrangler", info.wrangler, false, false);
}

void readReceiver(const qv::JsonNode& node, ServerInfo& info)
{
    const qv::JsonNode* receiver = node.childByKey("receiver");
    // Returning early is enough here because readServerInfo has already put the default values in
    // place.
    if (!receiver)
        return;
    receiver->get("receiverPort", info.receiverPort);
    receiver->get("authRequired", info.authRequired);
    receiver->get("socketSendBufferSize", info.socketSendBufferSize);
    receiver->get("socketRecvBufferSize", info.socketRecvBufferSize);
}

void readSchedulerLimits(const qv::JsonNode& node, ServerInfo& info)
{
    const qv::JsonNode* limits = node.childByKey("bandwidthLimits");
    if (!limits)
        return;
    readBandwidthLimits(*limits, info.bandwidthLimits);
    // These counts come from the same JSON object as the rates but are stored in ServerInfo
    // itself, not in its bandwidthLimits member.
    limits->get("maxConcurrentTransfers", info.maxConcurrentTransfers);
    limits->get("maxTransfersPerDestination", info.maxTransfersPerDestination);
    limits->get("maxConcurrentWeblinks", info.maxConcurrentWeblinks);
    limits->get("maxWeblinksPerDestination", info.maxWeblinksPerDestination);
}

} // namespace

void readServerInfo(const qv::JsonNode& node, ServerInfo& info)
{
    // Must stay first: the helpers may leave members untouched, and a reused object would
    // otherwise keep values from an earlier answer.
    info = ServerInfo();
    node.get("apiVersion", info.apiVersion);
    node.get("version", info.version);
    node.get("revision", info.revision);
    node.get("apiControlPort", info.apiControlPort);
    node.get("serverId", info.serverId);
    node.get("serverUid", info.serverUid);
    node.get("hostName", info.hostName);
    node.get("serverName", info.serverName);
    node.get("serverPlatform", info.serverPlatform);
    node.get("publicKey", info.publicKey);
    node.getOr("serverExternalAddress", info.serverExternalAddress, "", "");
    // The helpers fill separate members, so their order among themselves does not matter.
    readUser(node, info);
    node.get("multiplexAvailable", info.multiplexAvailable);
    node.get("sharedTokensAvailable", info.sharedTokensAvailable);
    node.getOr("serverWebShareUrl", info.serverWebShareUrl, "", "");
    node.get("serverWebShareWarnSize", info.serverWebShareWarnSize);
    readReceiver(node, info);
    readSchedulerLimits(node, info);
}

} // namespace zx::velmorant
