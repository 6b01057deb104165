// Destinations: the receiving servers a sender's transfers go to.

#include "server/commands/allcommands.h"

#include "server/commandcontext.h"
#include "server/commandparameters.h"
#include "server/commandregistry.h"
#include "server/serverstate.h"
#include "server/session.h"
#include "server/transfer/objectid.h"
#include "server/transfer/transfercaller.h"
#include "server/transfer/transfermanager.h"

#include "arch/JsonWriter.h"
#include "arch/NetAddress.h"
#include "arch/Time.h"

namespace {

// 4 << 20 is 4 * 1048576 = 4194304 bytes. It is reported when the server options leave
// dataBufferBytes at zero.
constexpr uint64_t kSocketBufferSize = 4 << 20;
// One text serves both an unknown id and an id the caller may not use, so the answer does not
// reveal that somebody else's destination exists.
const char kNoSuchDestination[] = "No such destination.";

// Writes a key and its object, so the caller must have an object open. The creation reply and the
// full record both use it, which keeps the two shapes equal.
void writeTransferDefaults(JsonWriter& writer, const Destination& destination)
{
    writer.Key("transferDefaults");
    writer.StartObject();
    writer.Key("transport");
    writer.String(destination.transport);
    writer.EndObject();
}

// A destination without an address reaches its receiver only while that receiver holds a live
// registration here that the destination's owner has authorised (or the test knob says so).
bool receiverRegistered(ServerState& server, const Destination& destination)
{
    // A destination with an address needs no registration, so it counts as registered without
    // looking at the receivers.
    if (!destination.reverse)
        return true;
    // A negative knob switches the override off. With a knob of 2, poll counts 0 and 1 fall
    // through to the live check below, and a count of 2 or more answers true. With 0 the answer is
    // true from the start. The sign is tested first because the cast would turn a negative knob
    // into a huge count.
    const int knob = server.options().reverseRegistrationPolls;
    if (knob >= 0 && destination.polls >= static_cast<uint32_t>(knob))
        return true;
    ReverseReceivers& receivers = server.transfers()->reverseReceivers();
    // Both conditions must hold: a live registration under the key is not enough unless this
    // destination's owner is authorised for it.
    return receivers.isLive(destination.publicKey) && receivers.authorized(destination.publicKey, destination.owner);
}

// The time and the registration state are passed in rather than looked up here, so a list can give
// its records one common snapshot time and the writer needs no access to the server.
void writeDestination(JsonWriter& writer, const Destination& destination, uint64_t now, bool registered)
{
    writer.StartObject();
    writer.Key("destinationId");
    writer.String(destination.destinationId);
    writer.Key("owner");
    writer.String(destination.owner);
    writer.Key("lastDestinationServerId");
    writer.String(destination.lastDestinationServerId);
    writer.Key("destinationAddress");
    writer.String(destination.address);
    writer.Key("destinationIP");
    writer.String(destination.ip);
    writer.Key("destinationPort");
    writer.Uint(destination.port);
    // The same port goes out under two keys, since a destination stores just one.
    writer.Key("tcpDataPort");
    writer.Uint(destination.port);
    writer.Key("snapshotTime");
    writer.Uint64(now);
    writer.Key("lastSendTime");
    writer.Uint64(destination.lastSendTime);
    writer.Key("lastRecvTime");
    writer.Uint64(destination.lastRecvTime);
    writer.Key("sendRateAverage");
    writer.Double(destination.sendRateAverage);
    writer.Key("sendRateMax");
    writer.Double(destination.sendRateMax);
    writer.Key("authenticateDestination");
    writer.Bool(destination.authenticate);
    writer.Key("exclusive");
    writer.Bool(destination.exclusive);
    writer.Key("permanent");
    writer.Bool(destination.permanent);
    writer.Key("receiverRegistered");
    writer.Bool(registered);
    writeTransferDefaults(writer, destination);
    writer.EndObject();
}

// Wall clock time in microseconds, used for creation and snapshot times. The clock can be set
// back, so the difference of two readings is not a reliable duration.
uint64_t now()
{
    return static_cast<uint64_t>(wallClockMicroseconds());
}

// The caller's own destination, or nothing.
std::optional<Destination> visibleDestination(const TransferCaller& caller, const std::string& id)
{
    // Works on a copy of the record, so a caller has to go back to the manager by id to change
    // anything.
    std::optional<Destination> destination = caller.manager().destination(id);
    if (destination && !caller.mayUse(destination->owner, destination->linkToken))
        return std::nullopt;
    return destination;
}

// Each destination lets transfers connect to an address of the caller's choice: a login or a
// link may make only so many a minute. The machine owner's own logins are not bounded.
bool mayCreateDestination(CommandContext& context)
{
    const Session& session = context.session();
    const Session::State state = session.state();
    // The exemption for the machine owner requires an empty token as well as the matching user
    // name, so a session that carries a token is counted even when it belongs to that same user.
    if (session.inherited() || (state.token.empty() && state.user && state.user->name == context.server().localUser().name))
        return true;
    // Taking from the allowance is what counts the attempt; a false result means that this login
    // key has used up its share for now.
    return context.server().rates().destinations().take(session.loginKey());
}

// Reads and checks the parameters, takes from the rate allowance, settles whether the destination
// is reverse, resolves the address if there is one, and only then hands the finished record to the
// manager. A failure on the way leaves no half-made destination behind.
CommandResult createDestination(CommandContext& context)
{
    TransferCaller caller(context);
    CommandParameters parameters(context.parameters());
    Destination destination;
    destination.address = parameters.requiredString("destinationAddress");
    const std::optional<double> rate = parameters.optionalDouble("sendRateMax");
    // The upper limit makes the later casts to uint16_t lossless.
    const std::optional<uint64_t> port = parameters.optionalUnsigned("destinationPort", 65535);
    destination.authenticate = parameters.optionalBool("authenticateDestination").value_or(false);
    destination.publicKey = parameters.optionalString("destinationPublicKey").value_or("");
    destination.exclusive = parameters.optionalBool("exclusive").value_or(false);
    destination.permanent = parameters.optionalBool("permanent").value_or(false);
    parameters.check();
    // Comes before the address is resolved, so attempts whose lookup fails use up the allowance
    // too.
    if (!mayCreateDestination(context))
        return CommandResult::failure("Too many destinations were created in a short time; try again in a minute.");
    const ServerOptions& options = context.server().options();
    // An empty address is what makes a destination reverse. The flag decides below whether a key
    // is mandatory and whether anything is resolved.
    destination.reverse = destination.address.empty();
    if (destination.reverse && destination.publicKey.empty())
        return CommandResult::failure("A destination without an address is found by its key (\"destinationPublicKey\").");
    // The receiver that dials in proves its key on the data connection, whatever the caller asked.
    if (destination.reverse)
        destination.authenticate = true;
    // A missing port and port 0 are refused alike, for reverse destinations too.
    if (!port || *port == 0)
        return CommandResult::failure("A destination needs its receive port (\"destinationPort\").");
    // Reverse destinations have already shown a key by now, so this catches callers who gave an
    // address and asked for authentication without a key.
    if (destination.authenticate && destination.publicKey.empty())
        return CommandResult::failure("Authenticating a destination needs its public key (\"destinationPublicKey\").");
    if (!destination.reverse) {
        zx::NetAddress resolved;
        std::string error;
        if (!context.server().resolver().resolve(destination.address, static_cast<uint16_t>(*port), &resolved, &error))
            return CommandResult::failure("Cannot resolve the destination address " + destination.address + ": " + error);
        // The address stays as the caller wrote it, while ip records what it resolved to at
        // creation.
        destination.ip = resolved.hostText();
    }
    destination.destinationId = makeObjectId("D");
    // Owner and link token are stored together because visibleDestination and getDestinations pass
    // both to mayUse when they decide who may see the record.
    destination.owner = caller.userName();
    destination.linkToken = caller.linkToken();
    destination.port = static_cast<uint16_t>(*port);
    // An absent, zero or negative rate selects the server's default: -5 and 0 both give
    // defaultSendRate, 2.5 stays 2.5.
    destination.sendRateMax = rate && *rate > 0 ? *rate : options.defaultSendRate;
    destination.transport = "auto";
    destination.creationTime = now();
    caller.manager().addDestination(destination);
    const bool registered = receiverRegistered(context.server(), destination);
    const uint64_t sendBuffer = options.dataBufferBytes ? options.dataBufferBytes : kSocketBufferSize;
    // Captures copies, so the writer does not depend on this function's locals.
    return CommandResult::ok([destination, registered, sendBuffer](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("destinationId");
        writer.String(destination.destinationId);
        writer.Key("receiverRegistered");
        writer.Bool(registered);
        writer.Key("socketSendBufferSize");
        writer.Uint64(sendBuffer);
        writeTransferDefaults(writer, destination);
        writer.EndObject();
    });
}

CommandResult getDestination(CommandContext& context)
{
    TransferCaller caller(context);
    CommandParameters parameters(context.parameters());
    const std::string id = parameters.requiredString("destinationId");
    parameters.check();
    // Permission is settled before pollDestination is called, so a caller without access never
    // polls somebody else's destination.
    if (!visibleDestination(caller, id))
        return CommandResult::failure(kNoSuchDestination);
    // The record can disappear between the two lookups, so the result is tested again. This newer
    // copy is the one that is judged and written.
    const std::optional<Destination> destination = caller.manager().pollDestination(id);
    if (!destination)
        return CommandResult::failure(kNoSuchDestination);
    const bool registered = receiverRegistered(context.server(), *destination);
    return CommandResult::ok([destination = *destination, registered](JsonWriter& writer) {
        writeDestination(writer, destination, now(), registered);
    });
}

// Reads the records through destinations() and not pollDestination, so listing does not go through
// the polling call that getDestination makes.
CommandResult getDestinations(CommandContext& context)
{
    TransferCaller caller(context);
    std::vector<Destination> list;
    for (Destination& destination : caller.manager().destinations()) {
        if (caller.mayUse(destination.owner, destination.linkToken))
            list.push_back(std::move(destination));
    }
    // Runs parallel to list: registered[i] belongs to list[i]. It has to be filled before list is
    // moved into the writer below.
    std::vector<bool> registered;
    for (const Destination& destination : list)
        registered.push_back(receiverRegistered(context.server(), destination));
    return CommandResult::ok([list = std::move(list), registered = std::move(registered)](JsonWriter& writer) {
        // Read once so that all records in the reply carry the same snapshotTime.
        const uint64_t snapshot = now();
        writer.StartArray();
        for (size_t i = 0; i < list.size(); ++i)
            writeDestination(writer, list[i], snapshot, registered[i]);
        writer.EndArray();
    });
}

CommandResult deleteDestination(CommandContext& context)
{
    TransferCaller caller(context);
    CommandParameters parameters(context.parameters());
    const std::string id = parameters.requiredString("destinationId");
    parameters.check();
    // The order matters: removal is tried only after the caller's right to the destination is
    // established. If another request removed it in between, the answer is the same failure.
    if (!visibleDestination(caller, id) || !caller.manager().removeDestination(id))
        return CommandResult::failure(kNoSuchDestination);
    return CommandResult::ok();
}

CommandResult updateTransferDefaults(CommandContext& context)
{
    TransferCaller caller(context);
    CommandParameters parameters(context.parameters());
    const std::string id = parameters.requiredString("destinationId");
    const std::optional<std::string> transport = parameters.optionalString("transport");
    parameters.check();
    if (!visibleDestination(caller, id))
        return CommandResult::failure(kNoSuchDestination);
    // Without a transport nothing changes and the command still succeeds, provided that the
    // destination is visible to the caller.
    if (transport)
        caller.manager().setDestinationTransport(id, *transport);
    return CommandResult::ok();
}

} // namespace

// The handlers have internal linkage, so the entries added here are how the rest of the server
// reaches them. The strings are the names that clients send.
void registerDestinationCommands(CommandRegistry& registry)
{
    registry.add({"send.createDestination", CommandAccess::LoggedIn, false, createDestination});
    registry.add({"send.getDestination", CommandAccess::LoggedIn, false, getDestination});
    registry.add({"send.getDestinations", CommandAccess::LoggedIn, false, getDestinations});
    registry.add({"send.deleteDestination", CommandAccess::LoggedIn, false, deleteDestination});
    registry.add({"send.updateTransferDefaults", CommandAccess::LoggedIn, false, updateTransferDefaults});
}
