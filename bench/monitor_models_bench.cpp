// Transfer list costs: one poll's publication into a model of 10,000 transfers on 10 servers
// (1,000 rows changed, 9,000 equal again) applied row by row and in one call, against a model
// reset with the same data; all behind the combined list's proxies with a view attached. And the
// re-filter of the 10,000 rows when the search text changes.
#include "core/locations/locationmodel.h"
#include "core/monitor/alltransferscolumnproxy.h"
#include "core/monitor/alltransfersproxymodel.h"
#include "core/monitor/recvtransfersmodel.h"
#include "core/monitor/recvtransfersproxymodel.h"
#include "core/monitor/transferlistroles.h"
#include "core/monitor/transfersmodel.h"
#include "core/monitor/transfersproxymodel.h"
#include "app/allocatorsettings.h"
#include "arch/Time.h"
#include "bench/benchmachine.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QConcatenateTablesProxyModel>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kServers = 10;
constexpr int kTransfers = 10000;
constexpr int kChangedPerPoll = 1000;

std::vector<Location> gLocations;

using Rows = std::vector<std::shared_ptr<monitor::Transfer>>;

std::shared_ptr<monitor::Transfer> makeTransfer(int i, uint64_t acked)
{
    auto t = std::make_shared<monitor::Transfer>();
    t->transferId = "transfer-" + std::to_string(i);
    t->userData["name"] = "Transfer " + std::to_string(i);
    t->userData["description"] = "bench data";
    t->owner = "user" + std::to_string(i % 7);
    t->transferOwner = t->owner;
    t->status = monitor::Sending;
    t->totalBytes = 1000000000;
    t->bytesAcked = acked;
    t->bytesSent = acked;
    t->transferThroughputRate = 80000;
    t->startTime = 1700000000000000;
    t->requestTime = t->startTime;
    t->snapshotTime = t->startTime + 60000000;
    t->transport = "udp";
    const Location& sender = gLocations[size_t(i % kServers)];
    const Location& receiver = gLocations[size_t((i + 1) % kServers)];
    t->reportingServer.locationId = sender.mId;
    t->reportingServer.address = sender.mAddress.toStdString();
    t->destination.destinationAddress = receiver.mAddress.toStdString();
    t->metrics = monitor::computeTransferMetrics(*t);
    return t;
}

// One poll's records: every row a new object, a window of 1,000 rows moved on in each poll. A row
// keeps the value of the last poll that moved it, so exactly 1,000 rows differ from the poll before.
Rows makePoll(int poll)
{
    Rows rows;
    rows.reserve(kTransfers);
    for (int i = 0; i < kTransfers; ++i) {
        const int pollsAgo = (i + poll * kChangedPerPoll) % kTransfers / kChangedPerPoll;
        rows.push_back(makeTransfer(i, uint64_t(std::max(poll - pollsAgo, 0)) * 1000));
    }
    return rows;
}

// Polls continue from one run to the next, so every run's first poll also moves 1,000 rows.
int gPoll = 0;

// The baseline: the same rows applied inside one model reset.
class ResettingTransfersModel : public TransfersModel {
public:
    void resetWith(const Rows& rows)
    {
        beginResetModel();
        blockSignals(true);
        for (int row = 0; row < int(rows.size()); ++row)
            updateRow(row, rows[size_t(row)]);
        blockSignals(false);
        endResetModel();
    }
};

// The combined list of the transfers page, with a view.
struct Chain {
    ResettingTransfersModel out;
    RecvTransfersModel in;
    TransfersProxyModel outFilter;
    RecvTransfersProxyModel inFilter;
    AllTransfersColumnProxy outColumns;
    AllTransfersColumnProxy inColumns;
    QConcatenateTablesProxyModel concatenation;
    AllTransfersProxyModel all;
    QTreeView view;

    Chain()
    {
        for (const auto& t : makePoll(0))
            out.appendRow(t);
        outFilter.setSourceModel(&out);
        inFilter.setSourceModel(&in);
        outColumns.setOutgoing(true);
        outColumns.setSourceModel(&outFilter);
        inColumns.setSourceModel(&inFilter);
        concatenation.addSourceModel(&outColumns);
        concatenation.addSourceModel(&inColumns);
        all.setOutgoingModel(&out);
        all.setSourceModel(&concatenation);
        all.setSortRole(TransferListRole::Sort);
        all.setDynamicSortFilter(true);
        all.sort(16, Qt::DescendingOrder);
        view.setModel(&all);
        // As any list of thousands of rows does; otherwise every changed row re-measures its height.
        view.setUniformRowHeights(true);
        view.resize(1200, 800);
        view.show();
        QCoreApplication::processEvents();
    }
};

std::unique_ptr<Chain> gChain;

Chain& chain()
{
    if (!gChain)
        gChain = std::make_unique<Chain>();
    return *gChain;
}

void BM_PublishByRow(benchmark::State& state)
{
    Chain& c = chain();
    for (auto _ : state) {
        state.PauseTiming();
        const Rows rows = makePoll(++gPoll);
        state.ResumeTiming();
        for (int row = 0; row < kTransfers; ++row)
            c.out.updateRow(row, rows[size_t(row)]);
        QCoreApplication::processEvents();
    }
}

void BM_PublishByReset(benchmark::State& state)
{
    Chain& c = chain();
    for (auto _ : state) {
        state.PauseTiming();
        const Rows rows = makePoll(++gPoll);
        state.ResumeTiming();
        c.out.resetWith(rows);
        QCoreApplication::processEvents();
    }
}

void selectAll(TransfersProxyModel& proxy)
{
    std::set<QString> destinations, sources, users;
    for (const Location& l : gLocations) {
        destinations.insert(l.mAddress);
        sources.insert(l.mAddress);
    }
    for (int u = 0; u < 7; ++u)
        users.insert(QStringLiteral("user%1").arg(u));
    proxy.setDestinations(destinations);
    proxy.setSources(sources);
    proxy.setStatuses({QStringLiteral("in progress")});
    proxy.setUrgencies({QStringLiteral("medium")});
    proxy.setUsers(users);
    proxy.setFilterEnabled(true);
}

// The whole combined list follows: rows leave and enter the sorted list and the view.
void BM_RefilterBySearchText(benchmark::State& state)
{
    Chain& c = chain();
    selectAll(c.outFilter);
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        c.outFilter.setSearchText(++i % 2 ? QStringLiteral("transfer 1") : QStringLiteral("server"));
        benchmark::DoNotOptimize(c.outFilter.rowCount());
    }
    c.outFilter.setFilterEnabled(false);
    QCoreApplication::processEvents();
}

// The filtering proxy alone, as the transfers summary or a single-direction view has it.
void BM_RefilterProxyAlone(benchmark::State& state)
{
    Chain& c = chain();
    TransfersProxyModel proxy;
    proxy.setSourceModel(&c.out);
    selectAll(proxy);
    int i = 0;
    for (auto _ : state) {
        proxy.setSearchText(++i % 2 ? QStringLiteral("transfer 1") : QStringLiteral("server"));
        benchmark::DoNotOptimize(proxy.rowCount());
    }
}

} // namespace

BENCHMARK(BM_PublishByRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PublishByReset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefilterBySearchText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefilterProxyAlone)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The program's own start-up steps: its allocator settings and its time zone named once
    // (otherwise every local time shown looks the zone file up again).
    applyAllocatorSettings();
    initTimeBase();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    LocationModel locations;
    for (int s = 0; s < kServers; ++s) {
        Location l;
        l.mName = QStringLiteral("Server %1").arg(s);
        l.mAddress = QStringLiteral("server%1.example").arg(s);
        locations.appendLocation(l);
        gLocations.push_back(l);
    }
    benchmark::Initialize(&argc, argv);
    benchmachine::reportBefore();
    benchmark::RunSpecifiedBenchmarks();
    benchmachine::reportAfter();
    benchmark::Shutdown();
    gChain.reset();
    return 0;
}
