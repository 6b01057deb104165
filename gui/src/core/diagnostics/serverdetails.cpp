/*
 * Reads a server's information from JSON into ServerDetails and turns such a record into HTML
 * report lines. parseServerDetails reads the top-level values first, then the optional "receiver"
 * and "user" members. serverDetailsReport works from the filled record alone; it leaves out the
 * public key and the permissions.
 */
#include "core/diagnostics/serverdetails.h"

namespace {

// A throwing copy, so that a value of the wrong kind ends the stage instead of passing unseen.
qv::JsonNode throwingCopy(const qv::JsonNode& node)
{
    qv::JsonNode copy(node);
    copy.enableExceptions();
    return copy;
}

} // namespace

// Reads into a local list first, so ports is replaced only once the list has been read. A list
// takes precedence over the single value, and with neither present ports keeps its content.
void readReceiverPorts(const qv::JsonNode* receiver, std::vector<uint16_t>& ports)
{
    if (!receiver)
        return;
    std::vector<uint16_t> list;
    if (receiver->get("receiverPorts", list)) {
        ports = list;
        return;
    }
    uint16_t single = 0;
    if (receiver->get("receiverPort", single))
        ports = {single};
}

// Fields are filled one after another straight into details, so a value that throws leaves the
// earlier ones already set. The caller must not take a record as complete after an exception.
void parseServerDetails(const qv::JsonNode& info, ServerDetails& details)
{
    const qv::JsonNode node = throwingCopy(info);
    node.get("apiVersion", details.apiVersion);
    node.get("apiControlPort", details.apiControlPort);
    node.get("serverId", details.serverId);
    node.get("serverName", details.serverName);
    node.get("version", details.version);
    node.get("revision", details.revision);
    node.get("serverPlatform", details.platform);
    node.get("sharedTokensAvailable", details.sharedTokensAvailable);
    node.get("APITokensAvailable", details.apiTokensAvailable);
    node.get("multiplexAvailable", details.multiplexAvailable);
    node.get("publicKey", details.publicKey);
    // An absent "receiver" is accepted: the ports, buffer sizes and auth flag then keep what the
    // caller put there.
    if (const qv::JsonNode* receiver = node.childByKey("receiver")) {
        receiver->get("authRequired", details.receiverAuthRequired);
        readReceiverPorts(receiver, details.receiverPorts);
        receiver->get("socketSendBufferSize", details.socketSendBufferSize);
        receiver->get("socketRecvBufferSize", details.socketRecvBufferSize);
    }
    if (const qv::JsonNode* user = node.childByKey("user"))
        user->get("permissions", details.permissions);
}

namespace {

QString esc(const std::string& text)
{
    return QString::fromStdString(text).toHtmlEscaped();
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

QString serverDetailsReport(const ServerDetails& d, int minimumApiVersion)
{
    QString ports;
    // Each port is followed by a space, so 5000 and 5001 give "5000 5001 " and an empty list gives
    // an empty value.
    for (const uint16_t port : d.receiverPorts)
        ports += QString::number(port) + QLatin1Char(' ');
    QString text = QStringLiteral("api version: %1 (client requires at least %2)").arg(d.apiVersion).arg(minimumApiVersion);
    text += QStringLiteral("<br>api control port: %1").arg(d.apiControlPort);
    text += QStringLiteral("<br>receiver port(s): %1").arg(ports);
    text += QStringLiteral("<br>receiver auth required: %1").arg(yesNo(d.receiverAuthRequired));
    // Each line is formatted before it is appended, so a "%1" inside a server's text is never
    // taken for a place to fill.
    text += QStringLiteral("<br>server id: %1").arg(esc(d.serverId));
    text += QStringLiteral("<br>server name: %1").arg(esc(d.serverName));
    text += QStringLiteral("<br>server version: %1").arg(esc(d.version));
    text += QStringLiteral("<br>server build revision: %1").arg(d.revision);
    text += QStringLiteral("<br>server platform: %1").arg(esc(d.platform));
    text += QStringLiteral("<br>multiplex available: %1").arg(yesNo(d.multiplexAvailable));
    text += QStringLiteral("<br>shared tokens available: %1").arg(yesNo(d.sharedTokensAvailable));
    text += QStringLiteral("<br>API tokens available: %1").arg(yesNo(d.apiTokensAvailable));
    // Zero is the field's default and stands for a size the server did not report, so no
    // absorption time is worked out from it.
    if (d.socketRecvBufferSize != 0) {
        // Bytes to bits, divided by 1 Gb/s, in milliseconds: 4194304 bytes are 33554432 bits,
        // about 33.55 ms, shown as 34.
        const double absorptionMs = double(d.socketRecvBufferSize) * 8 / 1000000000.0 * 1000;
        text += QStringLiteral("<br>socket buffer sizes: send=%L1 bytes; recv=%L2 bytes (that machine's OS ceiling; "
                               "~%3 ms of absorption at 1 Gb/s)")
                    .arg(d.socketSendBufferSize)
                    .arg(d.socketRecvBufferSize)
                    .arg(absorptionMs, 0, 'f', 0);
    } else {
        text += QStringLiteral("<br>socket buffer sizes: send=%L1 bytes; recv=not reported").arg(d.socketSendBufferSize);
    }
    return text;
}
