// Time to list one folder of 10,000, 100,000 and 1,000,000 files through a stand-in instance on
// loopback (lsAsync in the binary form, from the request until the client holds the reply),
// against `find -printf` printing name, kind, size, time and mode of every entry of the same
// folder in the same run. VELMORANT_BENCH_MAX_ENTRIES leaves out the larger folders. The passes
// run in rounds (VELMORANT_BENCH_ROUNDS, 2 by default), each round in the opposite order from the
// one before; the summary gives each pass's median and the server's ratio to find.
// Target: at most 1.2 times find at every size.
// Run from the build folder: VELMORANT_BIN_DIR=bin ./bin/serverlisting_bench
#include "support/standinserver.h"

#include "apiclient/API.h"
#include "bench/benchmachine.h"
#include "bench/benchrounds.h"
#include "bench/benchstandin.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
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
using Clock = std::chrono::steady_clock;

std::map<std::string, std::vector<double>> sMilliseconds;

std::vector<size_t> sizes()
{
    const char* text = std::getenv("VELMORANT_BENCH_MAX_ENTRIES");
    const size_t most = text ? std::strtoull(text, nullptr, 10) : 1000000;
    std::vector<size_t> list;
    for (size_t size : {size_t(10000), size_t(100000), size_t(1000000)}) {
        if (size <= most)
            list.push_back(size);
    }
    return list;
}

// One root with a folder of n empty files for every size, made once.
struct Workspace {
    std::string root;

    Workspace()
    {
        char pattern[] = "/tmp/velmorant-bench-listing-XXXXXX";
        root = ::mkdtemp(pattern);
        for (size_t size : sizes()) {
            const std::string folder = root + "/" + std::to_string(size);
            boost::filesystem::create_directories(folder);
            for (size_t i = 0; i < size; ++i) {
                const int fd = ::open((folder + "/entry_" + std::to_string(i) + ".dat").c_str(),
                                      O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (fd >= 0)
                    ::close(fd);
            }
        }
        ::sync();
    }
    ~Workspace()
    {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(root, ignored);
    }
};

Workspace& workspace()
{
    static Workspace sWorkspace;
    return sWorkspace;
}

void record(benchmark::State& state, const std::string& pass, Clock::time_point start)
{
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    state.counters["ms"] = ms;
    sMilliseconds[pass].push_back(ms);
}

void findPrintf(benchmark::State& state, const std::string& pass, size_t size)
{
    const std::string command = "find '" + workspace().root + "/" + std::to_string(size)
        + "' -mindepth 1 -maxdepth 1 -printf '%f|%y|%s|%T@|%m\\n' > /dev/null";
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("find failed");
        record(state, pass, start);
    }
}

SharedApi& serverApi()
{
    static std::unique_ptr<StandInServer> sServer;
    static SharedApi sApi;
    if (!sApi) {
        sServer = benchstandin::startInstance("127.0.0.1", workspace().root);
        sApi = benchstandin::logIn(*sServer);
    }
    return sApi;
}

void serverListing(benchmark::State& state, const std::string& pass, size_t size)
{
    SharedApi& api = serverApi();
    const std::string binary = "binary";
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        uint64_t requestId = 0;
        APIResponse response;
        if (!api->lsAsync("/data/" + std::to_string(size), false, requestId, &response, &binary)
            || !api->getRequestResult(requestId, &response))
            state.SkipWithError(response.message.c_str());
        record(state, pass, start);
    }
}

std::vector<Pass> passes()
{
    std::vector<Pass> list;
    for (size_t size : sizes()) {
        const std::string find = "FindPrintf/" + std::to_string(size);
        const std::string server = "ServerListing/" + std::to_string(size);
        list.push_back({find, [=](benchmark::State& s) { findPrintf(s, find, size); }});
        list.push_back({server, [=](benchmark::State& s) { serverListing(s, server, size); }});
    }
    return list;
}

void printSummary()
{
    std::printf("\n%-10s %12s %12s %8s\n", "entries", "find ms", "server ms", "ratio");
    for (size_t size : sizes()) {
        auto find = sMilliseconds.find("FindPrintf/" + std::to_string(size));
        auto server = sMilliseconds.find("ServerListing/" + std::to_string(size));
        if (find == sMilliseconds.end() || server == sMilliseconds.end())
            continue;
        const double findMs = median(find->second);
        const double serverMs = median(server->second);
        std::printf("%-10zu %12.1f %12.1f %8.2f\n", size, findMs, serverMs, serverMs / findMs);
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
    printSummary();
    benchmachine::reportAfter();
    benchmark::Shutdown();
    return 0;
}
