// The transfer monitor at 1,000, 10,000 and 100,000 outgoing transfers on 10 servers, a tenth of
// them changed in each poll cycle and every record a new object (as the poll requests make them):
//
// - BM_GuiThreadPerPoll: what the GUI thread spends on one poll cycle of every server, from the
//   poll results handed over to the transfers page updated, its views laid out and what changed on
//   screen painted. The merge runs on the monitor's merge thread meanwhile; the GUI thread's time
//   is its CPU time over the cycle (it sleeps while it waits for the merge). page_apply_ms: the
//   page's handling of the row changes, proxies included; layout_paint_ms: the views' delayed
//   layouts and paint after it; forced_repaint_ms: a repaint of the
//   whole shown list afterwards, not counted (it costs the same whatever the number of transfers,
//   and a frame pays it whether or not a poll came).
// - BM_GetterWaitDuringMerge: the longest a getter on the GUI thread waits for the monitor's lock
//   in a cycle, while the merge thread merges: longest_ms is the getter's whole time, as a clock
//   on the wall sees it; longest_blocked_ms leaves out its time on a CPU and its time waiting for
//   one (the scheduler's run delay), which on a loaded machine can be whole time slices.
// - BM_Merge: the merge and publication of the same cycle on one thread, without listeners, in
//   that thread's CPU time (wall_ms: on the wall).
//
// "growth" is the ratio to the figure at a tenth of the transfers.
#include "app/allocatorsettings.h"
#include "arch/Time.h"
#include "bench/benchmachine.h"
#include "bench/benchtransferrows.h"
#include "core/locations/locationmodel.h"
#include "core/monitor/recvtransfersmodel.h"
#include "core/monitor/transfersmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "ui/transfers/transferstreeview.h"
#include "ui/transfers/transferswidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Rows = std::vector<std::shared_ptr<monitor::Transfer>>;
using RecvRows = std::vector<std::shared_ptr<monitor::RecvTransfer>>;

constexpr int kServers = 10;

std::vector<Location> gLocations;

std::shared_ptr<monitor::Transfer> makeTransfer(int i, uint64_t acked)
{
    return benchrows::makeTransfer(i, acked, gLocations);
}

// One poll of every server: each row a new object, a window of a tenth of the rows moved on in
// each pass, so that exactly that many rows show other values than in the pass before.
std::vector<monitor::TransfersRef> makePass(int transfers, int pass)
{
    const int changed = transfers / 10;
    std::vector<monitor::TransfersRef> servers;
    for (int s = 0; s < kServers; ++s)
        servers.push_back(std::make_shared<Rows>());
    for (int i = 0; i < transfers; ++i) {
        const int passesAgo = (i + pass * changed) % transfers / changed;
        servers[size_t(i % kServers)]->push_back(makeTransfer(i, uint64_t(std::max(pass - passesAgo, 0)) * 1000));
    }
    return servers;
}

// The CPU time of the calling thread.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// How long the calling thread has waited to be run, from the scheduler's statistics; 0 when the
// kernel does not keep them.
double threadRunDelayMs()
{
    std::ifstream stat("/proc/thread-self/schedstat");
    double runningNs = 0;
    double waitingNs = 0;
    stat >> runningNs >> waitingNs;
    return waitingNs / 1e6;
}

// A monitor and a shown transfers page that follows it, holding the transfers of pass 0.
struct Setup {
    explicit Setup(int transfers)
        : count(transfers)
    {
        TransfersMonitor::sSingleton = TransfersMonitor::make();
        // Around the page's own handler: the first runs before it, the second after.
        QObject::connect(&monitor(), &TransfersMonitor::transfersChanged, [this] { applyStart = threadCpuMs(); });
        page = std::make_unique<TransfersWidget>();
        QObject::connect(&monitor(), &TransfersMonitor::transfersChanged,
                         [this] { applyMs += threadCpuMs() - applyStart; });
        page->setModels(&model, &recvModel);
        page->resize(1400, 800);
        page->show();
        const auto first = makePass(count, 0);
        for (int s = 0; s < kServers; ++s)
            monitor().onTransfersUpdate(monitor::MonitorId(s + 1), first[size_t(s)], std::make_shared<RecvRows>());
        QCoreApplication::processEvents();
        viewport = page->findChild<TransfersTreeView*>(QStringLiteral("allTransfersTree"))->viewport();
    }

    ~Setup()
    {
        page.reset();
        TransfersMonitor::sSingleton.reset();
    }

    static TransfersMonitor& monitor() { return *TransfersMonitor::sSingleton; }

    const int count;
    TransfersModel model;
    RecvTransfersModel recvModel;
    std::unique_ptr<TransfersWidget> page;
    QWidget* viewport = nullptr;
    int pass = 0;
    double applyStart = 0;
    double applyMs = 0;
};

std::map<std::string, std::map<int64_t, double>> gMeans;

void recordGrowth(benchmark::State& state, const std::string& name, double meanMs)
{
    gMeans[name][state.range(0)] = meanMs;
    const auto previous = gMeans[name].find(state.range(0) / 10);
    if (previous != gMeans[name].end() && previous->second > 0)
        state.counters["growth"] = meanMs / previous->second;
}

void BM_GuiThreadPerPoll(benchmark::State& state)
{
    Setup setup(int(state.range(0)));
    TransfersMonitor& monitor = Setup::monitor();
    size_t applied = 0;
    QObject::connect(&monitor, &TransfersMonitor::transfersChanged,
                     [&applied](const monitor::TransferChangesRef& changes) { applied += changes->updated.size(); });
    const size_t changedPerPass = size_t(setup.count / 10);
    setup.applyMs = 0;
    double totalMs = 0;
    double wallMs = 0;
    double dispatchMs = 0;
    double paintMs = 0;
    double settleMs = 0;
    for (auto _ : state) {
        const auto servers = makePass(setup.count, ++setup.pass);
        QCoreApplication::processEvents();
        applied = 0;
        const double cpuStart = threadCpuMs();
        const auto start = Clock::now();
        for (int s = 0; s < kServers; ++s)
            monitor.onPolled(monitor::MonitorId(s + 1), servers[size_t(s)], std::make_shared<RecvRows>());
        const auto dispatched = Clock::now();
        const auto limit = start + std::chrono::seconds(60);
        while (applied < changedPerPass && Clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // What the changes left to do: the views' delayed layouts and the repaint of what changed
        // on screen.
        const double beforeSettle = threadCpuMs();
        QCoreApplication::processEvents();
        const double busyMs = threadCpuMs() - cpuStart;
        settleMs += threadCpuMs() - beforeSettle;
        const auto wall = Clock::now() - start;
        const double beforePaint = threadCpuMs();
        setup.viewport->repaint();
        paintMs += threadCpuMs() - beforePaint;
        dispatchMs += std::chrono::duration<double, std::milli>(dispatched - start).count();
        if (applied < changedPerPass) {
            state.SkipWithError("the page did not hear of every change");
            break;
        }
        state.SetIterationTime(busyMs / 1000);
        totalMs += busyMs;
        wallMs += std::chrono::duration<double, std::milli>(wall).count();
    }
    const double iterations = double(state.iterations());
    state.counters["rows"] = setup.model.rowCount();
    state.counters["cycle_wall_ms"] = wallMs / iterations;
    state.counters["dispatch_ms"] = dispatchMs / iterations;
    state.counters["forced_repaint_ms"] = paintMs / iterations;
    state.counters["page_apply_ms"] = setup.applyMs / iterations;
    state.counters["layout_paint_ms"] = settleMs / iterations;
    recordGrowth(state, "gui", totalMs / iterations);
}

// The longest a getter on the GUI thread waits for the monitor's lock while the merge thread
// merges a poll cycle: the merge holds it only to put its results in place, a part at a time.
void BM_GetterWaitDuringMerge(benchmark::State& state)
{
    Setup setup(int(state.range(0)));
    TransfersMonitor& monitor = Setup::monitor();
    size_t applied = 0;
    QObject::connect(&monitor, &TransfersMonitor::transfersChanged,
                     [&applied](const monitor::TransferChangesRef& changes) { applied += changes->updated.size(); });
    const size_t changedPerPass = size_t(setup.count / 10);
    double longestMs = 0;
    double longestBlockedMs = 0;
    for (auto _ : state) {
        const auto servers = makePass(setup.count, ++setup.pass);
        QCoreApplication::processEvents();
        applied = 0;
        for (int s = 0; s < kServers; ++s)
            monitor.onPolled(monitor::MonitorId(s + 1), servers[size_t(s)], std::make_shared<RecvRows>());
        double cycleLongest = 0;
        const auto limit = Clock::now() + std::chrono::seconds(60);
        while (applied < changedPerPass && Clock::now() < limit) {
            const double delayBefore = threadRunDelayMs();
            const double cpuBefore = threadCpuMs();
            const auto before = Clock::now();
            benchmark::DoNotOptimize(monitor.hasTransfer("transfer-0"));
            const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
            const double cpuMs = threadCpuMs() - cpuBefore;
            const double blockedMs = wallMs - cpuMs - (threadRunDelayMs() - delayBefore);
            longestMs = std::max(longestMs, wallMs);
            cycleLongest = std::max(cycleLongest, blockedMs);
            QCoreApplication::processEvents();
        }
        state.SetIterationTime(std::max(cycleLongest, 0.0) / 1000);
        longestBlockedMs = std::max(longestBlockedMs, cycleLongest);
    }
    state.counters["longest_ms"] = longestMs;
    state.counters["longest_blocked_ms"] = longestBlockedMs;
}

void BM_Merge(benchmark::State& state)
{
    Setup setup(int(state.range(0)));
    TransfersMonitor& monitor = Setup::monitor();
    monitor.blockSignals(true);
    double totalMs = 0;
    double wallMs = 0;
    for (auto _ : state) {
        const auto servers = makePass(setup.count, ++setup.pass);
        const auto start = Clock::now();
        const double cpuStart = threadCpuMs();
        for (int s = 0; s < kServers; ++s)
            monitor.onTransfersUpdate(monitor::MonitorId(s + 1), servers[size_t(s)], std::make_shared<RecvRows>());
        benchmark::DoNotOptimize(monitor.transfers()->size());
        const double ms = threadCpuMs() - cpuStart;
        state.SetIterationTime(ms / 1000);
        totalMs += ms;
        wallMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    monitor.blockSignals(false);
    state.counters["wall_ms"] = wallMs / double(state.iterations());
    recordGrowth(state, "merge", totalMs / double(state.iterations()));
}

} // namespace

BENCHMARK(BM_GuiThreadPerPoll)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_GetterWaitDuringMerge)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_Merge)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    applyAllocatorSettings();
    initTimeBase();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    LocationModel locations;
    gLocations = benchrows::addServers(locations, kServers);
    return benchmachine::runAll(argc, argv);
}
