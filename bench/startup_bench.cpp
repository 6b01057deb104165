// A later start of the client (identity, store and logs folder already made): from starting the
// process to the main window shown, offscreen, with a warm disk cache. The embedded server's
// launch includes a fixed 250 ms wait before the client checks that it still runs; it is
// reported apart, so that the rest of the start-up shows on its own.
//
//   VELMORANT_BIN_DIR=build/bin build/bin/startup_bench
#include "support/clientrun.h"
#include "bench/benchmachine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace {

using test_support::ClientRun;
using Clock = std::chrono::steady_clock;

constexpr double kLaunchWaitMs = 250.0;
const char kShown[] = "Main window shown";

size_t shownCount(const ClientRun& run)
{
    const std::string logs = run.clientLogs();
    size_t count = 0;
    for (size_t at = logs.find(kShown); at != std::string::npos; at = logs.find(kShown, at + 1))
        ++count;
    return count;
}

// Starts the client and waits for its main window; seconds from the start, or -1.
double startUntilShown(ClientRun& run, pid_t& pid)
{
    const size_t before = shownCount(run);
    const auto start = Clock::now();
    pid = run.start({});
    const auto limit = start + std::chrono::seconds(30);
    while (shownCount(run) == before) {
        if (Clock::now() > limit)
            return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void quit(pid_t pid)
{
    ::kill(pid, SIGTERM);
    ClientRun::waitForExit(pid, 30000);
}

void BM_LaterStartToMainWindow(benchmark::State& state)
{
    ClientRun run;
    pid_t pid = -1;
    // The first start makes the server identity, the store and the logs folder.
    if (startUntilShown(run, pid) < 0) {
        state.SkipWithError("the client did not show its main window");
        return;
    }
    quit(pid);
    double total = 0;
    for (auto _ : state) {
        const double seconds = startUntilShown(run, pid);
        if (seconds < 0) {
            state.SkipWithError("the client did not show its main window");
            break;
        }
        state.SetIterationTime(seconds);
        total += seconds;
        quit(pid);
    }
    const double meanMs = state.iterations() ? 1000.0 * total / double(state.iterations()) : 0;
    state.counters["launch_wait_ms"] = kLaunchWaitMs;
    state.counters["without_launch_wait_ms"] = meanMs - kLaunchWaitMs;
}

} // namespace

BENCHMARK(BM_LaterStartToMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    return benchmachine::runAll(argc, argv);
}
