// Outgoing and incoming transfers, their control commands and the event log.

#include "server/commands/allcommands.h"

#include "server/commandcontext.h"
#include "server/commandparameters.h"
#include "server/commandregistry.h"
#include "server/linksession.h"
#include "server/serverstate.h"
#include "server/transfer/datachannel.h"
#include "server/transfer/keyproof.h"
#include "server/transfer/objectid.h"
#include "server/transfer/transfercaller.h"
#include "server/transfer/transfermanager.h"

#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"
#include "arch/Time.h"

#include <algorithm>
#include <set>

namespace {

// One text serves both an unknown id and a transfer the caller may not use, so the answer does not
// reveal that someone else's transfer exists.
const char kNoSuchTransfer[] = "No such transfer.";
const char kDefaultFailMessage[] = "The transfer was failed on request.";
constexpr int kPingTimeoutMs = 10000;

// Wall clock time in microseconds, the unit of the request and snapshot times in this code. It can
// jump when the system clock is set.
uint64_t now()
{
    return static_cast<uint64_t>(wallClockMicroseconds());
}

// Returns null both when the manager knows no such id and when the transfer belongs to someone the
// caller may not act for. A caller of this function cannot tell the two cases apart and should not
// try to.
std::shared_ptr<SendTransfer> visibleTransfer(const TransferCaller& caller, const std::string& id)
{
    std::shared_ptr<SendTransfer> transfer = caller.manager().transfer(id);
    return transfer && caller.mayUse(transfer->owner, transfer->linkToken) ? transfer : nullptr;
}

// Reads "transferId" and finds the caller's transfer; refuses the command otherwise.
std::shared_ptr<SendTransfer> requestedTransfer(CommandContext& context, const TransferCaller& caller)
{
    CommandParameters parameters(context.parameters());
    const std::string id = parameters.requiredString("transferId");
    parameters.check();
    std::shared_ptr<SendTransfer> transfer = visibleTransfer(caller, id);
    // This helper returns a transfer and not a CommandResult, so the refusal leaves as an
    // exception. Nothing in the handlers here catches it; it passes through them to whatever runs
    // the command.
    if (!transfer)
        throw CommandRefusal{CommandResult::failure(kNoSuchTransfer)};
    return transfer;
}

// The answer holds a shared pointer, so the transfer outlives a deletion from the manager until
// the answer is written. Its state and the snapshot time are both taken when the lambda runs, not
// when the command was handled, which keeps the two in step.
CommandResult transferAnswer(const std::shared_ptr<SendTransfer>& transfer, bool withFileFlags,
                             bool extraFileFlag = false)
{
    return CommandResult::ok([transfer, withFileFlags, extraFileFlag](JsonWriter& writer) {
        transfer->write(writer, now(), withFileFlags, extraFileFlag);
    });
}

// A missing "userData" is fine and leaves the map empty. On failure the map may already hold the
// members read before the bad one: {"a": "x", "b": 5} can store "a" and then refuse "b". The
// caller therefore has to drop the map along with the request.
bool readUserData(const qv::JsonNode& parameters, std::map<std::string, std::string>* userData, std::string* error)
{
    const qv::JsonNode* node = parameters.childByKey("userData");
    if (!node)
        return true;
    if (node->kind() != qv::JsonNode::Mapping) {
        *error = "\"userData\" must be an object.";
        return false;
    }
    for (const auto& [key, value] : node->mapping()) {
        // Numbers, booleans and null are scalars too, so the tag has to be tested as well as the
        // kind; 5 is refused, "5" is accepted.
        if (value->kind() != qv::JsonNode::Scalar || value->scalarTag() != qv::JsonNode::String) {
            *error = "Every member of \"userData\" must be a string.";
            return false;
        }
        (*userData)[std::string(key)] = value->asString();
    }
    // The receiver keeps it too, and holds every sender to these bounds.
    *error = userDataProblem(*userData);
    // An empty text from userDataProblem means that the data is within bounds, so the same string
    // serves as the message and as the verdict.
    return error->empty();
}

// Works in three stages: read and check the parameters, look up the destination and the manifest,
// then fill in the transfer and hand it to the manager. Until addTransfer the object is known only
// here, so an early return just drops it. The failure returns stand before claimLinkDownload, so a
// request refused by them does not use up a download of the link.
CommandResult createTransfer(CommandContext& context)
{
    TransferCaller caller(context);
    CommandParameters parameters(context.parameters());
    const std::string destinationId = parameters.requiredString("destinationId");
    const std::string manifestId = parameters.requiredString("manifestId");
    auto transfer = std::make_shared<SendTransfer>();
    TransferSettings& settings = transfer->settings;
    settings.destinationPath = parameters.optionalString("destinationPath").value_or("");
    const std::string urgency = parameters.optionalString("urgency").value_or("medium");
    // A missing "transferFlags" means reading the source and writing the destination. An explicit
    // 0 is a given value and stays 0, because value_or fills in only for an absent one.
    settings.flags = static_cast<uint32_t>(
        parameters.optionalUnsigned("transferFlags", UINT32_MAX).value_or(kTransferReadSource | kTransferWriteDestination));
    // Checkpoints and the file time resolution mean nothing to this server's engine; the keys
    // are still checked for their type.
    parameters.optionalUnsigned("checkpointFrequencySeconds", UINT32_MAX);
    settings.userName = parameters.optionalString("userName").value_or("");
    settings.token = parameters.optionalString("token").value_or("");
    settings.password = parameters.optionalString("password").value_or("");
    parameters.optionalUnsigned("fileTimeResolutionMicroseconds");
    settings.timeoutSeconds = parameters.optionalDouble("timeoutSeconds").value_or(0);
    // The check comes after the last read and before the values are put to use, so a new parameter
    // has to be read above this line.
    parameters.check();
    std::string error;
    if (!readUserData(context.parameters(), &settings.userData, &error))
        return CommandResult::failure(error);
    // Built once, on the first call, and then shared by later calls. The comparison is exact, so
    // "High" is refused while "high" passes.
    static const std::set<std::string> kUrgencies = {"critical", "high", "medium", "low", "idle"};
    if (!kUrgencies.count(urgency))
        return CommandResult::failure("Unknown urgency \"" + urgency + "\"; use critical, high, medium, low or idle.");

    TransferManager& manager = caller.manager();
    // The manager returns the destination by value, so the permission test and the fields taken
    // from it below work on one consistent copy, even if the registered destination changes
    // meanwhile.
    const std::optional<Destination> destination = manager.destination(destinationId);
    if (!destination || !caller.mayUse(destination->owner, destination->linkToken))
        return CommandResult::failure("No such destination.");
    std::shared_ptr<const Manifest> manifest = manager.manifest(manifestId);
    // A download link sends the manifest it shares; anyone else only a manifest of their own.
    const std::optional<std::string> linked = downloadLinkManifest(context.server(), caller.session());
    if (!manifest || (!linked && !caller.mayUse(manifest->owner, manifest->linkToken)))
        return CommandResult::failure("No such manifest.");
    // The caller's own sandbox decides which source files can be reached. For a download link it
    // is replaced below by the resolver that comes with the claim.
    auto source = std::make_shared<SandboxResolver>(caller.access().sandbox());
    // Each transfer of a download link's manifest is one download of that link.
    if (linked)
        source = claimLinkDownload(context.server(), caller.session(), manifestId);

    // From here on the request is accepted. Owner and link token are the pair that mayUse compares
    // in the later commands, so they decide who can see and control this transfer.
    transfer->transferId = makeObjectId("X");
    transfer->owner = caller.userName();
    transfer->linkToken = caller.linkToken();
    transfer->destination = *destination;
    transfer->manifest = std::move(manifest);
    transfer->requestTime = now();
    transfer->sourceSandbox = std::move(source);
    // Urgency and rate limit belong to the state, not to the settings, as they can be changed
    // later with setUrgency and setSendRateMax. State is changed through update rather than
    // directly. The starting rate limit is the one of the destination.
    transfer->update([&](TransferState& s) {
        s.urgency = urgency;
        s.sendRateMax = destination->sendRateMax;
    });
    // Has to come after the fields are filled in: once added, the transfer can be found by other
    // commands and picked up by the manager.
    manager.addTransfer(transfer);
    // The answer needs just the id, so it captures a copy of that and does not keep the transfer
    // itself alive.
    const std::string id = transfer->transferId;
    return CommandResult::ok([id](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("transferId");
        writer.String(id);
        writer.EndObject();
    });
}

// The parameters are read in two passes: requestedTransfer handles "transferId", then the flag is
// read here. An unknown transfer is thus reported before a badly typed "getCompleteFlags".
CommandResult getTransfer(CommandContext& context)
{
    TransferCaller caller(context);
    const std::shared_ptr<SendTransfer> transfer = requestedTransfer(context, caller);
    CommandParameters parameters(context.parameters());
    const bool withFlags = parameters.optionalBool("getCompleteFlags").value_or(false);
    parameters.check();
    // This is the one place where the server option reaches the answer; waitForTransfer uses the
    // same writer but leaves the extra flag off.
    return transferAnswer(transfer, withFlags, context.server().options().wrongFlagsCount);
}

CommandResult getTransfers(CommandContext& context)
{
    TransferCaller caller(context);
    std::vector<std::shared_ptr<SendTransfer>> list;
    // Transfers of others are left out silently, so a caller who may use none gets an empty array
    // and not a failure.
    for (const auto& transfer : caller.manager().transfers()) {
        if (caller.mayUse(transfer->owner, transfer->linkToken))
            list.push_back(transfer);
    }
    return CommandResult::ok([list = std::move(list)](JsonWriter& writer) {
        // One time for the whole list, so that the entries can be compared with each other.
        const uint64_t snapshot = now();
        writer.StartArray();
        for (const auto& transfer : list)
            transfer->write(writer, snapshot, false);
        writer.EndArray();
    });
}

// A made-up web download that has been running for a while: the test knob's list.
void writeWebDownload(JsonWriter& writer, uint32_t index, uint64_t snapshot)
{
    constexpr uint64_t kTotal = 1000000;
    // The progress depends on the index alone: 0, 250000, 500000 and 750000 bytes for the indexes
    // 0 to 3, then 0 again for 4. It never reaches the total, which fits the fixed status
    // "sending".
    const uint64_t sent = kTotal / 4 * (index % 4);
    writer.StartObject();
    writer.Key("kind");
    writer.String("web");
    writer.Key("transferId");
    writer.String("W-test-" + std::to_string(index));
    writer.Key("owner");
    writer.String("admin");
    writer.Key("name");
    writer.String("shared-" + std::to_string(index) + ".zip");
    writer.Key("clientAddress");
    writer.String("127.0.0.9");
    writer.Key("route");
    // Odd indexes are single files and even ones archives, so a list of two or more contains both
    // routes.
    writer.String(index % 2 ? "file" : "archive");
    writer.Key("resumed");
    writer.Bool(false);
    writer.Key("errorMessage");
    writer.String("");
    writer.Key("bytesSent");
    writer.Uint64(sent);
    writer.Key("totalBytes");
    writer.Uint64(kTotal);
    writer.Key("urgency");
    writer.String("medium");
    writer.Key("sendRateMax");
    writer.Double(-1.0);
    writer.Key("transport");
    writer.String("tcp");
    writer.Key("transferThroughputRate");
    writer.Double(800.0);
    writer.Key("startTime");
    // Ten seconds before the snapshot, in microseconds.
    writer.Uint64(snapshot - 10000000);
    writer.Key("snapshotTime");
    writer.Uint64(snapshot);
    writer.Key("status");
    writer.String("sending");
    writer.EndObject();
}

// This server serves no web downloads itself: the list is empty unless a test asks for
// made-up ones, which only callers seeing every user's transfers may list.
CommandResult getWebDownloads(CommandContext& context)
{
    TransferCaller caller(context);
    const uint32_t count = context.server().options().webDownloads;
    if (count > 0 && !caller.seesAll())
        return CommandResult::failure("Listing web downloads needs the wrangler role.", "InsufficientPermissions");
    return CommandResult::ok([count](JsonWriter& writer) {
        const uint64_t snapshot = now();
        writer.StartArray();
        for (uint32_t i = 0; i < count; ++i)
            writeWebDownload(writer, i, snapshot);
        writer.EndArray();
    });
}

// The common frame of the commands that control an outgoing transfer. It makes sure that the
// caller may use the transfer, then calls the action with the manager, the id and a place for the
// error text. The action returns false after setting the error. It gets the id and not the object,
// and another command may have removed the transfer in between, so it must not count on finding
// it.
template <typename Action>
CommandResult onTransfer(CommandContext& context, Action action)
{
    TransferCaller caller(context);
    const std::shared_ptr<SendTransfer> transfer = requestedTransfer(context, caller);
    std::string error;
    if (!action(caller.manager(), transfer->transferId, &error))
        return CommandResult::failure(error);
    return CommandResult::ok();
}

CommandResult deleteTransfer(CommandContext& context)
{
    return onTransfer(context, [](TransferManager& manager, const std::string& id, std::string* error) {
        return manager.remove(id, error);
    });
}

CommandResult suspendTransfer(CommandContext& context)
{
    return onTransfer(context, [](TransferManager& manager, const std::string& id, std::string* error) {
        return manager.suspend(id, error);
    });
}

CommandResult resumeTransfer(CommandContext& context)
{
    return onTransfer(context, [](TransferManager& manager, const std::string& id, std::string* error) {
        return manager.resume(id, error);
    });
}

// The message is checked before the transfer is looked up, so a badly typed message is reported
// even for an unknown id. An empty message is treated like a missing one and replaced by the
// default.
CommandResult failTransfer(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    std::string message = parameters.optionalString("message").value_or("");
    parameters.check();
    if (message.empty())
        message = kDefaultFailMessage;
    // Capturing by reference is fine in these handlers, because onTransfer calls the action before
    // it returns and does not keep it.
    return onTransfer(context, [&message](TransferManager& manager, const std::string& id, std::string* error) {
        return manager.fail(id, message, error);
    });
}

// The urgency is passed on as given, without a comparison with the list in createTransfer. If
// manager.setUrgency refuses it, its error text becomes the answer.
CommandResult setUrgency(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const std::string urgency = parameters.requiredString("urgency");
    parameters.check();
    return onTransfer(context, [&urgency](TransferManager& manager, const std::string& id, std::string* error) {
        return manager.setUrgency(id, urgency, error);
    });
}

CommandResult setSendRateMax(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const std::optional<double> rate = parameters.optionalDouble("sendRateMax");
    parameters.check();
    // A rate of the wrong type is dealt with by check() above, so what is left here is an absent
    // one. It gets its own failure, because there is no default to fall back on; 0 counts as
    // present and is passed on.
    if (!rate)
        return CommandResult::failure("Missing \"sendRateMax\".");
    return onTransfer(context, [&rate](TransferManager& manager, const std::string& id, std::string* error) {
        return manager.setSendRateMax(id, *rate, error);
    });
}

// Does not return until the transfer has ended, has been deleted or the server stops, so it
// occupies its thread for that long. Permission is tested once, before the wait.
CommandResult waitForTransfer(CommandContext& context)
{
    TransferCaller caller(context);
    const std::shared_ptr<SendTransfer> transfer = requestedTransfer(context, caller);
    const std::shared_ptr<SendTransfer> ended = caller.manager().waitUntilFinal(transfer->transferId);
    // Null has two causes, told apart by the stop flag. If a transfer is deleted while the server
    // is already stopping, the answer names the shutdown.
    if (!ended)
        return CommandResult::failure(context.server().stopRequested() ? "The server is shutting down."
                                                                        : "The transfer was deleted.");
    return transferAnswer(ended, false);
}

// Asks the destination's receiver to prove its identity pingCount times.
CommandResult schedulePing(CommandContext& context)
{
    TransferCaller caller(context);
    CommandParameters parameters(context.parameters());
    const std::string id = parameters.requiredString("destinationId");
    // Read as a signed number so that zero and negative counts arrive here and are raised to 1
    // below, instead of needing an error of their own.
    const std::optional<int64_t> count = parameters.optionalSigned("pingCount");
    parameters.check();
    const std::optional<Destination> destination = caller.manager().destination(id);
    if (!destination || !caller.mayUse(destination->owner, destination->linkToken))
        return CommandResult::failure("No such destination.");
    DataChannel channel;
    std::string error;
    // One connection carries all the rounds. The whole exchange runs within this call, so the
    // answer comes after the last round, and the first round that goes wrong fails the command.
    if (!channel.connect(context.server().resolver(), destination->address, destination->port, kPingTimeoutMs, &error))
        return CommandResult::failure(error);
    // A missing count means 1; 0 and -5 become 1 as well, and 500 becomes 100. The upper bound
    // limits how long one command can keep the connection busy. The answer reports this adjusted
    // number.
    const int64_t pings = std::clamp<int64_t>(count.value_or(1), 1, 100);
    for (int64_t i = 0; i < pings; ++i) {
        // A new challenge for each round, so a signature made for an earlier round does not answer
        // this one.
        const std::string challenge = makeNonce();
        JsonWriter ping;
        ping.StartObject();
        ping.Key("type");
        // The first message on the connection has to introduce itself: a count of 3 sends "hello",
        // "ping", "ping".
        ping.String(i == 0 ? "hello" : "ping");
        ping.Key("challenge");
        ping.String(challenge);
        ping.EndObject();
        JsonReader reply;
        if (!channel.sendMessage(ping.getString()) || !channel.receiveMessage(reply, &error))
            return CommandResult::failure("No answer from the destination: " + error);
        std::string nonce;
        std::string signature;
        std::string binding;
        // The results of get are not looked at: a missing member leaves an empty string for the
        // proof check to judge. Without authentication nobody looks at them, and a reply that can
        // be received is enough to count as a response.
        reply.root()->get("nonce", nonce);
        reply.root()->get("signature", signature);
        // The binding value ties the proof to this very connection. It is fetched first because
        // the verification needs it, and a channel that cannot supply one counts as a failed
        // proof.
        if (destination->authenticate
            && !(channel.channelBinding(&binding)
                 && verifyIdentityProof(destination->publicKey, challenge, nonce, binding, signature)))
            return CommandResult::failure("The destination could not prove its identity.");
    }
    channel.close();
    return CommandResult::ok([pings](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("responses");
        writer.Int64(pings);
        writer.EndObject();
    });
}

// Incoming transfers

// An upload link reaches only the transfers that logged in with it, which write into its folder.
bool mayUseIncoming(const TransferCaller& caller, const RecvTransfer& transfer)
{
    return caller.mayUse(transfer.info.user, transfer.info.linkToken);
}

CommandResult recvGetTransfers(CommandContext& context)
{
    TransferCaller caller(context);
    CommandParameters parameters(context.parameters());
    const bool withInfo = parameters.optionalBool("getTransferInfo").value_or(false);
    parameters.check();
    std::vector<std::shared_ptr<RecvTransfer>> list;
    for (const auto& transfer : caller.manager().incoming()) {
        if (mayUseIncoming(caller, *transfer))
            list.push_back(transfer);
    }
    // The answer is an object with a "transfers" member, unlike getTransfers, which answers with a
    // bare array. The captured pointers keep the listed transfers alive until they are written.
    return CommandResult::ok([list = std::move(list), withInfo](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("transfers");
        writer.StartArray();
        for (const auto& transfer : list)
            transfer->write(writer, withInfo);
        writer.EndArray();
        writer.EndObject();
    });
}

// The counterpart of onTransfer for incoming transfers, with the same contract for the action. It
// finds the transfer by going through the manager's list, and returns the failure as a result
// instead of throwing a refusal.
template <typename Action>
CommandResult onIncoming(CommandContext& context, Action action)
{
    TransferCaller caller(context);
    CommandParameters parameters(context.parameters());
    const std::string id = parameters.requiredString("transferId");
    parameters.check();
    bool visible = false;
    // Id and permission have to match on the same entry. A match on the id alone is not enough,
    // and once an entry fits, the later ones cannot undo it.
    for (const auto& transfer : caller.manager().incoming())
        visible = visible || (transfer->info.transferId == id && mayUseIncoming(caller, *transfer));
    if (!visible)
        return CommandResult::failure(kNoSuchTransfer);
    std::string error;
    if (!action(caller.manager(), id, &error))
        return CommandResult::failure(error);
    return CommandResult::ok();
}

CommandResult recvDeleteTransfer(CommandContext& context)
{
    return onIncoming(context, [](TransferManager& manager, const std::string& id, std::string* error) {
        return manager.removeIncoming(id, error);
    });
}

CommandResult recvSuspendTransfer(CommandContext& context)
{
    return onIncoming(context, [](TransferManager& manager, const std::string& id, std::string* error) {
        return manager.suspendIncoming(id, error);
    });
}

CommandResult recvResumeTransfer(CommandContext& context)
{
    return onIncoming(context, [](TransferManager& manager, const std::string& id, std::string* error) {
        return manager.resumeIncoming(id, error);
    });
}

// Every transfer shares the one receive port, so it is always the idle one.
CommandResult getIdleReceiverPort(CommandContext& context)
{
    TransferCaller caller(context);
    const uint16_t port = caller.manager().receiverPort();
    return CommandResult::ok([port](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("idle_recv_port");
        writer.Uint(port);
        writer.EndObject();
    });
}

CommandResult getEventLog(CommandContext& context)
{
    TransferCaller caller(context);
    CommandParameters parameters(context.parameters());
    // Without bounds the window runs from 0 to the largest value and so spans the whole log.
    // Giving just one of them leaves the other side open.
    const uint64_t before = parameters.optionalUnsigned("before").value_or(UINT64_MAX);
    const uint64_t after = parameters.optionalUnsigned("after").value_or(0);
    parameters.check();
    // Stands after the parameter check, so wrong parameters still get their own error while this
    // option is on.
    if (context.server().options().eventLogFails)
        return CommandResult::failure("The event log is not available.");
    // The window takes the lower bound first, the reverse of the order in which they are read
    // above. The filter holds a reference to the caller, which is enough because the events are
    // collected during this call; the answer below keeps just the result.
    std::vector<TransferEvent> events = caller.manager().events().window(
        after, before, [&caller](const TransferEvent& event) { return caller.mayUse(event.owner, event.linkToken); });
    return CommandResult::ok([events = std::move(events)](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("eventLog");
        writer.StartArray();
        for (const TransferEvent& event : events)
            event.write(writer);
        writer.EndArray();
        writer.EndObject();
    });
}

} // namespace

// Being logged in is all that the registry is told to ask for; which transfers, destinations and
// events a caller may touch is decided in the handlers through mayUse. The third member is true
// for exactly the commands whose names end in "Async", and a new entry should keep to that.
void registerTransferCommands(CommandRegistry& registry)
{
    registry.add({"send.createTransfer", CommandAccess::LoggedIn, false, createTransfer});
    registry.add({"send.getTransfer", CommandAccess::LoggedIn, false, getTransfer});
    registry.add({"send.getTransfers", CommandAccess::LoggedIn, false, getTransfers});
    registry.add({"send.getWebDownloads", CommandAccess::LoggedIn, false, getWebDownloads});
    registry.add({"send.deleteTransfer", CommandAccess::LoggedIn, false, deleteTransfer});
    registry.add({"send.failTransfer", CommandAccess::LoggedIn, false, failTransfer});
    registry.add({"send.waitForTransfer", CommandAccess::LoggedIn, false, waitForTransfer});
    registry.add({"send.suspendTransferAsync", CommandAccess::LoggedIn, true, suspendTransfer});
    registry.add({"send.resumeTransferAsync", CommandAccess::LoggedIn, true, resumeTransfer});
    registry.add({"send.setTransferUrgencyAsync", CommandAccess::LoggedIn, true, setUrgency});
    registry.add({"send.setTransferSendRateMaxAsync", CommandAccess::LoggedIn, true, setSendRateMax});
    registry.add({"send.schedulePingAsync", CommandAccess::LoggedIn, true, schedulePing});
    registry.add({"recv.getTransfersAsync", CommandAccess::LoggedIn, true, recvGetTransfers});
    registry.add({"recv.deleteTransfer", CommandAccess::LoggedIn, false, recvDeleteTransfer});
    registry.add({"recv.suspendTransferAsync", CommandAccess::LoggedIn, true, recvSuspendTransfer});
    registry.add({"recv.resumeTransferAsync", CommandAccess::LoggedIn, true, recvResumeTransfer});
    registry.add({"getIdleReceiverPortAsync", CommandAccess::LoggedIn, true, getIdleReceiverPort});
    registry.add({"getEventLog", CommandAccess::LoggedIn, false, getEventLog});
}
