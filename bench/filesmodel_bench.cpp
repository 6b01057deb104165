// Adding n paths one by one to FilesModel, each add checking which listed folders hold the new
// item (and which older rows a new folder holds), against the baseline of appending the same
// rows to a QStandardItemModel, which checks nothing. The complexity fit shows how the cost grows.

#include "core/browser/sendlist/filesmodel.h"
#include "bench/benchmachine.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardItemModel>

#include <string>
#include <vector>

namespace {

// Files in 100 folders of 10 parents; every 50th path is one of those folders, listed after some
// of its files so that it takes older rows in.
std::vector<FilesData> makeItems(int n)
{
    std::vector<FilesData> items;
    items.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        FilesData item;
        const std::string folder = "/data/p" + std::to_string(i % 10) + "/d" + std::to_string(i % 100);
        if (i % 50 == 49) {
            item.logicalPath = folder;
            item.type = FilesData::DirectoryType;
        } else {
            item.logicalPath = folder + "/file" + std::to_string(i) + ".bin";
            item.type = FilesData::FileType;
            item.size = uint64_t(i);
            item.sizeStatus = FilesData::Known;
        }
        item.path = "/src" + item.logicalPath.string();
        items.push_back(item);
    }
    return items;
}

void BM_FilesModelAddOneByOne(benchmark::State& state)
{
    const std::vector<FilesData> items = makeItems(int(state.range(0)));
    for (auto _ : state) {
        FilesModel model;
        for (const FilesData& item : items)
            model.addItem(item);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetComplexityN(state.range(0));
}

void BM_PlainModelAppend(benchmark::State& state)
{
    const std::vector<FilesData> items = makeItems(int(state.range(0)));
    for (auto _ : state) {
        QStandardItemModel model(0, 3);
        for (const FilesData& item : items) {
            model.appendRow({new QStandardItem(QString::fromStdString(item.logicalPath.generic_string())),
                             new QStandardItem(QString::number(item.size)), new QStandardItem(QString())});
        }
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_FilesModelAddOneByOne)->Arg(1250)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_PlainModelAppend)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmachine::reportBefore();
    benchmark::RunSpecifiedBenchmarks();
    benchmachine::reportAfter();
    benchmark::Shutdown();
    return 0;
}
