// Reading a server's description from getServerInfo replies.
#include "apiclient/ServerInfo.h"

#include "arch/JsonReader.h"

#include <gtest/gtest.h>

using namespace zx::velmorant;

namespace {

// Parses the text and fills a new ServerInfo from its root. The parsed document goes away with the
// reader on return, so nothing in the result may still depend on it.
ServerInfo read(const std::string& text)
{
    JsonReader reader;
    EXPECT_TRUE(reader.parse(text));
    ServerInfo info;
    // Set beforehand so that an empty certificate afterwards proves the reader cleared it, and did
    // not merely leave it alone.
    info.certificatePem = "left over";
    readServerInfo(*reader.root(), info);
    return info;
}

TEST(ServerInfoReader, ReadsEveryMember)
{
    // Neighbouring numbers differ, such as 3, 4, 5 and 6 for the transfer and weblink limits, so
    // two swapped members would be noticed. The nesting of the reply is not kept: "user" and
    // "receiver" are flattened into ServerInfo, and "bandwidthLimits" is split between its own
    // structure and ServerInfo.
    const ServerInfo info = read(R"({"apiVersion": 70, "version": "3.0.0", "revision": 2651, "apiControlPort": 8886,
        "serverId": "VM-1", "serverUid": "u1", "hostName": "h", "serverName": "n", "serverPlatform": "Linux_x64",
        "publicKey": "k", "serverExternalAddress": "1.2.3.4", "serverWebShareUrl": "https://w",
        "serverWebShareWarnSize": 5000000000, "multiplexAvailable": true, "sharedTokensAvailable": true,
        "user": {"userId": "ann", "sandboxed": true, "superuser": true, "wrangler": true,
                 "permissions": 1152921504606846976},
        "receiver": {"receiverPort": 9000, "authRequired": true, "socketSendBufferSize": 1,
                     "socketRecvBufferSize": 2},
        "bandwidthLimits": {"incomingLimitActive": true, "outgoingLimitActive": true, "borrowIncoming": true,
                            "borrowOutgoing": true, "incomingMaxConnections": 7, "incomingRateLimit": 1000.5,
                            "outgoingRateLimit": 2000, "maxConcurrentTransfers": 3,
                            "maxTransfersPerDestination": 4, "maxConcurrentWeblinks": 5,
                            "maxWeblinksPerDestination": 6}})");
    EXPECT_EQ(info.apiVersion, 70u);
    EXPECT_EQ(info.version, "3.0.0");
    EXPECT_EQ(info.revision, 2651u);
    EXPECT_EQ(info.apiControlPort, 8886);
    EXPECT_EQ(info.serverId, "VM-1");
    EXPECT_EQ(info.serverUid, "u1");
    EXPECT_EQ(info.hostName, "h");
    EXPECT_EQ(info.serverName, "n");
    EXPECT_EQ(info.serverPlatform, "Linux_x64");
    EXPECT_EQ(info.publicKey, "k");
    EXPECT_EQ(info.serverExternalAddress, "1.2.3.4");
    EXPECT_EQ(info.serverWebShareUrl, "https://w");
    // Larger than 32 bits can hold: cut to 32 bits, 5000000000 would read as 705032704.
    EXPECT_EQ(info.serverWebShareWarnSize, 5000000000u);
    EXPECT_TRUE(info.multiplexAvailable);
    EXPECT_TRUE(info.sharedTokensAvailable);
    EXPECT_EQ(info.userId, "ann");
    EXPECT_TRUE(info.sandboxed && info.superuser && info.wrangler);
    // The number in the text is 2 to the power of 60. Cut to 32 bits it would be 0, and the
    // permission would silently vanish.
    EXPECT_EQ(info.permissions, uint64_t(1) << 60);
    EXPECT_EQ(info.receiverPort, 9000);
    EXPECT_TRUE(info.authRequired);
    EXPECT_EQ(info.socketSendBufferSize, 1u);
    EXPECT_EQ(info.socketRecvBufferSize, 2u);
    EXPECT_TRUE(info.bandwidthLimits.incomingLimitActive && info.bandwidthLimits.outgoingLimitActive);
    EXPECT_TRUE(info.bandwidthLimits.borrowIncoming && info.bandwidthLimits.borrowOutgoing);
    EXPECT_EQ(info.bandwidthLimits.incomingMaxConnections, 7u);
    // The half shows that the rate is not read as a whole number.
    EXPECT_FLOAT_EQ(info.bandwidthLimits.incomingRateLimit, 1000.5f);
    EXPECT_FLOAT_EQ(info.bandwidthLimits.outgoingRateLimit, 2000.0f);
    // These four limits arrive inside "bandwidthLimits" but are stored directly in ServerInfo.
    EXPECT_EQ(info.maxConcurrentTransfers, 3u);
    EXPECT_EQ(info.maxTransfersPerDestination, 4u);
    EXPECT_EQ(info.maxConcurrentWeblinks, 5u);
    EXPECT_EQ(info.maxWeblinksPerDestination, 6u);
    // Only a caller holding the TLS connection knows the certificate.
    EXPECT_TRUE(info.certificatePem.empty());
}

TEST(ServerInfoReader, AbsentAndNullMembersGiveTheDefaults)
{
    // Mixes both ways of leaving a value out: the two addresses and the incoming rate are null,
    // while the user, the receiver and the outgoing rate are absent.
    const ServerInfo info = read(R"({"apiVersion": 43, "serverExternalAddress": null, "serverWebShareUrl": null,
        "bandwidthLimits": {"incomingRateLimit": null}})");
    EXPECT_EQ(info.apiVersion, 43u);
    EXPECT_TRUE(info.serverExternalAddress.empty());
    EXPECT_TRUE(info.serverWebShareUrl.empty());
    EXPECT_FALSE(info.sandboxed || info.superuser || info.wrangler);
    EXPECT_EQ(info.permissions, 0u);
    EXPECT_EQ(info.receiverPort, 0);
    // An omitted rate is -1 and not 0, so code that uses it has to test for the negative value
    // before calculating.
    EXPECT_EQ(info.bandwidthLimits.incomingRateLimit, -1.0f);
    EXPECT_EQ(info.bandwidthLimits.outgoingRateLimit, -1.0f);
    // An omitted connection limit is the largest 32-bit number, 4294967295; adding 1 to it in 32
    // bits would wrap to 0.
    EXPECT_EQ(info.bandwidthLimits.incomingMaxConnections, 0xFFFFFFFFu);
}

TEST(ServerInfoReader, NullRolesReadAsFalse)
{
    // Here the "user" object exists and its members are null, which is a different case from the
    // object being absent. The nulls must not stop userId from being read, and must not grant a
    // role.
    const ServerInfo info = read(R"({"user": {"userId": "u", "sandboxed": null, "superuser": null,
        "wrangler": null, "permissions": null}})");
    EXPECT_EQ(info.userId, "u");
    EXPECT_FALSE(info.sandboxed || info.superuser || info.wrangler);
    EXPECT_EQ(info.permissions, 0u);
}

} // namespace
