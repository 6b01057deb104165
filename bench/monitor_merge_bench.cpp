// Transfer monitor costs: the merge and publication of one poll cycle of 10 servers with 1,000
// transfers each (new records every cycle, as the poll requests make them), and the parse of one
// server's 1,000-transfer "send.getTransfers" reply into records, against the bare JSON parse.
#include "arch/JsonReader.h"
#include "arch/Time.h"
#include "core/monitor/transfersmonitor.h"
#include "bench/benchmachine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int kServers = 10;
constexpr int kPerServer = 1000;

using Rows = std::vector<std::shared_ptr<monitor::Transfer>>;

// The ids depend on server and row only, so the next cycle brings new objects for the same
// transfers. bytesAcked and snapshotTime grow with the cycle in every row, the Complete ones
// included, so no row repeats its earlier values.
Rows makeServerRows(int server, int cycle)
{
    Rows rows;
    rows.reserve(kPerServer);
    for (int i = 0; i < kPerServer; ++i) {
        auto t = std::make_shared<monitor::Transfer>();
        t->transferId = "s" + std::to_string(server) + "-t" + std::to_string(i);
        t->status = i % 10 == 0 ? monitor::Sending : monitor::Complete;
        t->bytesAcked = uint64_t(cycle) * 1000;
        t->totalBytes = 1000000000;
        t->requestTime = 1700000000000000; // running since before the monitor started
        t->startTime = t->requestTime + 1000000;
        // Moves in step with bytesAcked: in cycle 3 a row has 3,000 bytes acknowledged and a
        // snapshot 3,000,000 after its start.
        t->snapshotTime = t->startTime + uint64_t(cycle) * 1000000;
        // Worked out from the record itself, so it has to follow the byte counts and times above.
        t->metrics = monitor::computeTransferMetrics(*t);
        // Servers count from 0 here and monitor ids from 1; BM_MergeAndPublishOneCycle passes the
        // same server + 1 along with these rows.
        t->reportingServer.monitorId = monitor::MonitorId(server + 1);
        t->userData["name"] = "transfer";
        rows.push_back(std::move(t));
    }
    return rows;
}

void BM_MergeAndPublishOneCycle(benchmark::State& state)
{
    // One monitor serves all iterations of a run, so from the second on, the updates carry ids
    // that it has been given before.
    auto monitor = TransfersMonitor::make();
    int cycle = 0;
    for (auto _ : state) {
        // Building the 10,000 records is left out of the time. Dropping the references in results
        // is not, as that happens at the end of the loop body, after timing has resumed.
        state.PauseTiming();
        std::vector<monitor::TransfersRef> results;
        for (int s = 0; s < kServers; ++s)
            results.push_back(std::make_shared<Rows>(makeServerRows(s, cycle)));
        // One empty list, shared by the ten calls, as this benchmark has outgoing transfers only.
        auto noIncoming = std::make_shared<std::vector<std::shared_ptr<monitor::RecvTransfer>>>();
        ++cycle;
        state.ResumeTiming();
        for (int s = 0; s < kServers; ++s)
            monitor->onTransfersUpdate(monitor::MonitorId(s + 1), results[size_t(s)], noIncoming);
        benchmark::DoNotOptimize(monitor->transfers()->size());
    }
}

std::string makeReply()
{
    std::string text = R"({"success":true,"message":"","return":[)";
    for (int i = 0; i < kPerServer; ++i) {
        // JSON allows no comma after the last element, so the comma goes in front of every element
        // but the first.
        if (i)
            text += ',';
        text += R"({"transferId":"T-)" + std::to_string(i)
            + R"(-5f1c2a","owner":"admin","transferOwner":"admin","ownerToken":"","destinationId":"D-1","manifestId":"M-)"
            + std::to_string(i)
            + R"(","errorMessage":"","bytesAcked":123456789,"bytesSent":123456789,"destinationPath":"/data/in",)"
              R"("endTime":null,"snapshotTime":1700000060000000,"requestTime":1700000000000000,)"
              R"("startTime":1700000001000000,"totalBytes":1000000000,"sendRateMax":-1.0,"urgency":"medium",)"
              R"("queuePosition":0,"limitedBy":"fullSpeed","limitedByReason":"","integrity":"",)"
              R"("suspendedUnreachable":false,"transport":"udp","requestedTransport":"udp","connectionPath":"direct",)"
              R"("transferSendRate":80000.5,"transferThroughputRate":79000.25,"status":"sending",)"
              R"("userData":{"name":"Transfer )"
            + std::to_string(i) + R"(","description":"bench","recvLocationId":"{6f1c}"}})";
    }
    return text + "]}";
}

// The reader is made and released inside the loop, just as in BM_ParseReplyJsonOnly, and both
// parse the same text. The difference between the two times is therefore the cost of making the
// records.
void BM_ParseReplyIntoRecords(benchmark::State& state)
{
    const std::string reply = makeReply();
    for (auto _ : state) {
        JsonReader reader;
        reader.parse(reply);
        // Points into the reader's tree, so it is valid only while reader lives and is not parsed
        // into again. It is used without a null check, which holds as long as makeReply writes the
        // "return" key.
        const qv::JsonNode* items = reader.root()->childByKey("return");
        Rows rows;
        rows.reserve(items->size());
        for (const qv::JsonNode* item : items->sequence()) {
            auto row = std::make_shared<monitor::Transfer>();
            readTransfer(*item, *row);
            // Needs the fields that readTransfer has just filled in, so the order of the two calls
            // matters.
            row->metrics = monitor::computeTransferMetrics(*row);
            rows.push_back(std::move(row));
        }
        benchmark::DoNotOptimize(rows.data());
    }
    // Total bytes over all iterations, from which the library reports a throughput.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reply.size()));
}

void BM_ParseReplyJsonOnly(benchmark::State& state)
{
    const std::string reply = makeReply();
    for (auto _ : state) {
        JsonReader reader;
        benchmark::DoNotOptimize(reader.parse(reply));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reply.size()));
}

} // namespace

BENCHMARK(BM_MergeAndPublishOneCycle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseReplyIntoRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseReplyJsonOnly)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The application's start-up step, which names the time zone once; "--no-time-base" leaves
    // it out to show what it saves.
    const auto skip =
        std::find_if(argv + 1, argv + argc, [](const char* a) { return std::strcmp(a, "--no-time-base") == 0; });
    if (skip == argv + argc) {
        initTimeBase();
    } else {
        // Moves the option behind the other arguments, whose order stays as it was, and the
        // shorter argc then hides it. With "prog --no-time-base --x" the array becomes "prog --x
        // --no-time-base" and argc drops from 3 to 2. This comes before QCoreApplication and the
        // benchmark library read the arguments, so neither sees the option. Only its first
        // occurrence is taken out.
        std::rotate(skip, skip + 1, argv + argc);
        --argc;
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmachine::reportBefore();
    benchmark::RunSpecifiedBenchmarks();
    benchmachine::reportAfter();
    benchmark::Shutdown();
    return 0;
}
