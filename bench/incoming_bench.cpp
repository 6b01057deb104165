// An upload link's holder sends a receiver 60,000 file headers with paths of 3,000 characters and
// no content (VELMORANT_BENCH_FILES to change the count), as a stranger handed a drop box could.
// Reported for the receiving stand-in instance: resident memory when idle, right after the
// transfer, and once its link is deleted and a few seconds have passed; the CPU it uses over those
// seconds (a record copied on every tick kept a core busy); the size of the owner's incoming list
// ("recv.getTransfersAsync") and how long the sending took.
// Run from the build folder: VELMORANT_BIN_DIR=bin ./bin/incoming_bench
#include "tests/server/hostilepeer.h"
#include "tests/server/hostilesender.h"

#include "support/standinserver.h"

#include "apiclient/API.h"
#include "apiclient/ServerInfo.h"
#include "bench/benchmachine.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace zx::velmorant;
using test_support::StandInServer;

namespace {

size_t fileCount()
{
    const char* text = std::getenv("VELMORANT_BENCH_FILES");
    return text ? std::strtoul(text, nullptr, 10) : 60000;
}

// CPU seconds the process has used so far (user and system), from /proc/<pid>/stat.
double cpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stoull(field);
        if (i == 15)
            system = std::stoull(field);
    }
    return double(user + system) / double(::sysconf(_SC_CLK_TCK));
}

// Percent of one core the process used over the next `seconds`.
double cpuPercentOver(pid_t pid, int seconds)
{
    const double before = cpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return 100.0 * (cpuSeconds(pid) - before) / seconds;
}

void BM_EndlessFileListThroughAnUploadLink(benchmark::State& state)
{
    char pattern[] = "/tmp/velmorant-incoming-bench-XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    boost::filesystem::create_directories(root + "/inbox");
    for (auto _ : state) {
        StandInServer server(test_support::StandInOptions {.extraArguments = {"--root", "data=" + root}});
        std::string error;
        if (!server.start(&error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        SharedApi owner = server.connect();
        APIResponse r;
        owner->login(test_support::plainUser().name, test_support::plainUser().password, &r);
        const std::string path = "/data/inbox";
        const uint64_t permissions = 0x20000006 | (uint64_t(1) << 62);
        owner->createAPIToken(&path, nullptr, nullptr, nullptr, &permissions, &r);
        const std::string token(r.returnValue.child("token").asString());
        owner->getServerInfo(&r);
        ServerInfo info;
        readServerInfo(r.returnValue, info);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const long idleKb = test_support::processResidentKb(server.pid());
        const double idleCpu = cpuPercentOver(server.pid(), 3);

        HostileSender sender;
        HostileSender::Login login;
        login.token = token;
        login.transferId = "T-bench";
        const auto started = std::chrono::steady_clock::now();
        if (sender.logIn(server.address(), static_cast<uint16_t>(info.receiverPort), login).type != "welcome") {
            state.SkipWithError("The link's login was refused.");
            break;
        }
        std::vector<std::string> paths;
        const size_t files = fileCount();
        for (size_t i = 0; i < files; ++i)
            paths.push_back("/" + std::string(3000, 'p') + "/" + std::to_string(i));
        sender.sendEmptyFiles(paths);
        const std::string ended = sender.finish().type;
        const std::chrono::duration<double> sending = std::chrono::steady_clock::now() - started;
        sender.close();
        const long afterKb = test_support::processResidentKb(server.pid());

        HostilePeer peer(server);
        peer.logIn(test_support::plainUser().name, test_support::plainUser().password);
        const size_t answerBytes = exchangeTwoSteps(
            peer, "{\"request\":\"recv.getTransfersAsync\",\"parameters\":{\"getTransferInfo\":true}}").size();
        owner->deleteAPIToken(token);
        const double endedCpu = cpuPercentOver(server.pid(), 5);
        const long endedKb = test_support::processResidentKb(server.pid());

        state.counters["files"] = double(files);
        state.counters["sendSeconds"] = sending.count();
        state.counters["idleRssMB"] = double(idleKb) / 1024;
        state.counters["afterTransferRssMB"] = double(afterKb) / 1024;
        state.counters["afterEndRssMB"] = double(endedKb) / 1024;
        state.counters["growthAfterEndMB"] = double(endedKb - idleKb) / 1024;
        state.counters["idleCpuPct"] = idleCpu;
        state.counters["afterEndCpuPct"] = endedCpu;
        state.counters["incomingListKB"] = double(answerBytes) / 1024;
        std::printf("files %zu, sender's end \"%s\", %.1f s; resident %ld kB idle, %ld kB after, %ld kB once ended "
                    "(+%ld kB); CPU %.1f%% idle, %.1f%% once ended; incoming list %zu bytes\n",
                    files, ended.c_str(), sending.count(), idleKb, afterKb, endedKb, endedKb - idleKb, idleCpu,
                    endedCpu, answerBytes);
    }
    boost::system::error_code ignored;
    boost::filesystem::remove_all(root, ignored);
}

BENCHMARK(BM_EndlessFileListThroughAnUploadLink)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return benchmachine::runAll(argc, argv);
}
