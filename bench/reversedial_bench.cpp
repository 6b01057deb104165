// Reverse dial against forward dial: the same two stand-in instances on loopback move the same
// workloads both ways, so that only who dials the data connection differs.
//   Forward: the destination names the receiver's address and data port; the sender dials it.
//   Reverse: the destination names no address; the receiver, paired with the sender and keeping
//            a registration there, dials the sender's data port.
// The sender is on 127.0.0.2 and the receiver on 127.0.0.3: only 127.0.0.1 is plain, so both
// data connections use TLS.
// Workloads: one large file (1 GiB; VELMORANT_BENCH_BYTES to change it) and 10,000 files of
// 4 KiB (VELMORANT_BENCH_FILES to change the count). The passes run in rounds
// (VELMORANT_BENCH_ROUNDS, 2 by default), each round in the opposite order from the one before,
// so that no pass always runs first or last. A run's time is the sender's own span of the
// transfer, from its start (the dial included) to its end; after each run the received files are
// counted and their sizes checked. Each run prints MB/s (10^6 bytes) and files/s; the summary
// gives each pass's median over the rounds and, per workload, the ratio reverse/forward (target:
// 0.90 or more).
// Run from the build folder: VELMORANT_BIN_DIR=bin ./bin/reversedial_bench
#include "tests/server/transfertestpair.h"

#include "bench/benchmachine.h"
#include "bench/benchrounds.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

using namespace zx::velmorant;
using transfer_test::PairOptions;
using transfer_test::TransferPair;
using transfer_test::TransferRequest;

namespace {

using benchrounds::median;
using benchrounds::Pass;
using benchrounds::registerRounds;
using benchrounds::Timing;

constexpr uint64_t kSmallFileBytes = 4096;

struct Rates {
    double megabytesPerSecond = 0;
    double filesPerSecond = 0;
};

// Rates of every run by pass name, for the summary.
std::map<std::string, std::vector<Rates>> sRates;

uint64_t environmentNumber(const char* name, uint64_t fallback)
{
    const char* text = std::getenv(name);
    return text ? std::strtoull(text, nullptr, 10) : fallback;
}

// What one workload sends: the source on the sender, and the files that must arrive.
struct Workload {
    std::string name;
    std::string source; // wire path on the sender
    bool folder = false;
    uint64_t files = 0;
    uint64_t fileBytes = 0;
};

std::vector<Workload> workloads()
{
    return {{"LargeFile", "/data/big.bin", false, 1, environmentNumber("VELMORANT_BENCH_BYTES", uint64_t(1) << 30)},
            {"SmallFiles", "/data/small", true, environmentNumber("VELMORANT_BENCH_FILES", 10000), kSmallFileBytes}};
}

// The pair and the source files, made once for every benchmark; the pair's folders go with it.
struct Workspace {
    TransferPair pair;

    Workspace() : pair(pairOptions())
    {
        if (!pair.ready()) {
            std::fprintf(stderr, "Cannot start and pair the stand-in servers\n");
            std::exit(1);
        }
        for (const Workload& workload : workloads()) {
            const std::string path = pair.senderRoot() + workload.source.substr(std::string("/data").size());
            if (!workload.folder) {
                transfer_test::writeFile(path, workload.fileBytes, 1);
                continue;
            }
            boost::filesystem::create_directories(path);
            for (uint64_t i = 0; i < workload.files; ++i)
                transfer_test::writeFile(path + "/f" + std::to_string(i), workload.fileBytes, uint32_t(i));
        }
        settle();
    }

    static PairOptions pairOptions()
    {
        PairOptions options;
        options.reverseDial = true;
        options.receiverAddress = "127.0.0.3";
        return options;
    }

    // Every run starts with clean caches of written data: the figures then measure the copy, not
    // the write-back of whatever ran before.
    static void settle() { ::sync(); }

    std::string received() const { return pair.receiverRoot() + "/in"; }
};

Workspace& workspace()
{
    static Workspace sWorkspace;
    return sWorkspace;
}

// Empty when the received folder holds exactly the workload's files at their size; else what differs.
std::string checkArrived(const std::string& folder, const Workload& workload)
{
    uint64_t count = 0;
    uint64_t wrongSize = 0;
    boost::system::error_code error;
    for (boost::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (!boost::filesystem::is_regular_file(it->status()))
            continue;
        ++count;
        if (boost::filesystem::file_size(it->path(), error) != workload.fileBytes)
            ++wrongSize;
    }
    if (error)
        return "cannot list " + folder + ": " + error.message();
    if (count != workload.files || wrongSize != 0)
        return std::to_string(count) + " files arrived of " + std::to_string(workload.files) + ", "
            + std::to_string(wrongSize) + " of the wrong size";
    return std::string();
}

void transferOnce(benchmark::State& state, const std::string& pass, const Workload& workload, bool reverse)
{
    Workspace& w = workspace();
    TransferRequest request;
    FileSrcData source;
    source.src = RemotePath(workload.source);
    (*request.mappings)[RemotePath("/data/in/" + workload.name)] = source;
    if (!reverse)
        request.destinationAddress = w.pair.receiver().address();

    for (auto _ : state) {
        Workspace::settle();
        std::string error;
        const std::string id = w.pair.start(request, &error);
        if (id.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        APIResponse response;
        w.pair.senderApi().sendWaitForTransfer(id, &response);
        std::string status;
        std::string path;
        uint64_t startMicros = 0;
        uint64_t endMicros = 0;
        response.returnValue.get("status", status);
        response.returnValue.get("connectionPath", path);
        response.returnValue.get("startTime", startMicros);
        response.returnValue.get("endTime", endMicros);
        if (status != "complete") {
            state.SkipWithError(("transfer ended in " + status + ": " + response.message).c_str());
            break;
        }
        if (path != (reverse ? "reverse" : "direct")) {
            state.SkipWithError(("the transfer took the path " + path).c_str());
            break;
        }
        const std::string missing = checkArrived(w.received(), workload);
        if (!missing.empty()) {
            state.SkipWithError(missing.c_str());
            break;
        }
        if (endMicros <= startMicros) {
            state.SkipWithError("the transfer has no time span");
            break;
        }
        const double seconds = double(endMicros - startMicros) / 1e6;
        const Rates rates{double(workload.files * workload.fileBytes) / 1e6 / seconds, double(workload.files) / seconds};
        state.SetIterationTime(seconds);
        state.counters["MBps"] = rates.megabytesPerSecond;
        state.counters["files_per_s"] = rates.filesPerSecond;
        sRates[pass].push_back(rates);
    }
    boost::system::error_code ignored;
    boost::filesystem::remove_all(w.received(), ignored);
    Workspace::settle();
}

const char* direction(bool reverse)
{
    return reverse ? "Reverse" : "Forward";
}

std::vector<Pass> passes()
{
    std::vector<Pass> list;
    for (const Workload& workload : workloads()) {
        for (bool reverse : {false, true}) {
            const std::string name = workload.name + "/" + direction(reverse);
            list.push_back({name, [=](benchmark::State& s) { transferOnce(s, name, workload, reverse); }});
        }
    }
    return list;
}

// The pass's median rates; false when it has no run.
bool medianRates(const std::string& pass, Rates* rates)
{
    const auto found = sRates.find(pass);
    if (found == sRates.end())
        return false;
    std::vector<double> megabytes;
    std::vector<double> files;
    for (const Rates& run : found->second) {
        megabytes.push_back(run.megabytesPerSecond);
        files.push_back(run.filesPerSecond);
    }
    *rates = {median(megabytes), median(files)};
    return true;
}

void printSummary()
{
    std::printf("\n%-20s %10s %12s %6s\n", "pass", "MB/s", "files/s", "runs");
    for (const Pass& pass : passes()) {
        Rates rates;
        if (medianRates(pass.name, &rates))
            std::printf("%-20s %10.1f %12.1f %6zu\n", pass.name.c_str(), rates.megabytesPerSecond,
                        rates.filesPerSecond, sRates[pass.name].size());
    }
    std::printf("\n%-20s %16s %s\n", "workload", "reverse/forward", "(target 0.90 or more)");
    for (const Workload& workload : workloads()) {
        Rates forward;
        Rates reverse;
        if (medianRates(workload.name + "/Forward", &forward) && medianRates(workload.name + "/Reverse", &reverse))
            std::printf("%-20s %16.3f\n", workload.name.c_str(), reverse.megabytesPerSecond / forward.megabytesPerSecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerRounds(passes(), Timing::Manual);
    benchmachine::reportBefore();
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmachine::reportAfter();
    benchmark::Shutdown();
    return 0;
}
