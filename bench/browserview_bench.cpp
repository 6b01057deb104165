// The browser view's heavy paths: sorting 100,000 rows through FileBrowserProxyModel (against a
// plain QSortFilterProxyModel on display text as the baseline), and one refresh of an expanded
// tree of 10,000 rows from a stand-in instance that keeps the expanded folders, the selection
// and the current row.
// Run from the build folder: VELMORANT_BIN_DIR=bin ./bin/browserview_bench (offscreen is set here)
#include "support/standinserver.h"

#include "core/browser/tree/filebrowsermodel.h"
#include "core/browser/tree/filebrowserproxymodel.h"
#include "ui/browser/tree/filebrowsertreeview.h"
#include "bench/benchmachine.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using zx::velmorant::FileEntry;
using zx::velmorant::RemotePath;

namespace {

constexpr int kSortRows = 100000;
constexpr int kFolders = 100;
// With its folder row each folder accounts for 100 rows, so 100 folders make 10,000.
constexpr int kFilesPerFolder = 99;

void fail(const std::string& why)
{
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
}

// Rows in shuffled name order, a tenth of them folders, sizes and times spread out.
std::vector<FileEntry> sortEntries()
{
    std::vector<FileEntry> entries;
    // The fixed seed gives the same rows in every run, which keeps the figures comparable.
    std::mt19937 random(7);
    for (int i = 0; i < kSortRows; ++i) {
        FileEntry entry;
        char name[32];
        std::snprintf(name, sizeof name, "/entry%06u", unsigned(random() % 1000000));
        // The random number can repeat, so the index is added to keep paths unique:
        // "/entry004217-5" and "/entry004217-80" can both occur.
        entry.path = RemotePath(std::string(name) + "-" + std::to_string(i));
        entry.type = i % 10 == 0 ? FileEntry::Folder : FileEntry::File;
        entry.access = 7;
        entry.size = random();
        entry.mtime = 1600000000 + int64_t(random() % 100000000);
        // The same moment as mtime, in microseconds.
        entry.mtimeus = uint64_t(entry.mtime) * 1000000;
        entries.push_back(std::move(entry));
    }
    return entries;
}

FileBrowserModel& sortModel()
{
    // Built on the first call and kept until the program ends, so both proxies sort the same rows.
    static FileBrowserModel* sModel = [] {
        auto* model = new FileBrowserModel;
        model->insertEntries(QModelIndex(), sortEntries());
        return model;
    }();
    return *sModel;
}

// Proxy can be any type with setSourceModel, sort and rowCount, so both sorts run through
// identical code.
template <typename Proxy>
void sortThrough(benchmark::State& state)
{
    // Fetched before the loop, so building the rows is not timed.
    FileBrowserModel& model = sortModel();
    const int column = int(state.range(0));
    for (auto _ : state) {
        // A new proxy for each pass, because one that is already sorted would have little left to
        // do. Attaching the model and destroying the proxy are therefore timed too.
        Proxy proxy;
        proxy.setSourceModel(&model);
        proxy.sort(column, Qt::AscendingOrder);
        if (proxy.rowCount() != kSortRows)
            fail("Rows missing.");
    }
}

void ProxySort(benchmark::State& state)
{
    sortThrough<FileBrowserProxyModel>(state);
}

void PlainProxySort(benchmark::State& state)
{
    sortThrough<QSortFilterProxyModel>(state);
}

// The temporary folder and the server that publishes its "tree" subfolder; main owns it and
// removes both at the end.
struct TreeServer {
    std::string folder;
    std::unique_ptr<test_support::StandInServer> server;
};

TreeServer* sTree = nullptr;

void startTreeServer(TreeServer& tree)
{
    char pattern[] = "/tmp/browserview-bench-XXXXXX";
    if (!::mkdtemp(pattern))
        fail("Cannot make a temporary folder.");
    tree.folder = pattern;
    for (int f = 0; f < kFolders; ++f) {
        const std::string folder = tree.folder + "/tree/folder" + std::to_string(f);
        // Also creates the "tree" level the first time round.
        std::filesystem::create_directories(folder);
        for (int i = 0; i < kFilesPerFolder; ++i)
            ::close(::open((folder + "/file" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    }
    test_support::StandInOptions options;
    options.users = {{"bench", "bench-Pa55word", false, false, false, 0x1b}};
    options.extraArguments = {"--root", "tree=" + tree.folder + "/tree"};
    tree.server = std::make_unique<test_support::StandInServer>(options);
    std::string error;
    if (!tree.server->start(&error))
        fail("Cannot start the stand-in server: " + error);
}

void RefreshExpandedTree(benchmark::State& state)
{
    zx::velmorant::SharedApi api = sTree->server->connect();
    if (!api->login("bench", "bench-Pa55word"))
        fail("Cannot log in.");
    // Declared before the view and so destroyed after it, which keeps the model alive for as long
    // as the view points to it.
    FileBrowserModel model;
    model.setApi(api, QUuid::createUuid());
    FileBrowserTreeView view;
    view.setFileBrowserModel(&model);
    view.setConnectionState(2);
    model.navigateTo(RemotePath("/tree/"));
    FileBrowserProxyModel* proxy = view.proxyModel();
    // Expanding must bring each folder's files into the model; the row count further down ends the
    // program if any are absent.
    for (int row = 0; row < proxy->rowCount(); ++row)
        view.expand(proxy->index(row, 0));
    const QModelIndex last = proxy->index(kFolders - 1, 0);
    // Makes the sixth file of the last folder current and selected, so the state to be kept lies
    // deep in the tree.
    view.selectionModel()->setCurrentIndex(proxy->index(5, 0, last),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Starts with the 100 folders and adds the 99 files of each: 100 + 9,900 = 10,000.
    int rows = proxy->rowCount();
    for (int row = 0; row < proxy->rowCount(); ++row)
        rows += proxy->rowCount(proxy->index(row, 0));
    if (rows != kFolders * (kFilesPerFolder + 1))
        fail("The tree holds " + std::to_string(rows) + " rows.");
    for (auto _ : state) {
        view.scheduleRefresh({});
        view.performRefresh();
        // The index is looked up anew after each refresh, since one taken earlier may no longer be
        // valid if rows were replaced. The check covers the last folder's expansion and that there
        // still is a current row; it is part of the timed loop.
        if (!view.isExpanded(proxy->index(kFolders - 1, 0)) || !view.selectionModel()->currentIndex().isValid())
            fail("The tree state was not kept.");
    }
    // Shown beside the time in the benchmark's output.
    state.counters["rows"] = rows;
}

// Arg is the column to sort by, read back through state.range(0); the plain proxy is measured on
// column 0 only.
BENCHMARK(ProxySort)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(PlainProxySort)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(RefreshExpandedTree)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TreeServer tree;
    // RefreshExpandedTree finds its server through this, so it must be set before the benchmarks
    // run.
    sTree = &tree;
    startTreeServer(tree);
    benchmark::Initialize(&argc, argv);
    benchmachine::reportBefore();
    benchmark::RunSpecifiedBenchmarks();
    benchmachine::reportAfter();
    benchmark::Shutdown();
    // Stops the server before the folder it serves is deleted.
    tree.server.reset();
    std::filesystem::remove_all(tree.folder);
    return 0;
}
