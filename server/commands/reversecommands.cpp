// The commands a receiving server sends to register here for reverse dial. They need no user
// login: the receiver proves its key on this connection, and only keys that a user of this
// server has authorised may register. Such a connection can do nothing else.

#include "server/commands/allcommands.h"

#include "server/commandcontext.h"
#include "server/commandparameters.h"
#include "server/commandregistry.h"
#include "server/serverstate.h"
#include "server/session.h"
#include "server/transfer/keyproof.h"
#include "server/transfer/transfermanager.h"

#include "arch/JsonWriter.h"
#include "arch/Logger.h"

namespace {

// Each wait renews the registration; the receiver asks again at once.
constexpr auto kAwaitDial = std::chrono::seconds(20);
// The peer gets this one text for every refusal made through refuse(); the actual reason goes to
// the log alone.
const char kRefused[] = "The registration was refused.";

// Never returns without a registry: a server that has no transfer manager leaves by throwing the
// finished refusal, so the commands need no test of their own. The registry belongs to the
// transfer manager.
ReverseReceivers& receivers(CommandContext& context)
{
    TransferManager* transfers = context.server().transfers();
    if (!transfers)
        throw CommandRefusal{CommandResult::failure("This server does not run transfers.")};
    return transfers->reverseReceivers();
}

// Registering is a connection's only business: not after a login, and only once.
void refuseUnlessFresh(CommandContext& context)
{
    if (context.session().state().user || !context.session().receiverKey().empty())
        throw CommandRefusal{CommandResult::failure("This connection cannot register a receiver.",
                                                    "InsufficientPermissions")};
}

// The log line is subject to a limit kept per client address, so a peer that keeps trying cannot
// fill the log. The refusal itself is returned whether or not it was logged.
CommandResult refuse(CommandContext& context, const char* reason)
{
    if (context.server().peerWarnings().allow(context.session().clientAddress()))
        LOG_WARNING("Refused a receiver registration from %s: %s", context.session().clientAddress().c_str(), reason);
    return CommandResult::failure(kRefused, "InsufficientPermissions");
}

// This server proves its key first, for the receiver's nonce, and hands out a nonce of its own.
CommandResult reverseChallenge(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const std::string receiverNonce = parameters.requiredString("nonce");
    parameters.check();
    refuseUnlessFresh(context);
    // Called only for its exception: without a transfer manager the command ends here, before the
    // connection's single challenge is claimed.
    receivers(context);
    // Each answer costs a signature: one per connection, and a few a second from one address.
    if (!context.session().claimReceiverChallenge())
        return refuse(context, "it asked for a second challenge on one connection");
    if (!context.server().rates().challenges().take(context.session().clientHost()))
        return refuse(context, "its address asks for challenges too often");
    // The binding ties the proof to this very connection, so a signature made here does not verify
    // on another one. Without a binding there is nothing to tie it to, and the command refuses.
    std::string binding;
    if (!context.session().channelBinding(&binding))
        return refuse(context, "the connection has no channel binding");
    const ServerIdentity& identity = context.server().identity();
    const std::string nonce = makeNonce();
    // The verifier's nonce goes first and the signer's second; registerReverseReceiver keeps the
    // same order with the roles exchanged. The purpose differs between the two directions, so one
    // side's proof cannot be handed back as the other's.
    const std::string signature =
        signIdentityProof(identity.keyPem(), receiverNonce, nonce, binding, ProofPurpose::RegistrationSender);
    if (nonce.empty() || signature.empty())
        return CommandResult::failure("Invalid parameter \"nonce\".");
    // Stored only once the signature exists. registerReverseReceiver takes it from the session,
    // which is why the challenge must be asked for first and on the same connection.
    context.session().setReceiverChallenge(nonce);
    return CommandResult::ok([key = identity.publicKey(), nonce, signature](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("publicKey");
        writer.String(key);
        writer.Key("nonce");
        writer.String(nonce);
        writer.Key("signature");
        writer.String(signature);
        writer.EndObject();
    });
}

// Second step of the registration: checks the receiver's proof against the nonce handed out by
// reverseChallenge, then enters the session in the registry. Parameters, freshness and the
// registry are dealt with before the challenge is taken, so a failure there does not use it up.
CommandResult registerReverseReceiver(CommandContext& context)
{
    CommandParameters parameters(context.parameters());
    const std::string key = parameters.requiredString("publicKey");
    const std::string nonce = parameters.requiredString("nonce");
    const std::string signature = parameters.requiredString("signature");
    parameters.check();
    refuseUnlessFresh(context);
    // Since this throws without a transfer manager, the answer below can use transfers() without a
    // null test.
    ReverseReceivers& registry = receivers(context);
    // The challenge serves one attempt, whatever its outcome.
    const std::string challenge = context.session().takeReceiverChallenge();
    std::string binding;
    if (challenge.empty() || !context.session().channelBinding(&binding))
        return refuse(context, "no challenge was asked for");
    // The lookup in the current configuration comes before the costlier signature check, so
    // unknown keys cause no cryptographic work.
    if (context.server().config().snapshot().reverseReceivers.count(key) == 0)
        return refuse(context, "its key is not authorized here");
    if (!verifyIdentityProof(key, challenge, nonce, binding, signature, ProofPurpose::RegistrationReceiver))
        return refuse(context, "its key proof does not hold");
    // From here on the session has a receiver key. That makes refuseUnlessFresh turn away a second
    // registration and lets awaitReverseDial and unregisterReverseReceiver proceed. It must stay
    // behind the proof check, because those two commands look at nothing but the key.
    context.session().registerReceiver(key);
    registry.attach(context.sharedSession());
    LOG_INFO("A receiver registered from %s for reverse dial.", context.session().clientAddress().c_str());
    // The one port the receiver will dial for this registration.
    return CommandResult::ok([port = context.server().transfers()->receiverPort()](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("dataPort");
        writer.Uint(port);
        writer.EndObject();
    });
}

CommandResult awaitReverseDial(CommandContext& context)
{
    CommandParameters(context.parameters()).check();
    if (context.session().receiverKey().empty())
        return CommandResult::failure("Register the receiver first.", "InsufficientPermissions");
    std::vector<ReverseReceivers::DialRequest> dials;
    // Blocks for up to kAwaitDial, and the callback lets the wait notice that the request was
    // abandoned. Any result but Ended is answered as a success, so an empty "dials" array is a
    // normal answer and means that the receiver should simply ask again.
    const ReverseReceivers::WaitResult result =
        receivers(context).awaitDials(context.sharedSession(), kAwaitDial, [&] { return context.abandoned(); }, &dials);
    if (result == ReverseReceivers::WaitResult::Ended)
        return CommandResult::failure("This registration has ended; register again.");
    return CommandResult::ok([dials = std::move(dials)](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("dials");
        writer.StartArray();
        for (const ReverseReceivers::DialRequest& dial : dials) {
            writer.StartObject();
            writer.Key("dialId");
            writer.String(dial.dialId);
            writer.Key("port");
            writer.Uint(dial.port);
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
    });
}

CommandResult unregisterReverseReceiver(CommandContext& context)
{
    CommandParameters(context.parameters()).check();
    if (context.session().receiverKey().empty())
        return CommandResult::failure("Register the receiver first.", "InsufficientPermissions");
    receivers(context).detach(context.sharedSession());
    LOG_INFO("A receiver withdrew its registration from %s.", context.session().clientAddress().c_str());
    return CommandResult::ok();
}

} // namespace

// All four are open without a login because the receiver has no user here. The handlers guard
// themselves instead: the first two through refuseUnlessFresh, the last two by requiring the
// receiver key. The expected order is challenge, register, repeated waits, unregister.
void registerReverseCommands(CommandRegistry& registry)
{
    registry.add({"send.reverseChallenge", CommandAccess::Anyone, false, reverseChallenge});
    registry.add({"send.registerReverseReceiver", CommandAccess::Anyone, false, registerReverseReceiver});
    registry.add({"send.awaitReverseDial", CommandAccess::Anyone, false, awaitReverseDial});
    registry.add({"send.unregisterReverseReceiver", CommandAccess::Anyone, false, unregisterReverseReceiver});
}
