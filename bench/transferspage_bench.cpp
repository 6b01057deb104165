// The monitor's merge of one pass over 10,000 outgoing transfers on 10 servers in which 1,000
// changed, with the transfers page's whole update for it, both on one thread: row changes into the
// model, the proxies and the combined list, the header filters' value lists, and a forced repaint
// of the shown list. Against the same data applied as a model reset of a second page, in the same
// run. monitor_scale_bench splits the two threads' shares.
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
#include <memory>
#include <vector>

namespace {

constexpr int kServers = 10;
constexpr int kTransfers = 10000;
constexpr int kChangedPerPoll = 1000;

using Rows = std::vector<std::shared_ptr<monitor::Transfer>>;
using RecvRows = std::vector<std::shared_ptr<monitor::RecvTransfer>>;

std::vector<Location> gLocations;

std::shared_ptr<monitor::Transfer> makeTransfer(int i, uint64_t acked)
{
    return benchrows::makeTransfer(i, acked, gLocations);
}

// One pass of every server: each row a new object, a window of 1,000 rows moved on in each pass,
// so exactly 1,000 rows differ from the pass before.
std::vector<Rows> makePass(int pass)
{
    std::vector<Rows> servers(kServers);
    for (int i = 0; i < kTransfers; ++i) {
        const int passesAgo = (i + pass * kChangedPerPoll) % kTransfers / kChangedPerPoll;
        servers[size_t(i % kServers)].push_back(makeTransfer(i, uint64_t(std::max(pass - passesAgo, 0)) * 1000));
    }
    return servers;
}

Rows flatten(const std::vector<Rows>& servers)
{
    Rows rows(kTransfers);
    for (const Rows& server : servers) {
        for (const auto& t : server)
            rows[size_t(std::stoi(t->transferId.substr(9)))] = t;
    }
    return rows;
}

int gPass = 0;

// The baseline's model: the same rows applied inside one reset.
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

struct Pages {
    // Made before the monitor, so that it does not follow it: the baseline drives it by hand.
    ResettingTransfersModel resetModel;
    RecvTransfersModel resetRecvModel;
    TransfersWidget resetPage;
    TransfersModel model;
    RecvTransfersModel recvModel;
    std::unique_ptr<TransfersWidget> page;

    Pages()
    {
        resetPage.setModels(&resetModel, &resetRecvModel);
        for (const auto& t : flatten(makePass(0)))
            resetModel.appendRow(t);
        TransfersMonitor::sSingleton = TransfersMonitor::make();
        page = std::make_unique<TransfersWidget>();
        page->setModels(&model, &recvModel);
        for (TransfersWidget* shown : {&resetPage, page.get()}) {
            shown->resize(1400, 800);
            shown->show();
        }
        pollServers(makePass(0));
        QCoreApplication::processEvents();
    }

    // Feeds every server's poll to the monitor, which merges it and tells the page, on this thread.
    static void pollServers(const std::vector<Rows>& servers)
    {
        TransfersMonitor& monitor = *TransfersMonitor::sSingleton;
        for (size_t s = 0; s < servers.size(); ++s)
            monitor.onTransfersUpdate(monitor::MonitorId(s + 1), std::make_shared<Rows>(servers[s]),
                                      std::make_shared<RecvRows>());
    }

    static QWidget* shownList(TransfersWidget& page)
    {
        return page.findChild<TransfersTreeView*>(QStringLiteral("allTransfersTree"))->viewport();
    }
};

std::unique_ptr<Pages> gPages;

Pages& pages()
{
    if (!gPages)
        gPages = std::make_unique<Pages>();
    return *gPages;
}

void BM_PageUpdate(benchmark::State& state)
{
    Pages& p = pages();
    QWidget* viewport = Pages::shownList(*p.page);
    // The model's change signals per poll: each one costs every proxy and list above it a pass.
    int changeSignals = 0;
    const QMetaObject::Connection counting = QObject::connect(&p.model, &QAbstractItemModel::dataChanged,
                                                              [&changeSignals] { ++changeSignals; });
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<Rows> servers = makePass(++gPass);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        Pages::pollServers(servers);
        QCoreApplication::processEvents();
        viewport->repaint();
    }
    QObject::disconnect(counting);
    state.counters["changeSignals"] = benchmark::Counter(changeSignals, benchmark::Counter::kAvgIterations);
    state.counters["rows"] = p.model.rowCount();
    state.counters["shown"] = p.page->findChild<TransfersTreeView*>(QStringLiteral("allTransfersTree"))->model()->rowCount();
}

void BM_PageReset(benchmark::State& state)
{
    Pages& p = pages();
    QWidget* viewport = Pages::shownList(p.resetPage);
    for (auto _ : state) {
        state.PauseTiming();
        const Rows rows = flatten(makePass(++gPass));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        p.resetModel.resetWith(rows);
        QCoreApplication::processEvents();
        viewport->repaint();
    }
    state.counters["rows"] = p.resetModel.rowCount();
}

} // namespace

BENCHMARK(BM_PageUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageReset)->Unit(benchmark::kMillisecond);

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
    benchmark::Initialize(&argc, argv);
    benchmachine::reportBefore();
    benchmark::RunSpecifiedBenchmarks();
    benchmachine::reportAfter();
    benchmark::Shutdown();
    gPages.reset();
    TransfersMonitor::sSingleton.reset();
    return 0;
}
