// The messages of a reverse-dial registration, from both ends. The first byte picks the message,
// the rest is its JSON text:
//   0-3  a registering receiver's command at the sending server, on a connection that has not
//        logged in ("send.reverseChallenge", "send.registerReverseReceiver" after a challenge,
//        "send.awaitReverseDial", "send.unregisterReverseReceiver"): the rest is "parameters";
//   4    a sender's answer to the challenge, whose key proof the receiver checks;
//   5    a sender's answer to the registration, naming the data port to dial;
//   6    a sender's answer to a wait for dials: the dials the receiver would make.
// Whatever arrives, the sending server answers with an envelope and the receiver keeps only
// dials within its bounds, to the port named at registration. The transfer service is made but
// not started: no port is opened and nothing is dialled.
#include "server/commanddispatcher.h"
#include "server/commandregistry.h"
#include "server/commands/allcommands.h"
#include "server/serveridentity.h"
#include "server/serveroptions.h"
#include "server/serverstate.h"
#include "server/session.h"
#include "server/transfer/dialmessages.h"
#include "server/transfer/keyproof.h"
#include "server/transfer/transfermanager.h"
#include "server/userstore.h"
#include "server/workerpool.h"

#include "arch/JsonReader.h"
#include "arch/Logger.h"

#include <boost/filesystem.hpp>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr uint16_t kDataPort = 8886;
const char* const kCommands[] = {"send.reverseChallenge", "send.registerReverseReceiver", "send.awaitReverseDial",
                                 "send.unregisterReverseReceiver"};

struct Harness {
    std::string base;
    ServerOptions options;
    ServerIdentity identity;
    UserStore users;
    std::unique_ptr<ServerState> state;
    std::unique_ptr<TransferManager> transfers;
    CommandRegistry registry;
    std::unique_ptr<WorkerPool> workers;
    std::unique_ptr<CommandDispatcher> dispatcher;
    uint64_t connections = 0;

    Harness()
    {
        LogSettings quiet;
        quiet.stream = nullptr;
        quiet.mask = 0;
        installLogSettings(quiet);
        char pattern[] = "/tmp/velmorant-reversedial-fuzz-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        base = pattern;
        options.stateDir = base + "/state";
        options.encryptionStateDir = base + "/state/identity";
        options.durableStateDir = base + "/state/durable";
        options.resolveHostNames = false;
        boost::filesystem::create_directories(options.durableStateDir);
        std::string error;
        if (!identity.loadOrCreate(options.encryptionStateDir, &error))
            std::abort();
        UserRecord local;
        local.name = "owner";
        state = std::make_unique<ServerState>(options, identity, users, local, "local-key");
        transfers = std::make_unique<TransferManager>(*state);
        state->setTransfers(transfers.get());
        // The harness's own key may register, so that a proof in the input meets an authorised key.
        state->config().update(
            [&](ServerConfig& config, std::string*) {
                config.reverseReceivers[identity.publicKey()].insert("owner");
                return true;
            },
            &error);
        registerAllCommands(registry);
        workers = std::make_unique<WorkerPool>(1);
        dispatcher = std::make_unique<CommandDispatcher>(registry, *state, *workers);
    }
    ~Harness()
    {
        workers->stop();
        transfers->stop();
        boost::system::error_code ignored;
        boost::filesystem::remove_all(base, ignored);
    }

    // A connection of its own for each input, from an address of its own, as a stranger.
    std::shared_ptr<Session> freshSession()
    {
        const uint64_t n = ++connections;
        const std::string host = "10." + std::to_string((n >> 16) & 255) + "." + std::to_string((n >> 8) & 255) + "."
            + std::to_string(n & 255);
        auto session = std::make_shared<Session>(n, host + ":40000", host, false);
        session->setChannelBinding(std::string());
        return session;
    }

    void expectEnvelope(const std::string& request, const std::shared_ptr<Session>& session)
    {
        JsonReader check;
        if (!check.parse(dispatcher->dispatch(request, session).text) || check.root()->kind() != qv::JsonNode::Mapping)
            std::abort();
    }
};

Harness& harness()
{
    static Harness sHarness;
    return sHarness;
}

void senderCommand(Harness& h, size_t which, const std::string& parameters)
{
    const std::shared_ptr<Session> session = h.freshSession();
    if (which == 1)
        h.expectEnvelope("{\"request\":\"send.reverseChallenge\",\"parameters\":{\"nonce\":"
                         "\"QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWY=\"}}",
                         session);
    h.expectEnvelope("{\"request\":\"" + std::string(kCommands[which]) + "\",\"parameters\":" + parameters + "}",
                     session);
    // Nothing in the input proves a key it holds: the connection never becomes a registration.
    if (!session->receiverKey().empty())
        std::abort();
}

void receiverReads(size_t which, const qv::JsonNode& answer)
{
    if (which == 4) {
        const SenderProof proof = readSenderProof(answer);
        verifyIdentityProof(proof.publicKey, "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWY=", proof.nonce, std::string(),
                            proof.signature, ProofPurpose::RegistrationSender);
        return;
    }
    if (which == 5) {
        readDataPort(answer);
        return;
    }
    const DialRequests requests = readDialRequests(answer, kDataPort);
    if (requests.dialIds.size() > DialRequests::kMaxDialsPerAnswer)
        std::abort();
    for (const std::string& id : requests.dialIds) {
        if (id.empty() || id.size() > DialRequests::kMaxDialIdLength)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Harness& h = harness();
    if (size == 0)
        return 0;
    const size_t which = data[0] % 7;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (which < 4) {
        senderCommand(h, which, text);
        return 0;
    }
    JsonReader reader;
    if (reader.parse(text))
        receiverReads(which, *reader.root());
    return 0;
}
