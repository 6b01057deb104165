// A watch folder of 100,000 files: planning one pass (against parsing the snapshot alone, the
// least any plan must do), and storing the entry that carries the new snapshot (against writing
// the snapshot text as one plain settings value): saved again unchanged, saved with a new
// snapshot each time, and as a sync outcome does it, reading the store and writing what changed.
// The sync outcome is also shown as the window meets it: handed to the store's writer thread, whose
// own time for the write is shown beside a plain atomic write of the same snapshot, with the
// longest wait of a GUI-thread read of another settings key while the writer saves.
// "faults" counts the fresh memory pages a plan touches: on a loaded virtual machine they cost
// more than the planning itself.
#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"
#include "arch/Logger.h"
#include "bench/benchmachine.h"
#include "core/watchfolders/syncplanner.h"
#include "core/watchfolders/watchfoldersnapshotfiles.h"
#include "core/watchfolders/watchfolderstore.h"
#include "core/watchfolders/watchfolderstorewriter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <thread>

namespace {

constexpr int64_t kNowUs = 1'700'000'000'000'000;
constexpr int64_t kHourUs = 3'600'000'000;
constexpr int kFilesPerFolder = 1000;

void writeEntry(JsonWriter& writer, const std::string& from, const std::string& to, int index, int64_t mtime)
{
    const std::string name = "/folder" + std::to_string(index / kFilesPerFolder) + "/file" + std::to_string(index) + ".mov";
    writer.StartObject();
    writer.Key("srcPath");
    writer.String(from + name);
    writer.Key("destPath");
    writer.String(to + name);
    writer.Key("fileSize");
    writer.Uint64(1048576 + index);
    writer.Key("modificationTime");
    writer.Int64(mtime);
    writer.Key("isEmptyDir");
    writer.Bool(false);
    writer.EndObject();
}

// n entries of the files first .. first + n - 1; every tenth one is an hour older when aged.
std::string listText(const std::string& from, const std::string& to, int first, int n, bool aged)
{
    JsonWriter writer;
    writer.StartObject();
    writer.Key("fileMappings");
    writer.StartArray();
    for (int i = first; i < first + n; ++i)
        writeEntry(writer, from, to, i, kNowUs - kHourUs * (aged && i % 10 == 0 ? 3 : 2));
    writer.EndArray();
    writer.EndObject();
    return writer.getString();
}

ManifestFileList manifest(const std::string& text)
{
    JsonReader reader;
    ManifestFileList list;
    list.valid = reader.parse(text);
    list.list = *reader.root();
    return list;
}

// The source moved on by 5%: its first files are gone (whole folders of them), new ones came,
// and a tenth of the destination copies are older than their sources.
struct Pass {
    explicit Pass(int n)
        : source(manifest(listText("/s", "/d", n / 20, n, false)))
        , destination(manifest(listText("/d", "/s", 0, n, true)))
        , snapshot(QString::fromStdString(listText("/s", "/d", 0, n, false)))
    {
        params.srcRoot = "/s";
        params.dstRoot = "/d";
        params.propagateSrcDeletion = true;
        params.nowUs = kNowUs;
    }

    ManifestFileList source;
    ManifestFileList destination;
    QString snapshot;
    SyncPlanParams params;
};

const Pass& pass(int n)
{
    static std::map<int, std::unique_ptr<Pass>> passes;
    std::unique_ptr<Pass>& made = passes[n];
    if (!made)
        made = std::make_unique<Pass>(n);
    return *made;
}

void BM_PlanSync(benchmark::State& state)
{
    const Pass& p = pass(static_cast<int>(state.range(0)));
    SyncPlan plan;
    struct rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state)
        plan = planSync(p.source, p.destination, p.snapshot, p.params);
    getrusage(RUSAGE_SELF, &after);
    state.counters["faults"] = double(after.ru_minflt - before.ru_minflt) / double(state.iterations());
    state.SetComplexityN(state.range(0));
    state.counters["sent"] = double(plan.mappings.size());
    state.counters["deleted"] = double(plan.deletions.size());
    state.counters["folders"] = double(plan.folderDeletions.size());
    state.counters["snapshotMB"] = double(plan.snapshotJson.size()) * 2 / 1e6;
}
BENCHMARK(BM_PlanSync)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_BaselineParseSnapshot(benchmark::State& state)
{
    const Pass& p = pass(100000);
    for (auto _ : state) {
        JsonReader reader;
        benchmark::DoNotOptimize(reader.parse(p.snapshot.toStdString()));
    }
}
BENCHMARK(BM_BaselineParseSnapshot)->Unit(benchmark::kMillisecond);

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The entry of a 100,000-file watch folder after a pass, in a store of its own.
struct Store {
    Store()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        const Pass& p = pass(100000);
        entry = std::make_shared<WatchFolderEntry>();
        entry->watchLocationId = QUuid::createUuid();
        entry->watchFolder = QStringLiteral("/s");
        entry->localFolder = QStringLiteral("/d");
        entry->propagateSrcDeletion = true;
        entry->watchFolderSnapshot = planSync(p.source, p.destination, p.snapshot, p.params).snapshotJson;
        active[entry->watchLocationId].insert(entry->watchFolder, entry);
        saveWatchFoldersSettings(active, {});
    }

    QTemporaryDir folder;
    WatchFolderEntryPtr entry;
    WatchFolderLocations active;
};

Store& store()
{
    static Store instance;
    return instance;
}

void BM_StoreWrite(benchmark::State& state)
{
    Store& s = store();
    for (auto _ : state)
        saveWatchFoldersSettings(s.active, {});
    state.counters["snapshotMB"] = double(s.entry->watchFolderSnapshot.size()) * 2 / 1e6;
}
BENCHMARK(BM_StoreWrite)->Unit(benchmark::kMillisecond);

// Each save carries a new snapshot of the same size, so the settings file is written every time.
void BM_StoreWriteNewSnapshot(benchmark::State& state)
{
    Store& s = store();
    const QString planned = s.entry->watchFolderSnapshot;
    const QString previous = pass(100000).snapshot;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        s.entry->watchFolderSnapshot = flip ? previous : planned;
        saveWatchFoldersSettings(s.active, {});
    }
    s.entry->watchFolderSnapshot = planned;
    saveWatchFoldersSettings(s.active, {});
}
BENCHMARK(BM_StoreWriteNewSnapshot)->Unit(benchmark::kMillisecond);

void BM_SyncOutcomeRewritesTheStore(benchmark::State& state)
{
    Store& s = store();
    for (auto _ : state)
        updateStoredEntry(s.entry, StoredEntryChange::Update, {});
}
BENCHMARK(BM_SyncOutcomeRewritesTheStore)->Unit(benchmark::kMillisecond);

// What the GUI thread spends on a sync outcome that carries a new snapshot: the entry handed to the
// store's writer. The writer's own write of it is waited for outside the timing.
void BM_SyncOutcomeOnGuiThread(benchmark::State& state)
{
    Store& s = store();
    const QString planned = s.entry->watchFolderSnapshot;
    const QString previous = pass(100000).snapshot;
    WatchFolderStoreWriter writer;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        s.entry->watchFolderSnapshot = flip ? previous : planned;
        writer.update(s.entry, StoredEntryChange::Update, {});
        state.PauseTiming();
        writer.flush();
        state.ResumeTiming();
    }
    s.entry->watchFolderSnapshot = planned;
    writer.update(s.entry, StoredEntryChange::Update, {});
}
BENCHMARK(BM_SyncOutcomeOnGuiThread)->Unit(benchmark::kMillisecond)->Iterations(4);

// The writer's own time for the same save, on its thread: write the new snapshot's file, then
// read, compare and write the settings file with both forms, which name it.
void BM_SyncOutcomeWriterSave(benchmark::State& state)
{
    Store& s = store();
    const QString planned = s.entry->watchFolderSnapshot;
    const QString previous = pass(100000).snapshot;
    WatchFolderStoreWriter writer;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        s.entry->watchFolderSnapshot = flip ? previous : planned;
        writer.update(s.entry, StoredEntryChange::Update, {});
        writer.flush();
    }
    s.entry->watchFolderSnapshot = planned;
    writer.update(s.entry, StoredEntryChange::Update, {});
    writer.flush();
    const QString settingsFile = QSettings().fileName();
    double snapshotBytes = 0;
    const QDir snapshots(WatchFolderSnapshotFiles(settingsFile).folder());
    for (const QFileInfo& file : snapshots.entryInfoList(QDir::Files))
        snapshotBytes += double(file.size());
    state.counters["settingsMB"] = double(QFileInfo(settingsFile).size()) / 1e6;
    state.counters["snapshotFilesMB"] = snapshotBytes / 1e6;
}
BENCHMARK(BM_SyncOutcomeWriterSave)->Unit(benchmark::kMillisecond)->Iterations(2);

// Reads of another key of the same settings file on the GUI thread, one after another for as long as
// the writer saves: the settings library holds the file while it writes it, so a read may wait for
// that write. Timed is the longest single read of each save ("reads" counts them).
void BM_GuiSettingsReadDuringWriterSave(benchmark::State& state)
{
    Store& s = store();
    const QString planned = s.entry->watchFolderSnapshot;
    const QString previous = pass(100000).snapshot;
    WatchFolderStoreWriter writer;
    bool flip = false;
    int64_t reads = 0;
    for (auto _ : state) {
        flip = !flip;
        s.entry->watchFolderSnapshot = flip ? previous : planned;
        const uint64_t written = writer.writes();
        writer.update(s.entry, StoredEntryChange::Update, {});
        double longest = 0;
        while (writer.writes() == written) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(QSettings().value(QStringLiteral("theme/variant")));
            longest = std::max(longest, secondsSince(start));
            ++reads;
        }
        state.SetIterationTime(longest);
    }
    state.counters["reads"] = double(reads) / double(state.iterations());
    s.entry->watchFolderSnapshot = planned;
    writer.update(s.entry, StoredEntryChange::Update, {});
}
BENCHMARK(BM_GuiSettingsReadDuringWriterSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

// The same reads for as long as a save takes, with no save running: the longest read the machine
// gives anyway.
void BM_BaselineGuiSettingsReadAlone(benchmark::State& state)
{
    store();
    for (auto _ : state) {
        double longest = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
        while (std::chrono::steady_clock::now() < end) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(QSettings().value(QStringLiteral("theme/variant")));
            longest = std::max(longest, secondsSince(start));
        }
        state.SetIterationTime(longest);
    }
}
BENCHMARK(BM_BaselineGuiSettingsReadAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

// The same reads while another thread writes one small value to the same settings file: the wait
// that any settings write gives a read (the file is flushed to disk while it is held).
void BM_BaselineGuiSettingsReadDuringSmallWrite(benchmark::State& state)
{
    store();
    int value = 0;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread other([&] {
            QSettings settings;
            settings.setValue(QStringLiteral("bench/value"), ++value);
            settings.sync();
            done = true;
        });
        double longest = 0;
        while (!done) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(QSettings().value(QStringLiteral("theme/variant")));
            longest = std::max(longest, secondsSince(start));
        }
        other.join();
        state.SetIterationTime(longest);
    }
}
BENCHMARK(BM_BaselineGuiSettingsReadDuringSmallWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

// The same snapshot written atomically as a plain file: the least a save of it can cost.
void BM_BaselineAtomicFileWrite(benchmark::State& state)
{
    Store& s = store();
    const QString path = s.folder.filePath(QStringLiteral("snapshot.json"));
    for (auto _ : state) {
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(s.entry->watchFolderSnapshot.toUtf8());
        file.commit();
    }
    state.counters["fileMB"] = double(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_BaselineAtomicFileWrite)->Unit(benchmark::kMillisecond);

void BM_BaselinePlainSettingsValue(benchmark::State& state)
{
    Store& s = store();
    const QString path = s.folder.filePath(QStringLiteral("baseline.ini"));
    for (auto _ : state) {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("snapshot"), s.entry->watchFolderSnapshot);
        settings.sync();
    }
}
BENCHMARK(BM_BaselinePlainSettingsValue)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    LogSettings quiet;
    quiet.mask = 0;
    quiet.stream = nullptr;
    installLogSettings(quiet);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VelmorantBench"));
    QCoreApplication::setApplicationName(QStringLiteral("watchfolders_bench"));
    return benchmachine::runAll(argc, argv);
}
