// Feeds a receiver's data connection: what a sending server (or anyone who reaches the data port)
// may send, from the hello through the login, file headers and contents, batches and the end.
// The first byte picks the form and the chunking: even, the rest is a script of lines, each a JSON
// message sent as one frame ("@TOKEN@" stands for an upload link's token) or a data item: "#N"
// N bytes of file content as one chunk (N up to 1 MiB, "#0" ends a file), "!fail" and "!abort"
// the sender's markers; odd, the rest is the raw byte stream. A sandboxed user "fuzz" (password
// "password") owns root/inbox, the link's folder. What is written there is removed after each
// input. Nothing leaves the socket pair: the receiver never dials or connects anywhere.
#include "fuzzsocketfeeder.h"

#include "server/serveridentity.h"
#include "server/serveroptions.h"
#include "server/serverstate.h"
#include "server/tokenstore.h"
#include "server/transfer/datachannel.h"
#include "server/transfer/receivesession.h"
#include "server/transfer/recvtransfer.h"
#include "server/useraccess.h"
#include "server/userstore.h"

#include "arch/Logger.h"

#include <boost/filesystem.hpp>

#include <algorithm>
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
    std::unique_ptr<ServerState> state;
    std::string token;
    ReceiveContext context;

    Harness()
    {
        LogSettings quiet;
        quiet.stream = nullptr;
        quiet.mask = 0;
        installLogSettings(quiet);
        char pattern[] = "/tmp/velmorant-dataport-fuzz-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        base = pattern;
        boost::filesystem::create_directories(base + "/root/inbox");
        options.stateDir = base + "/state";
        options.encryptionStateDir = base + "/state/identity";
        options.durableStateDir = base + "/state/durable";
        options.roots = {"data=" + base + "/root"};
        options.resolveHostNames = false;
        std::string error;
        if (!identity.loadOrCreate(options.encryptionStateDir, &error))
            std::abort();
        UserRecord user;
        user.name = "fuzz";
        user.userId = "fuzz-id";
        user.sandboxed = true;
        users.addUser(user, "password");
        UserRecord local;
        local.name = "owner";
        state = std::make_unique<ServerState>(options, identity, users, local, "local-key");
        TokenRecord link;
        link.kind = TokenKind::Api;
        link.owner = user.name;
        link.ownerId = user.userId;
        link.path = "/data/inbox";
        link.permissions = kListPermission | kUploadPermission;
        TokenRecord created;
        if (!state->tokens().create(link, std::string(), &created, &error))
            std::abort();
        token = created.token;
        context.server = state.get();
        context.serverId = "VM-fuzz";
        context.registerTransfer = [](const RecvTransferInfo& info) { return std::make_shared<RecvTransfer>(info); };
    }
    ~Harness()
    {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(base, ignored);
    }

    // Whatever an input wrote goes, so that a long run does not fill the disk.
    void clearRoot() const
    {
        boost::system::error_code ignored;
        for (boost::filesystem::directory_iterator it(base + "/root/inbox", ignored), end; !ignored && it != end;
             it.increment(ignored))
            boost::filesystem::remove_all(it->path(), ignored);
        for (boost::filesystem::directory_iterator it(base + "/root", ignored), end; !ignored && it != end;
             it.increment(ignored)) {
            if (it->path().filename() != "inbox")
                boost::filesystem::remove_all(it->path(), ignored);
        }
    }
};

Harness& harness()
{
    static Harness sHarness;
    return sHarness;
}

std::string bigEndian(uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

std::string hexLength(size_t length)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, length >>= 4)
        text[i] = kDigits[length & 15];
    return text;
}

// The byte stream a script stands for.
std::string streamOf(const std::string& script, const std::string& token)
{
    // Enough for several chunks of the largest size, and quick to run.
    constexpr size_t kMostBytes = 8u << 20;
    std::string stream;
    size_t at = 0;
    while (at <= script.size() && stream.size() < kMostBytes) {
        size_t end = script.find('\n', at);
        if (end == std::string::npos)
            end = script.size();
        std::string line = script.substr(at, end - at);
        at = end + 1;
        if (line.empty())
            continue;
        if (line[0] == '#') {
            const unsigned long asked = std::strtoul(line.c_str() + 1, nullptr, 10);
            const uint32_t length = static_cast<uint32_t>(std::min<unsigned long>(asked, 1u << 20));
            stream += bigEndian(length);
            stream.append(length, 'd');
        } else if (line == "!fail" || line == "!abort") {
            stream += bigEndian(line == "!fail" ? DataChannel::kSourceFailed : DataChannel::kAbort);
        } else {
            for (size_t found = line.find("@TOKEN@"); found != std::string::npos; found = line.find("@TOKEN@"))
                line.replace(found, 7, token);
            stream += "VM" + hexLength(line.size()) + line;
        }
    }
    return stream;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Harness& h = harness();
    if (size == 0)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    {
        FuzzSocketFeeder feeder(data[0] % 2 ? rest : streamOf(rest, h.token), data[0] >> 1);
        DataChannel channel;
        channel.hold(feeder.takeOurs());
        std::string error;
        if (channel.accept(nullptr, &error))
            runReceiveSession(channel, h.context);
        channel.close();
    }
    h.clearRoot();
    return 0;
}
