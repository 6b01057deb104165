// Round trips per second of getServerInfo on one connection to a stand-in instance on loopback:
// plain (127.0.0.1) as the baseline, then TLS (127.0.0.2) with its ratio to plain.
// Run from the build folder: VELMORANT_BIN_DIR=bin ./bin/server_bench
#include "support/standinserver.h"

#include "apiclient/API.h"
#include "bench/benchmachine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

using namespace zx::velmorant;
using test_support::StandInServer;

namespace {

double sPlainRate = 0;

StandInServer& instance(const std::string& address)
{
    static std::map<std::string, std::unique_ptr<StandInServer>> sServers;
    std::unique_ptr<StandInServer>& server = sServers[address];
    if (!server) {
        server = std::make_unique<StandInServer>(test_support::StandInOptions{.address = address});
        std::string error;
        if (!server->start(&error)) {
            std::fprintf(stderr, "Cannot start the stand-in server: %s\n", error.c_str());
            std::exit(1);
        }
    }
    return *server;
}

// Round trips per second over the whole run of one benchmark.
double roundTrips(benchmark::State& state, const std::string& address)
{
    SharedApi api = instance(address).connect();
    APIResponse response;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!api->getServerInfo(&response))
            state.SkipWithError("getServerInfo failed");
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    state.SetItemsProcessed(state.iterations());
    return static_cast<double>(state.iterations()) / elapsed.count();
}

void BM_GetServerInfoPlain(benchmark::State& state)
{
    sPlainRate = roundTrips(state, "127.0.0.1");
    state.counters["roundTripsPerSecond"] = sPlainRate;
}

void BM_GetServerInfoTls(benchmark::State& state)
{
    const double rate = roundTrips(state, "127.0.0.2");
    state.counters["roundTripsPerSecond"] = rate;
    if (sPlainRate > 0)
        state.counters["ratioToPlain"] = rate / sPlainRate;
}

} // namespace

BENCHMARK(BM_GetServerInfoPlain)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_GetServerInfoTls)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv)
{
    return benchmachine::runAll(argc, argv);
}
