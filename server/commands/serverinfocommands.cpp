// What the server tells about itself.

#include "server/commands/allcommands.h"

#include "server/commandcontext.h"
#include "server/commandregistry.h"
#include "server/configstore.h"
#include "server/licensetexts.h"
#include "server/serverstate.h"
#include "server/session.h"
#include "server/transfer/transfermanager.h"

#include "arch/JsonWriter.h"

#include <algorithm>
#include <vector>

namespace {

const char kServerVersion[] = "3.0.0";
constexpr uint32_t kServerRevision = 2651;
const char kServerPlatform[] = "Linux_x64";
// 4 << 20 is 4194304 bytes, reported for both socket buffers when the options set no size.
constexpr uint64_t kSocketBufferSize = 4 << 20;

// Writes the "user" member into an object the caller has open. The keys are present without a
// login too, with empty strings, false and 0 as their values; only localAuthKey is left out when
// it does not apply.
void writeUser(JsonWriter& writer, const ServerState& server, const Session& session)
{
    // One copy of the state serves all the fields, so a login that happens meanwhile cannot mix
    // two states in one answer.
    const Session::State state = session.state();
    writer.Key("user");
    writer.StartObject();
    writer.Key("authed");
    writer.Bool(state.user.has_value());
    // Servers before API 19 spelled the key in lower case.
    writer.Key(server.options().apiVersion >= 19 ? "userName" : "username");
    writer.String(state.user ? state.user->name : std::string());
    writer.Key("userId");
    writer.String(state.user ? state.user->userId : std::string());
    writer.Key("sandboxed");
    writer.Bool(state.user && state.user->sandboxed);
    writer.Key("superuser");
    writer.Bool(state.superuser);
    writer.Key("wrangler");
    writer.Bool(state.wrangler);
    writer.Key("permissions");
    writer.Uint64(state.user ? state.user->permissions : 0);
    writer.Key("tokenSession");
    writer.String(state.tokenSession);
    // The address alone: the client offers it as a link's host, with the server's API port.
    writer.Key("clientAddress");
    writer.String(session.clientHost());
    // Only the launching client learns the key with which its background connections log in.
    if (session.inherited()) {
        writer.Key("localAuthKey");
        writer.String(server.localAuthKey());
    }
    writer.EndObject();
}

// An account sees the registrations it asked for; a superuser and the machine owner see them all.
bool seesRegistration(const ServerState& server, const Session& session, const ServerConfig& config,
                      const std::string& address)
{
    const Session::State state = session.state();
    if (session.inherited() || state.superuser || (state.user && state.user->name == server.localUser().name))
        return true;
    // An address without recorded owners is seen only by those let through above. With the owners
    // {ann} for an address, ann sees it and another plain account does not.
    const auto owners = config.registrationOwners.find(address);
    return state.user && owners != config.registrationOwners.end() && owners->second.count(state.user->name) != 0;
}

void writeRegistrations(JsonWriter& writer, const ServerState& server, const Session& session,
                        const ServerConfig& config)
{
    writer.Key("registrations");
    writer.StartArray();
    for (const std::string& address : config.registrations) {
        if (!seesRegistration(server, session, config, address))
            continue;
        writer.StartObject();
        writer.Key("address");
        writer.String(address);
        writer.Key("registered");
        // Without a transfer manager nothing can be registered, so the address is still listed,
        // but as false.
        writer.Bool(server.transfers() && server.transfers()->registrations().registered(address));
        writer.EndObject();
    }
    writer.EndArray();
}

// The receive ports as reported: the real one, or what a test asked for.
void writeReceiverPorts(JsonWriter& writer, const ServerOptions& options, uint16_t port)
{
    // An empty setting reports the real port under both keys, "port-only" leaves out the list,
    // "none" leaves out both keys, and anything else is read as a comma-separated list of ports.
    const std::string& knob = options.receiverPorts;
    if (knob == "none")
        return;
    std::vector<unsigned> ports;
    if (knob.empty() || knob == "port-only") {
        ports.push_back(port);
    } else {
        // For "7000,7001" the first comma is at 4, giving 7000 and start 5. No further comma is
        // found, so min() yields the length 9, giving 7001 and start 10, which ends the loop.
        for (size_t start = 0; start < knob.size();) {
            const size_t comma = std::min(knob.find(',', start), knob.size());
            ports.push_back(static_cast<unsigned>(std::stoul(knob.substr(start, comma - start))));
            start = comma + 1;
        }
    }
    writer.Key("receiverPort");
    // The list is never empty here: the first branch adds a port, and the loop runs at least once
    // for a setting that is not empty. The first port listed is the one reported as the single
    // port.
    writer.Uint(ports.front());
    if (knob == "port-only")
        return;
    writer.Key("receiverPorts");
    writer.StartArray();
    for (const unsigned each : ports)
        writer.Uint(each);
    writer.EndArray();
}

void writeReceiver(JsonWriter& writer, const ServerState& server, const Session& session, const ServerConfig& config)
{
    // One TCP port receives every transfer; it is the port the receiver actually listens on.
    const ServerOptions& options = server.options();
    // Port 0 stands for a server that has no transfer manager.
    const uint16_t port = server.transfers() ? server.transfers()->receiverPort() : 0;
    const uint64_t bufferSize = options.dataBufferBytes ? options.dataBufferBytes : kSocketBufferSize;
    writer.Key("receiver");
    writer.StartObject();
    writeReceiverPorts(writer, options, port);
    writer.Key("tcpDataPort");
    // This switch affects tcpDataPort alone; the keys written by writeReceiverPorts keep their
    // values.
    writer.Uint(options.noTcpDataPort ? 0 : port);
    writer.Key("authRequired");
    writer.Bool(true);
    writer.Key("socketSendBufferSize");
    writer.Uint64(bufferSize);
    writer.Key("socketRecvBufferSize");
    writer.Uint64(bufferSize);
    // Which servers this one registers with is for its accounts, not for strangers or links.
    const Session::State state = session.state();
    // Two conditions are needed, because a session with a token can have a user as well and must
    // still not see the registrations.
    if (state.user && state.token.empty())
        writeRegistrations(writer, server, session, config);
    writer.EndObject();
}

// Both helpers write their members straight into the object opened here, so they must be called
// between its start and end, and their keys must not clash.
void writeBandwidthLimits(JsonWriter& writer, const ServerConfig& config)
{
    writer.Key("bandwidthLimits");
    writer.StartObject();
    writeBandwidthMembers(writer, config.bandwidth);
    writeSchedulerMembers(writer, config.scheduler);
    writer.EndObject();
}

void writeServerInfo(JsonWriter& writer, const ServerState& server, const Session& session,
                     const ServerConfig& config)
{
    const std::string& uid = server.identity().serverUid();
    writer.StartObject();
    writer.Key("apiVersion");
    writer.Uint(server.options().apiVersion);
    writer.Key("version");
    writer.String(kServerVersion);
    // With this option the key is missing altogether, not null, so a client must be able to do
    // without it.
    if (!server.options().infoWithoutRevision) {
        writer.Key("revision");
        writer.Uint(kServerRevision);
    }
    writer.Key("apiControlPort");
    writer.Uint(server.apiControlPort());
    writer.Key("serverUid");
    writer.String(uid);
    writer.Key("serverId");
    // Takes the first 12 characters of the uid: "0123456789abcdef" becomes "VM-0123456789ab". A
    // shorter uid would be used whole.
    writer.String("VM-" + uid.substr(0, 12));
    writer.Key("hostName");
    writer.String(server.hostName());
    writer.Key("serverName");
    writer.String(server.hostName());
    writer.Key("serverPlatform");
    writer.String(kServerPlatform);
    writer.Key("publicKey");
    writer.String(server.identity().publicKey());
    writer.Key("serverExternalAddress");
    // An address that is not configured is written as null and not as an empty string, and the key
    // is always there. The web share URL below follows the same rule.
    if (config.externalAddress.empty())
        writer.Null();
    else
        writer.String(config.externalAddress);
    writer.Key("serverWebShareUrl");
    if (server.options().webShareUrl.empty())
        writer.Null();
    else
        writer.String(server.options().webShareUrl);
    writer.Key("serverWebShareWarnSize");
    writer.Uint64(server.options().webShareWarnSize);
    writer.Key("multiplexAvailable");
    writer.Bool(false);
    writer.Key("sharedTokensAvailable");
    writer.Bool(true);
    writer.Key("APITokensAvailable");
    writer.Bool(true);
    writeUser(writer, server, session);
    writeReceiver(writer, server, session, config);
    writeBandwidthLimits(writer, config);
    writer.EndObject();
}

CommandResult getServerInfo(CommandContext& context)
{
    // The configuration is captured as one snapshot, so all parts of the answer agree even if it
    // changes meanwhile. The context is captured by reference, so the writer must run while the
    // context still exists.
    return CommandResult::ok([&context, config = context.server().config().snapshot()](JsonWriter& writer) {
        writeServerInfo(writer, context.server(), context.session(), config);
    });
}

CommandResult getThirdPartyLicenses(CommandContext&)
{
    return CommandResult::ok([](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("licenses");
        writer.StartObject();
        for (const auto& [name, text] : thirdPartyLicenseTexts()) {
            writer.Key(name);
            writer.String(text);
        }
        writer.EndObject();
        writer.EndObject();
    });
}

} // namespace

// getServerInfo answers before login, so whatever is added to it can be read by anyone who
// connects. Members meant for certain sessions need their own condition, as localAuthKey and the
// registrations have.
void registerServerInfoCommands(CommandRegistry& registry)
{
    registry.add({"getServerInfo", CommandAccess::Anyone, false, getServerInfo});
    registry.add({"getThirdPartyLicenses", CommandAccess::LoggedIn, false, getThirdPartyLicenses});
}
