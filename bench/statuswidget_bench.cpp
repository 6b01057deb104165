// The status line under a stream of messages: rounds of 200 messages, each round ended by a
// clear, on one shown status line. The cost per message must stay flat from round to round; the
// baseline is the same texts set on a plain label in a status bar.
#include "ui/common/statuswidget.h"
#include "bench/benchmachine.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

namespace {

constexpr int kMessagesPerRound = 200;

QStringList messageTexts()
{
    QStringList texts;
    for (int i = 0; i < kMessagesPerRound; ++i)
        texts << QStringLiteral("Transfer %1 of 200 finished").arg(i);
    return texts;
}

void BM_StatusWidgetRounds(benchmark::State& state)
{
    const QStringList texts = messageTexts();
    QMainWindow window;
    auto* line = new StatusWidget(&window);
    window.setStatusBar(line);
    window.show();
    for (auto _ : state) {
        for (const QString& text : texts) {
            line->showStatusMessage(StatusMessage(text));
            QApplication::processEvents();
        }
        line->clearMessage();
    }
    state.SetItemsProcessed(state.iterations() * kMessagesPerRound);
}

void BM_PlainLabelRounds(benchmark::State& state)
{
    const QStringList texts = messageTexts();
    QMainWindow window;
    auto* label = new QLabel(&window);
    window.statusBar()->addWidget(label, 1);
    window.show();
    for (auto _ : state) {
        for (const QString& text : texts) {
            label->setText(text);
            QApplication::processEvents();
        }
        label->clear();
    }
    state.SetItemsProcessed(state.iterations() * kMessagesPerRound);
}

} // namespace

// Fixed round counts, so that a cost that grows with every round shows as a higher mean.
BENCHMARK(BM_StatusWidgetRounds)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusWidgetRounds)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLabelRounds)->Iterations(40)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmachine::reportBefore();
    benchmark::RunSpecifiedBenchmarks();
    benchmachine::reportAfter();
    benchmark::Shutdown();
    return 0;
}
