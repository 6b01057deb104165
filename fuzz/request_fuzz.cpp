// Feeds arbitrary parameters to every command of the stand-in, as a logged-in plain user whose
// one root is a scratch folder: the first byte picks the command, the rest is the text of its
// "parameters". Whatever arrives, the dispatcher must answer with an envelope and never crash.
// No transfer service runs, and the server is not started to resolve host names (only literal
// addresses are accepted), so no input makes it reach another machine or ask a name server.
#include "server/commanddispatcher.h"
#include "server/commandregistry.h"
#include "server/commands/allcommands.h"
#include "server/serveridentity.h"
#include "server/serveroptions.h"
#include "server/serverstate.h"
#include "server/session.h"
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

struct Harness {
    std::string base;
    ServerOptions options;
    ServerIdentity identity;
    UserStore users;
    UserRecord user;
    std::unique_ptr<ServerState> state;
    CommandRegistry registry;
    std::unique_ptr<WorkerPool> workers;
    std::unique_ptr<CommandDispatcher> dispatcher;
    std::shared_ptr<Session> session;

    Harness()
    {
        LogSettings quiet;
        quiet.stream = nullptr;
        quiet.mask = 0;
        installLogSettings(quiet);
        char pattern[] = "/tmp/velmorant-request-fuzz-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        base = pattern;
        boost::filesystem::create_directories(base + "/root/sub");
        options.stateDir = base + "/state";
        options.encryptionStateDir = base + "/state/identity";
        options.durableStateDir = base + "/state/durable";
        options.roots = {"data=" + base + "/root"};
        options.resolveHostNames = false; // never a name server, whatever the input names
        std::string error;
        if (!identity.loadOrCreate(options.encryptionStateDir, &error))
            std::abort();
        user.name = "fuzz";
        user.sandboxed = true;
        users.addUser(user, "password");
        UserRecord local;
        local.name = "owner";
        state = std::make_unique<ServerState>(options, identity, users, local, "local-key");
        registerAllCommands(registry);
        workers = std::make_unique<WorkerPool>(1);
        dispatcher = std::make_unique<CommandDispatcher>(registry, *state, *workers);
        session = std::make_shared<Session>(1, "127.0.0.1:1", "127.0.0.1", false);
        session->logIn(user);
    }
    ~Harness()
    {
        workers->stop();
        boost::system::error_code ignored;
        boost::filesystem::remove_all(base, ignored);
    }
};

Harness& harness()
{
    static Harness sHarness;
    return sHarness;
}

// Waits for a background command's own result, so that each input is done when it returns.
void awaitResult(Harness& h, const std::string& reply)
{
    JsonReader reader;
    const qv::JsonNode* returned = reader.parse(reply) ? reader.root()->childByKey("return") : nullptr;
    const qv::JsonNode* id = returned ? returned->childByKey("requestId") : nullptr;
    if (!id || id->scalarTag() != qv::JsonNode::UnsignedInteger)
        return;
    h.dispatcher->dispatch("{\"request\":\"getRequestResult\",\"parameters\":{\"requestId\":"
                               + std::to_string(id->asUInt64()) + "}}",
                           h.session);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Harness& h = harness();
    if (size == 0)
        return 0;
    static const std::vector<std::string> names = h.registry.names();
    const std::string& command = names[data[0] % names.size()];
    const std::string parameters(reinterpret_cast<const char*>(data + 1), size - 1);
    const CommandDispatcher::Reply reply = h.dispatcher->dispatch(
        "{\"request\":\"" + command + "\",\"parameters\":" + parameters + "}", h.session);
    JsonReader check;
    if (!check.parse(reply.text) || check.root()->kind() != qv::JsonNode::Mapping)
        std::abort();
    awaitResult(h, reply.text);
    return 0;
}
