// Transfer details costs. The file list of 1,000,000 files: handed to the pane (model, filter
// proxy, sorted view, column widths), re-filtered by a typed text and sorted by size, each against
// the bare model or a plain scan of the same list. The event log of 100,000 events: decoding it,
// and one poll's new events travelling from the decoder through the pane's event-log update to
// the graph series (the target is one frame, 16 ms).
#include "app/allocatorsettings.h"
#include "arch/JsonNode.h"
#include "arch/JsonReader.h"
#include "arch/Time.h"
#include "bench/benchmachine.h"
#include "core/monitor/eventlogwindow.h"
#include "core/monitor/transfersmonitor.h"
#include "core/transfers/fileslistfilter.h"
#include "core/transfers/fileslistmodel.h"
#include "ui/transfers/transferdetailswidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTreeView>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kFiles = 1000000;
constexpr size_t kEvents = 100000;
// Event i is stamped kStart plus i seconds, so the 100,000 events of the log span a little under
// 28 hours.
constexpr uint64_t kStart = 1700000000000000; // µs
constexpr monitor::MonitorId kKey = 1;
const std::string kTransferId = "bench-transfer";

monitor::ManifestFilesRef makeFiles()
{
    auto files = std::make_shared<std::vector<monitor::ManifestItem>>();
    files->reserve(kFiles);
    for (size_t i = 0; i < kFiles; ++i) {
        monitor::ManifestItem item;
        // 7919 shares no factor with 100,000,000, so no two of the million files have the same
        // size. Sizes climb for about 12,628 rows and then wrap: row 12,628 gives 100,001,132,
        // which becomes 1,132. The list is therefore far from sorted by size when the sort
        // benchmarks begin.
        item.fileSize = (i * 7919) % 100000000;
        // The remainders decide how many files the filter texts find. i % 40 is 7 for 25,000
        // files, and i % 997 is 99 or 990 to 996 for 8,024 files. Changing 40 or 997 changes the
        // amount of work in the filter benchmarks.
        item.srcPath = QStringLiteral("/projects/show/reel_%1/shot_%2/frame_%3.exr").arg(i % 40).arg(i % 997).arg(i);
        item.destPath = QStringLiteral("/incoming/Show/Reel_%1/frame_%2.exr").arg(i % 40).arg(i);
        // 200 of the million files carry the flag, the rest have none.
        item.transferFileFlags = i % 5000 == 0 ? 0x10 : 0;
        files->push_back(std::move(item));
    }
    return files;
}

const monitor::ManifestFilesRef& files()
{
    // Built on the first call and shared from then on. Benchmarks call files() once before their
    // loop so that making the list is not timed.
    static const monitor::ManifestFilesRef list = makeFiles();
    return list;
}

// One "transferUpdated" event a second, as a server logs a running transfer.
std::string eventJson(size_t i)
{
    const uint64_t at = kStart + uint64_t(i) * 1000000;
    // Rates step between 1,000,000 and 1,499,000: event 14 gives 518 % 500 = 18, hence 1,018,000.
    // The other rates in the event are fixed multiples of this one, so the values change from
    // event to event but are the same in every run.
    const double rate = 1.0e6 + double((i * 37) % 500) * 1000.0;
    static const char* const limits[] = {"fullSpeed", "rateCap", "sourceRead", "destinationWrite"};
    return "{\"_event\":\"transferUpdated\",\"_timestamp\":" + std::to_string(at) + ",\"transferId\":\""
        + kTransferId + "\",\"startTime\":" + std::to_string(kStart) + ",\"bytesAcked\":"
        + std::to_string(uint64_t(i) * 1000000) + ",\"transferThroughputRate\":" + std::to_string(rate)
        + ",\"transferSendRate\":" + std::to_string(rate * 1.1) + ",\"packetLossPct\":" + std::to_string(i % 7 * 0.1)
        + ",\"effectiveRateCapBps\":" + std::to_string(12000000) + ",\"rateCapSource\":\"server\",\"limitedBy\":\""
        + limits[(i / 300) % 4] + "\",\"transferFileReadRate\":" + std::to_string(rate * 1.3)
        + ",\"transferNetSendRate\":" + std::to_string(rate * 1.05) + "}";
}

// The events are numbered from `from`, so a later batch continues the timeline of an earlier one:
// parseEvents(100000, 2) follows directly on parseEvents(0, 100000).
std::unique_ptr<JsonReader> parseEvents(size_t from, size_t count)
{
    std::string text = "[";
    for (size_t i = from; i < from + count; ++i)
        text += (i == from ? "" : ",") + eventJson(i);
    text += "]";
    auto reader = std::make_unique<JsonReader>();
    reader->parse(text);
    return reader;
}

// The event-log request's handling of one listed event.
void decode(EventLogWindow& window, const qv::JsonNode& entry)
{
    monitor::EventLog::Event row;
    std::string name;
    entry.get("_event", name);
    entry.get("_timestamp", row.timestamp);
    row.name = QString::fromStdString(name);
    monitor::appendEventDetails(entry, QStringLiteral("<b>%1</b>="), row.details);
    // One entry goes two ways: as a row into the window's event list, and through decodeEvent into
    // whatever the window derives from it. Both are needed for the log to match what a request
    // would hand over.
    window.eventLog->events.push_back(std::move(row));
    window.decodeEvent(entry);
}

void decodeAll(EventLogWindow& window, const JsonReader& events)
{
    for (const qv::JsonNode* entry : events.root()->sequence())
        decode(window, *entry);
}

std::shared_ptr<TransfersMonitor> gMonitor;
TransferDetailsWidget* gPane = nullptr;

// The outgoing pane showing the benchmark's transfer, on screen (offscreen platform).
TransferDetailsWidget& pane()
{
    // One widget serves every pane benchmark, so its filter text, sort order and contents carry
    // over from one benchmark to the next. The first call needs the QApplication and gMonitor,
    // which main sets up before any benchmark runs.
    if (gPane)
        return *gPane;
    gPane = [] {
        auto t = std::make_shared<monitor::Transfer>();
        t->transferId = kTransferId;
        t->status = monitor::Sending;
        t->reportingServer.monitorId = kKey;
        auto rows = std::make_shared<std::vector<std::shared_ptr<monitor::Transfer>>>(1, t);
        // The monitor gets the transfer, with an empty list of received ones, before the widget is
        // asked to show it by its id.
        gMonitor->onTransfersUpdate(kKey, rows, std::make_shared<std::vector<std::shared_ptr<monitor::RecvTransfer>>>());
        auto* w = new TransferDetailsWidget;
        w->resize(1400, 700);
        w->show();
        w->showTransfer(kTransferId);
        return w;
    }();
    return *gPane;
}

void BM_FilesSetInPane(benchmark::State& state)
{
    TransferDetailsWidget& w = pane();
    files();
    for (auto _ : state) {
        emit gMonitor->manifestFilesAvailable(kTransferId, "m", files());
        benchmark::DoNotOptimize(w.findChild<QTreeView*>("filesView")->model()->rowCount());
    }
}

void BM_FilesSetBareModel(benchmark::State& state)
{
    FilesListModel model;
    files();
    for (auto _ : state) {
        model.setFiles(files());
        benchmark::DoNotOptimize(model.rowCount());
    }
}

void BM_FilesFilterInPane(benchmark::State& state)
{
    TransferDetailsWidget& w = pane();
    // Handed over here as well, so that this benchmark has its files even when a command-line
    // filter runs it alone.
    emit gMonitor->manifestFilesAvailable(kTransferId, "m", files());
    auto* edit = w.findChild<QLineEdit*>("fileFilter");
    bool flip = false;
    for (auto _ : state) {
        // The text differs from the previous one in each pass, because QLineEdit does not signal a
        // change when it is set to the text it already holds.
        edit->setText((flip = !flip) ? QStringLiteral("REEL_7/") : QStringLiteral("shot_99"));
        benchmark::DoNotOptimize(w.findChild<QTreeView*>("filesView")->model()->rowCount());
    }
    // Empties the filter in the shared pane for the benchmarks that run after this one.
    edit->clear();
}

void BM_FilesFilterPlainScan(benchmark::State& state)
{
    const auto& list = *files();
    bool flip = false;
    for (auto _ : state) {
        const QString text = (flip = !flip) ? QStringLiteral("REEL_7/") : QStringLiteral("shot_99");
        const auto n = std::count_if(list.begin(), list.end(), [&](const monitor::ManifestItem& item) {
            // The destination is searched only when the source does not match. "shot_99" occurs in
            // no destination, so for that text nearly every file costs two full searches.
            return item.srcPath.contains(text, Qt::CaseInsensitive) || item.destPath.contains(text, Qt::CaseInsensitive);
        });
        benchmark::DoNotOptimize(n);
    }
}

void BM_FilesSortBySizeInPane(benchmark::State& state)
{
    TransferDetailsWidget& w = pane();
    emit gMonitor->manifestFilesAvailable(kTransferId, "m", files());
    auto* view = w.findChild<QTreeView*>("filesView");
    bool flip = false;
    for (auto _ : state) {
        // Turning the direction round each time keeps a pass from asking for the order already in
        // place.
        view->sortByColumn(0, (flip = !flip) ? Qt::AscendingOrder : Qt::DescendingOrder);
        benchmark::DoNotOptimize(view->model()->rowCount());
    }
}

void BM_FilesSortBySizePlain(benchmark::State& state)
{
    const auto& list = *files();
    std::vector<uint32_t> order(list.size());
    bool flip = false;
    for (auto _ : state) {
        // Refilled in every pass, so that each sort starts from the list's own order and not from
        // the previous result.
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        flip = !flip;
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return flip ? list[a].fileSize < list[b].fileSize : list[b].fileSize < list[a].fileSize;
        });
        benchmark::DoNotOptimize(order.data());
    }
}

void BM_EventLogDecode100k(benchmark::State& state)
{
    const std::unique_ptr<JsonReader> events = parseEvents(0, kEvents);
    for (auto _ : state) {
        // A new window for each pass keeps the log at 100,000 events; making and destroying it is
        // part of the measured time.
        EventLogWindow window;
        window.transferId = kTransferId;
        decodeAll(window, *events);
        benchmark::DoNotOptimize(window.eventLog->events.size());
    }
}

// One poll (two new events) on a 100,000-event log: decoded, copied as the request emits it,
// shown by the pane (log model, both graphs, log column widths).
void BM_PollToSeries(benchmark::State& state)
{
    TransferDetailsWidget& w = pane();
    EventLogWindow window;
    window.transferId = kTransferId;
    decodeAll(window, *parseEvents(0, kEvents));
    constexpr size_t kPerPoll = 2;
    // With 50 iterations this is 51 polls, or 102 events, parsed before timing starts. The spare
    // poll keeps the entries from running out.
    const size_t polls = size_t(state.max_iterations) + 1;
    const std::unique_ptr<JsonReader> more = parseEvents(kEvents, kPerPoll * polls);
    const auto& entries = more->root()->sequence();
    auto next = entries.begin();
    for (auto _ : state) {
        for (size_t k = 0; k < kPerPoll && next != entries.end(); ++k, ++next)
            decode(window, **next);
        // The pane gets a copy, since the window goes on appending to its own log. Copying more
        // than 100,000 events is thus part of each measured poll.
        emit gMonitor->eventLogUpdate(kTransferId, std::make_shared<monitor::EventLog>(*window.eventLog));
        benchmark::DoNotOptimize(w.findChild<QTreeView*>("logView")->model()->rowCount());
    }
}

// The pane's part alone: the same log handed over again.
void BM_PaneEventLogUpdate(benchmark::State& state)
{
    TransferDetailsWidget& w = pane();
    EventLogWindow window;
    window.transferId = kTransferId;
    decodeAll(window, *parseEvents(0, kEvents));
    for (auto _ : state) {
        // The same pointer is passed each time, without decoding or copying, which is what sets
        // this apart from BM_PollToSeries.
        emit gMonitor->eventLogUpdate(kTransferId, window.eventLog);
        benchmark::DoNotOptimize(w.findChild<QTreeView*>("logView")->model()->rowCount());
    }
}

} // namespace

BENCHMARK(BM_FilesSetInPane)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FilesSetBareModel)->Unit(benchmark::kMillisecond);
// An even count gives both filter texts three passes each; the sorts below likewise get two in
// each direction.
BENCHMARK(BM_FilesFilterInPane)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_FilesFilterPlainScan)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_FilesSortBySizeInPane)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_FilesSortBySizePlain)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_EventLogDecode100k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PollToSeries)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_PaneEventLogUpdate)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char** argv)
{
    applyAllocatorSettings();
    initTimeBase();
    // Must be set before the QApplication is constructed, which picks its platform plugin then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    gMonitor = TransfersMonitor::sSingleton = TransfersMonitor::make();
    benchmark::Initialize(&argc, argv);
    benchmachine::reportBefore();
    benchmark::RunSpecifiedBenchmarks();
    benchmachine::reportAfter();
    benchmark::Shutdown();
    // The widget has to go while the QApplication still exists. The pointer is null, and the
    // delete does nothing, when no pane benchmark was selected.
    delete gPane;
    TransfersMonitor::sSingleton.reset();
    return 0;
}
