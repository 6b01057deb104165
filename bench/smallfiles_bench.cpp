// Files per second of one transfer of many small files (10,000 files of 4 KiB in 100 folders;
// VELMORANT_BENCH_FILES and VELMORANT_BENCH_FILE_BYTES to change them) between two stand-in
// instances on loopback, against what a user would otherwise run on the same data in the same
// process: `tar -cf - | tar -xf -` and, where rsync is installed, an rsync daemon on loopback.
// Plain frames when the receiver is 127.0.0.1, TLS when it is 127.0.0.2. Every run writes into an
// empty folder; the passes run in rounds (VELMORANT_BENCH_ROUNDS, 2 by default), each round in the
// opposite order from the one before. The summary gives each pass's median and its ratios to the
// tar pipe and to the rsync daemon.
// Run from the build folder: VELMORANT_BIN_DIR=bin ./bin/smallfiles_bench
#include "support/standinserver.h"

#include "apiclient/API.h"
#include "apiclient/FileSrcData.h"
#include "apiclient/ServerInfo.h"
#include "bench/benchmachine.h"
#include "bench/benchrounds.h"
#include "bench/benchstandin.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <boost/filesystem.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zx::velmorant;
using test_support::StandInOptions;
using test_support::StandInServer;

namespace {

using benchrounds::median;
using benchrounds::Pass;
using benchrounds::registerRounds;
using benchrounds::Timing;
using benchstandin::freeLoopbackPort;
using benchstandin::installed;
using benchstandin::logIn;
using benchstandin::startInstance;
using Clock = std::chrono::steady_clock;

constexpr size_t kFolders = 100;

std::map<std::string, std::vector<double>> sRates;

size_t fromEnvironment(const char* name, size_t fallback)
{
    const char* text = std::getenv(name);
    return text ? static_cast<size_t>(std::strtoull(text, nullptr, 10)) : fallback;
}

// The source tree, made once, and the folders every run writes into.
struct Workspace {
    std::string sendRoot;
    std::string recvRoot;
    size_t files = 0;
    int runs = 0;

    Workspace()
    {
        char sendPattern[] = "/tmp/velmorant-bench-send-XXXXXX";
        char recvPattern[] = "/tmp/velmorant-bench-recv-XXXXXX";
        sendRoot = ::mkdtemp(sendPattern);
        recvRoot = ::mkdtemp(recvPattern);
        files = fromEnvironment("VELMORANT_BENCH_FILES", 10000);
        std::string content(fromEnvironment("VELMORANT_BENCH_FILE_BYTES", 4096), 'x');
        for (size_t i = 0; i < files; ++i) {
            const std::string folder = sendRoot + "/small/d" + std::to_string(i % kFolders);
            if (i < kFolders)
                boost::filesystem::create_directories(folder);
            content[0] = static_cast<char>('a' + i % 26);
            std::ofstream(folder + "/f" + std::to_string(i) + ".txt", std::ios::binary) << content;
        }
        ::sync();
    }
    ~Workspace()
    {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(sendRoot, ignored);
        boost::filesystem::remove_all(recvRoot, ignored);
    }

    // A new empty folder below the receiving root for the next run; the last one's copy goes
    // first and is written back, so that no run pays for another's files.
    std::string nextTarget()
    {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(recvRoot + "/run" + std::to_string(runs), ignored);
        ::sync();
        const std::string name = "run" + std::to_string(++runs);
        boost::filesystem::create_directories(recvRoot + "/" + name);
        return name;
    }
};

Workspace& workspace()
{
    static Workspace sWorkspace;
    return sWorkspace;
}

void record(benchmark::State& state, const std::string& pass, Clock::time_point start)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double rate = double(workspace().files) / seconds;
    state.counters["filesPerSecond"] = rate;
    sRates[pass].push_back(rate);
}

void tarPipe(benchmark::State& state)
{
    Workspace& w = workspace();
    for (auto _ : state) {
        const std::string target = w.recvRoot + "/" + w.nextTarget();
        const std::string command = "tar -C '" + w.sendRoot + "' -cf - small | tar -C '" + target + "' -xf -";
        const Clock::time_point start = Clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("tar failed");
        record(state, "TarPipe", start);
    }
}

// An rsync daemon on loopback serving the receiving root as module "recv", for the life of the
// program.
class RsyncDaemon {
public:
    RsyncDaemon()
    {
        Workspace& w = workspace();
        mPort = freeLoopbackPort();
        const std::string config = w.sendRoot + "/../velmorant-bench-rsyncd-" + std::to_string(::getpid()) + ".conf";
        mConfig = config;
        std::ofstream(config) << "use chroot = no\nuid = " << ::getuid() << "\ngid = " << ::getgid()
                              << "\n[recv]\npath = " << w.recvRoot << "\nread only = false\n";
        mPid = ::fork();
        if (mPid == 0) {
            const std::string port = "--port=" + std::to_string(mPort);
            const std::string configArgument = "--config=" + config;
            ::execlp("rsync", "rsync", "--daemon", "--no-detach", "--address=127.0.0.1", port.c_str(),
                     configArgument.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Until it listens (a few seconds at most).
        for (int i = 0; i < 100 && !listening(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~RsyncDaemon()
    {
        if (mPid > 0) {
            ::kill(mPid, SIGTERM);
            ::waitpid(mPid, nullptr, 0);
        }
        ::unlink(mConfig.c_str());
    }
    uint16_t port() const { return mPort; }

private:
    bool listening() const
    {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(mPort);
        const bool ok = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(probe);
        return ok;
    }

    uint16_t mPort = 0;
    pid_t mPid = -1;
    std::string mConfig;
};

void rsyncDaemon(benchmark::State& state)
{
    static RsyncDaemon sDaemon;
    Workspace& w = workspace();
    for (auto _ : state) {
        const std::string command = "rsync -a '" + w.sendRoot + "/small/' rsync://127.0.0.1:"
            + std::to_string(sDaemon.port()) + "/recv/" + w.nextTarget() + "/";
        const Clock::time_point start = Clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("rsync failed");
        record(state, "RsyncDaemon", start);
    }
}

// One transfer of the tree from a sender on 127.0.0.1 to a receiver on receiverAddress; the
// manifest is built before the clock starts, as the client builds it before the transfer.
void transferOnce(benchmark::State& state, const std::string& pass, const std::string& receiverAddress)
{
    Workspace& w = workspace();
    auto sender = startInstance("127.0.0.1", w.sendRoot);
    auto receiver = startInstance(receiverAddress, w.recvRoot);
    SharedApi send = logIn(*sender);
    SharedApi recv = logIn(*receiver);
    APIResponse response;
    recv->getServerInfo(&response);
    ServerInfo info;
    readServerInfo(response.returnValue, info);
    const std::string user = test_support::adminUser().name;
    const std::string password = test_support::adminUser().password;

    for (auto _ : state) {
        const std::string target = w.nextTarget();
        const bool authenticate = true;
        send->sendCreateDestination(receiverAddress, nullptr, &info.receiverPort, &authenticate, &info.publicKey,
                                    nullptr, nullptr, &response);
        std::string destinationId;
        response.returnValue.get("destinationId", destinationId);
        auto mappings = std::make_shared<FileDestMapping>();
        FileSrcData source;
        source.src = RemotePath("/data/small");
        (*mappings)[RemotePath("/data/" + target + "/small")] = source;
        send->sendCreateManifest(mappings, nullptr, &response);
        std::string manifestId;
        response.returnValue.get("manifestId", manifestId);
        send->sendWaitForManifest(manifestId, &response);
        const Clock::time_point start = Clock::now();
        if (!send->sendCreateTransfer(destinationId, manifestId, nullptr, nullptr, nullptr, nullptr, &user, nullptr,
                                      &password, nullptr, nullptr, nullptr, &response)) {
            state.SkipWithError(response.message.c_str());
            break;
        }
        std::string transferId;
        response.returnValue.get("transferId", transferId);
        send->sendWaitForTransfer(transferId, &response);
        std::string status;
        response.returnValue.get("status", status);
        if (status != "complete")
            state.SkipWithError(("transfer ended in " + status).c_str());
        record(state, pass, start);
    }
}

std::vector<Pass> passes()
{
    std::vector<Pass> list{{"TarPipe", tarPipe}};
    if (installed("rsync"))
        list.push_back({"RsyncDaemon", rsyncDaemon});
    else
        std::printf("rsync is not installed: the rsync daemon reference is skipped.\n");
    list.push_back({"TransferPlain", [](benchmark::State& s) { transferOnce(s, "TransferPlain", "127.0.0.1"); }});
    list.push_back({"TransferTls", [](benchmark::State& s) { transferOnce(s, "TransferTls", "127.0.0.2"); }});
    return list;
}

void printSummary(const std::vector<Pass>& list)
{
    std::printf("\n%zu files of %zu bytes\n%-16s %12s %6s %10s %10s\n", workspace().files,
                fromEnvironment("VELMORANT_BENCH_FILE_BYTES", 4096), "pass", "files/s", "runs", "of tar", "of rsync");
    for (const Pass& pass : list) {
        auto found = sRates.find(pass.name);
        if (found == sRates.end())
            continue;
        const double rate = median(found->second);
        std::printf("%-16s %12.0f %6zu", pass.name.c_str(), rate, found->second.size());
        for (const char* reference : {"TarPipe", "RsyncDaemon"}) {
            auto base = sRates.find(reference);
            if (base == sRates.end())
                std::printf(" %10s", "-");
            else
                std::printf(" %10.2f", rate / median(base->second));
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::vector<Pass> list = passes();
    registerRounds(list, Timing::Real);
    workspace();
    benchmachine::reportBefore();
    benchmark::RunSpecifiedBenchmarks();
    printSummary(list);
    benchmachine::reportAfter();
    benchmark::Shutdown();
    return 0;
}
