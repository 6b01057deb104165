// Graph data and drawing costs: a series that is downsampled at every sample, as the transfer
// monitor does, the cost of one such step on a long series; and a repaint of a full graph
// against drawing the same points as plain polylines.
#include "core/values/graph/graphdownsampleddataset.h"
#include "core/values/graph/graphreduction.h"
#include "ui/common/graph/graphwidget.h"
#include "bench/benchmachine.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

double sampleY(int series, int64_t i)
{
    // A rate that swings slowly with +-5 % noise, like a transfer's throughput.
    return 5e6 + 3.5e6 * std::sin(double(i) * 0.0002 * (series + 1)) + double((i * 7919) % 1000 - 500) * 1e3;
}

graph::DataSet makeSeries(int series, int64_t count)
{
    graph::DataSet set("series " + std::to_string(series));
    set.points.reserve(std::size_t(count));
    for (int64_t i = 0; i < count; ++i)
        set.addPoint(double(i) * 0.5, sampleY(series, i), int(i / 5000) % 10);
    return set;
}

// Adds n samples one by one, downsampling before each as the monitor does (each reduction is
// linear in the samples so far, so this grows with the square of n).
void BM_AddEachWithDownsample(benchmark::State& state)
{
    const int64_t n = state.range(0);
    std::size_t displayed = 0;
    for (auto _ : state) {
        graph::DownsampledDataSet series("rate");
        for (int64_t i = 0; i < n; ++i) {
            series.addPoint(double(i) * 0.5, sampleY(0, i));
            series.downsample();
        }
        displayed = series.display.points.size();
        benchmark::DoNotOptimize(series.display.points.data());
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["display_points"] = double(displayed);
}
BENCHMARK(BM_AddEachWithDownsample)->RangeMultiplier(10)->Range(1000, 10000)->Unit(benchmark::kMillisecond);

// One step of a series that already holds n samples: a sample added and the reduction redone,
// which the monitor does for nine series of a watched transfer at each of its updates.
void BM_DownsampleStep(benchmark::State& state)
{
    const int64_t n = state.range(0);
    graph::DownsampledDataSet series("rate");
    series.raw = makeSeries(0, n);
    series.display = series.raw;
    int64_t i = n;
    for (auto _ : state) {
        series.addPoint(double(i) * 0.5, sampleY(0, i));
        ++i;
        series.downsample();
        benchmark::DoNotOptimize(series.display.points.data());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_DownsampleStep)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

// Baseline: one full Largest-Triangle-Three-Buckets reduction of n samples.
void BM_OneFullReduction(benchmark::State& state)
{
    const graph::DataSet set = makeSeries(0, state.range(0));
    for (auto _ : state) {
        graph::DataSet reduced = graph::lttb(set);
        benchmark::DoNotOptimize(reduced.points.data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OneFullReduction)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

constexpr int kPoints = 100000;

void fillGraph(GraphWidget& graph, int points)
{
    graph.resize(1000, 400);
    for (int s = 0; s < GraphWidget::kSeriesCount; ++s)
        graph.setData(s, s % 2 ? GraphWidget::RightAxis : GraphWidget::LeftAxis, makeSeries(s, points), {0, 1e7}, {});
    graph.setXRange(0, points * 0.5);
    graph.setAxisLabels(GraphWidget::LeftAxis, {0, 1e7}, {}, 1e-6);
    graph.setAxisLabels(GraphWidget::RightAxis, {0, 1e7}, {}, 1e-6);
    graph.setAxisTitle(GraphWidget::RightAxis, QStringLiteral("Mbit/s"));
    graph.setMarkers({{5000, QStringLiteral("paused"), Qt::gray}, {20000, QStringLiteral("queued"), Qt::cyan}});
    // The mouse rests over the plot: every repaint also draws the read-out.
    QMouseEvent move(QEvent::MouseMove, QPointF(500, 200), QPointF(500, 200), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&graph, &move);
}

// A repaint of a 1000 x 400 graph with six series and the hover read-out. rebuild:1 changes the
// data before each paint, so every path and drawing is made again; rebuild:0 is the repaint of a
// mouse move. flagArea:1 draws series 2 as a flag area. points: 100,000 per series, or 480 as
// in the display sets that the transfer views hand over.
void BM_Repaint(benchmark::State& state)
{
    const bool dataChanged = state.range(0) != 0;
    const int points = int(state.range(2));
    GraphWidget graph;
    fillGraph(graph, points);
    if (state.range(1) != 0)
        graph.setSeriesMode(2, 1);
    const graph::DataSet series0 = makeSeries(0, points);
    QImage image(graph.size(), QImage::Format_ARGB32_Premultiplied);
    graph.render(&image);
    for (auto _ : state) {
        if (dataChanged) {
            state.PauseTiming();
            graph.setData(0, GraphWidget::LeftAxis, series0, {0, 1e7}, {});
            for (int s = 1; s < GraphWidget::kSeriesCount; ++s)
                graph.setSeriesStyle(s, s == 2 && state.range(1) ? GraphWidget::FlagArea : GraphWidget::Line);
            graph.resize(1000, 401);
            graph.resize(1000, 400);
            state.ResumeTiming();
        }
        image.fill(Qt::black);
        graph.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_Repaint)
    ->ArgsProduct({{0, 1}, {0, 1}, {kPoints, 480}})
    ->ArgNames({"rebuild", "flagArea", "points"})
    ->Unit(benchmark::kMillisecond);

// Baseline: the same six series drawn as plain antialiased polylines, no widget.
void BM_PlainPolylines(benchmark::State& state)
{
    std::vector<QPolygonF> lines;
    for (int s = 0; s < GraphWidget::kSeriesCount; ++s) {
        graph::DataSet set = makeSeries(s, kPoints);
        QPolygonF line;
        for (const graph::Point& p : set.points)
            line << QPointF(60.0 + p.x / (kPoints * 0.5) * 880.0, 368.0 - p.y / 1e7 * 352.0);
        lines.push_back(line);
    }
    QImage image(1000, 400, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const QPolygonF& line : lines) {
            painter.setPen(QPen(Qt::white, 1.25));
            painter.drawPolyline(line);
        }
    }
}
BENCHMARK(BM_PlainPolylines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmachine::reportBefore();
    benchmark::RunSpecifiedBenchmarks();
    benchmachine::reportAfter();
    benchmark::Shutdown();
    return 0;
}
