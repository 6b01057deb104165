// The log page receiving 100,000 status messages, with the page shown (offscreen, painted once
// per pass of the event loop) and hidden, with 50 or 1,000 messages arriving per pass, against the baseline of a bare QPlainTextEdit that
// appends the same lines as plain text under the same line cap. Reports microseconds per
// message and the resident memory after 20,000 and after 100,000 messages: once the view holds
// its 20,000 lines, memory should stay flat.

#include "core/common/statushub.h"
#include "ui/mainwindow/logwidget.h"
#include "ui/mainwindow/plaintextedit.h"
#include "widgets/src/application.h"
#include "bench/benchmachine.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>

namespace {

constexpr int kMessages = 100000;

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

StatusMessage sample(int i)
{
    if (i % 10 == 0)
        return StatusMessage(QStringLiteral("Studio: transfer %1 needs attention").arg(i), QStringLiteral("Show"),
                             QStringLiteral("monitorTransfer:%1").arg(i));
    return StatusMessage(QStringLiteral("Transfer complete! Local \u279b Studio | %1 files, 1.50 G bytes <ok>").arg(i));
}

// Sends the messages through the application's signal hub, as the program does.
// Arguments: page shown (1) or hidden (0), messages that arrive within one pass of the event loop.
template <typename Deliver>
void flood(benchmark::State& state, QWidget& page, bool shown, Deliver deliver)
{
    const int messagesPerPass = int(state.range(1));
    page.resize(1000, 600);
    page.setVisible(shown);
    double afterCap = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kMessages; ++i) {
        deliver(i);
        if (i % messagesPerPass == messagesPerPass - 1)
            QCoreApplication::processEvents();
        if (i == LogWidget::kMaximumLines)
            afterCap = residentMegabytes();
    }
    QCoreApplication::processEvents();
    const double elapsedUs = double(timer.nsecsElapsed()) / 1000.0;
    state.counters["us_per_msg"] = elapsedUs / kMessages;
    state.counters["rss_mb_at_20k"] = afterCap;
    state.counters["rss_mb_at_100k"] = residentMegabytes();
}

void BM_LogWidget(benchmark::State& state)
{
    const bool shown = state.range(0) != 0;
    for (auto _ : state) {
        LogWidget log;
        StatusHub* hub = StatusHub::instance();
        flood(state, log, shown, [hub](int i) {
            if (i % 7 == 0)
                emit hub->statusWarning(sample(i));
            else
                emit hub->statusMessage(sample(i));
        });
        benchmark::DoNotOptimize(log.textView()->document()->blockCount());
    }
    state.SetLabel(shown ? "page shown" : "page hidden");
}

void BM_PlainTextEditBaseline(benchmark::State& state)
{
    const bool shown = state.range(0) != 0;
    for (auto _ : state) {
        QPlainTextEdit view;
        view.setReadOnly(true);
        view.setUndoRedoEnabled(false);
        view.setMaximumBlockCount(LogWidget::kMaximumLines);
        flood(state, view, shown, [&view](int i) { view.appendPlainText(sample(i).text); });
        benchmark::DoNotOptimize(view.document()->blockCount());
    }
    state.SetLabel(shown ? "page shown" : "page hidden");
}

} // namespace

BENCHMARK(BM_LogWidget)->ArgsProduct({{1, 0}, {50, 1000}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainTextEditBaseline)->ArgsProduct({{1, 0}, {50, 1000}})->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    zx::Application app(argc, argv, QStringLiteral(VELMORANT_RESOURCES_DIR));
    benchmark::Initialize(&argc, argv);
    benchmachine::reportBefore();
    benchmark::RunSpecifiedBenchmarks();
    benchmachine::reportAfter();
    benchmark::Shutdown();
    return 0;
}
