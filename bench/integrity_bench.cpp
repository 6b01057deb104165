// The integrity check's comparison model over 100,000 files, as its window uses it: the lists
// set in one reset, the table sorted through a proxy on each column's sort values, and the
// verdict over every row. Every 97th destination differs and every 1,009th is missing, so each
// result kind is compared; the verdict is timed on copies that all match, where it reads every row.

#include "core/diagnostics/fileshashlistmodel.h"
#include "core/diagnostics/integritysortproxymodel.h"
#include "bench/benchmachine.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <string>

namespace {

constexpr int kFiles = 100000;

using zx::velmorant::FileListing;

FileListing listing(const std::string& hash, uint64_t size, int64_t mtime)
{
    FileListing result;
    FileListing::Entry entry;
    entry.hash = hash;
    entry.size = size;
    entry.mtime = mtime;
    result.files.push_back(entry);
    return result;
}

struct Lists {
    monitor::ManifestFilesRef manifest = std::make_shared<std::vector<monitor::ManifestItem>>();
    FileListingsRef source = std::make_shared<std::vector<FileListing>>();
    FileListingsRef destination = std::make_shared<std::vector<FileListing>>();

    explicit Lists(bool allMatch)
    {
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "/shots/reel" + std::to_string(i % 40) + "/frame" + std::to_string(i) + ".exr";
            const uint64_t size = 4096 + uint64_t(i) * 7919 % 1000000;
            const int64_t mtime = 1700000000 + i % 86400;
            const std::string hash = std::to_string(size * 2654435761u) + "abcdef" + std::to_string(i);
            monitor::ManifestItem item;
            item.srcPath = QString::fromStdString("/src" + name);
            item.destPath = QString::fromStdString("/dst" + name);
            item.fileSize = size;
            item.modificationTime = uint64_t(mtime) * 1000000;
            manifest->push_back(item);
            source->push_back(listing(hash, size, mtime));
            if (!allMatch && i % 1009 == 0)
                destination->push_back(FileListing{});
            else
                destination->push_back(listing(!allMatch && i % 97 == 0 ? hash + "x" : hash, size, mtime));
        }
    }
};

const Lists& lists()
{
    static const Lists instance(false);
    return instance;
}

const Lists& matchingLists()
{
    static const Lists instance(true);
    return instance;
}

void BM_SetLists(benchmark::State& state)
{
    const Lists& l = lists();
    FilesHashListModel model;
    for (auto _ : state) {
        model.setLists(l.manifest, l.source, l.destination);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_SetLists)->Unit(benchmark::kMillisecond);

// Sorting each column from the order the window starts in.
void BM_SortByColumn(benchmark::State& state)
{
    const Lists& l = lists();
    FilesHashListModel model;
    model.setLists(l.manifest, l.source, l.destination);
    IntegritySortProxyModel proxy;
    proxy.setSortRole(FilesHashListModel::SortRole);
    proxy.setSourceModel(&model);
    const int column = int(state.range(0));
    for (auto _ : state) {
        proxy.sort(-1);
        proxy.sort(column, Qt::AscendingOrder);
        benchmark::DoNotOptimize(proxy.index(0, column).data());
    }
}
BENCHMARK(BM_SortByColumn)->DenseRange(0, FilesHashListModel::ColumnCount - 1)->Unit(benchmark::kMillisecond);

void BM_AllRowsMatch(benchmark::State& state)
{
    const Lists& l = matchingLists();
    FilesHashListModel model;
    model.setLists(l.manifest, l.source, l.destination);
    if (!allRowsMatch(&model))
        state.SkipWithError("the copies should all match");
    for (auto _ : state)
        benchmark::DoNotOptimize(allRowsMatch(&model));
}
BENCHMARK(BM_AllRowsMatch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    return benchmachine::runAll(argc, argv);
}
