// One drop of 1,000 files from the Local instance (127.0.0.1) to a remote one (127.0.0.2, TLS):
// 900 loose files and four folders of 25 files each, so the preview lists 904 items and asks the
// sending server for four folder sizes. Three spans per drop:
//   dialog_ms: from the drop to the preview shown (built, items listed, first paint done);
//   sizes_ms:  from the preview shown to every folder size filled in (0 when the sizes were in
//              before the preview had painted; sizes_from_drop_ms tells when they came);
//   start_ms:  from Start transfer to the transfer id (the start request, one transfer).
// Target: the preview within 500 ms. Baseline (BM_PlainListDialog): a plain dialog with a
// QTreeWidget of the same 904 rows, built and shown the same way.
//
// Run from the build folder under a display or offscreen: ./bin/sendreceive_bench
#include "bench/benchmachine.h"
#include "core/browser/sendlist/filesmodel.h"
#include "core/locations/locationmodel.h"
#include "core/sendreceive/starttransferrequest.h"
#include "core/values/privatestring.h"
#include "support/standinserver.h"
#include "ui/sendreceive/transferstartdialog.h"

#include "apisocket/ApiSecurityContext.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using test_support::StandInOptions;
using test_support::StandInServer;

namespace {

constexpr int kLooseFiles = 900;
constexpr int kFolders = 4;
constexpr int kFilesPerFolder = 25;

// Members are destroyed in reverse order of declaration, so both servers go before the temporary
// folders they serve. Keep the two folders above the servers.
struct Instances {
    QTemporaryDir localRoot;
    QTemporaryDir remoteRoot;
    std::unique_ptr<StandInServer> local;
    std::unique_ptr<StandInServer> remote;
    Location::ID remoteId;
    // Counts drops over the whole process, not per benchmark call, so no two drops share a
    // destination folder.
    int drops = 0;
};

// Benchmark functions receive nothing but their State, so they reach the servers through this
// pointer. It points at a local of main and is set just while the benchmarks run.
Instances* gInstances = nullptr;

// Never returns null: a failed start prints the reason and ends the process. The server is given
// just the path of root, so the caller must keep the folder alive as long as the server.
std::unique_ptr<StandInServer> startInstance(const std::string& address, const QTemporaryDir& root)
{
    StandInOptions options;
    options.address = address;
    // Maps the temporary folder to /data in the server's paths: a file written to src/f0.txt under
    // root is named /data/src/f0.txt in a request.
    options.extraArguments = {"--root", "data=" + root.path().toStdString()};
    auto server = std::make_unique<StandInServer>(options);
    std::string error;
    if (!server->start(&error)) {
        std::fprintf(stderr, "stand-in: %s\n", error.c_str());
        std::exit(1);
    }
    return server;
}

LoginCredentials adminLogin()
{
    return LoginCredentials(false, test_support::adminUser().name, "",
                            PrivateString::encryptString(test_support::adminUser().password));
}

void writeFile(const std::string& path, int i)
{
    // The unnamed stream closes at the end of the statement, so the content is written out before
    // the function returns.
    std::ofstream(path) << "file " << i << '\n';
}

// The sending side's files, and the items of the drop as the panel hands them over.
QList<FilesData> makeDrop(const std::string& localRoot, const std::string& destination)
{
    // Succeeds when the folder is already there. Repeated drops rewrite the same source files, and
    // just the destination differs.
    std::filesystem::create_directories(localRoot + "/src");
    QList<FilesData> items;
    for (int i = 0; i < kLooseFiles; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        writeFile(localRoot + "/src/" + name, i);
        FilesData file;
        // The source as the sending server names it, while logicalPath is where the item is to
        // land. In the first drop, /data/src/f0.txt goes to /data/in1/f0.txt.
        file.path = "/data/src/" + name;
        file.logicalPath = destination + "/" + name;
        file.type = FilesData::FileType;
        file.size = 12;
        // Loose files come with their size already known, so the wait in the benchmark is for the
        // folders alone.
        file.sizeStatus = FilesData::Known;
        items.append(file);
    }
    for (int f = 0; f < kFolders; ++f) {
        const std::string name = "d" + std::to_string(f);
        std::filesystem::create_directories(localRoot + "/src/" + name);
        for (int i = 0; i < kFilesPerFolder; ++i)
            writeFile(localRoot + "/src/" + name + "/g" + std::to_string(i) + ".txt", i);
        // No size or sizeStatus is set here, which leaves the folder's size to be found once the
        // dialog has the item.
        FilesData folder;
        folder.path = "/data/src/" + name;
        folder.logicalPath = destination + "/" + name;
        folder.type = FilesData::DirectoryType;
        items.append(folder);
    }
    return items;
}

// Stops at the first row whose size is not known. A model without rows counts as complete.
bool allSizesKnown(const FilesModel& model)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.itemAt(row).sizeStatus != FilesData::Known)
            return false;
    }
    return true;
}

// Fractional milliseconds on the steady clock, so a change of the system time cannot distort a
// span.
double msSince(const std::chrono::steady_clock::time_point& begin)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

void BM_DropToTransferId(benchmark::State& state)
{
    Instances& in = *gInstances;
    Location source;
    Location destination;
    // Looks up the entries that main puts in its LocationModel, which must therefore be filled
    // before the benchmarks run.
    LocationModel::copyById(Location::sLocalId, source);
    LocationModel::copyById(in.remoteId, destination);
    double dialogMs = 0;
    double sizesMs = 0;
    double startMs = 0;
    double sizesFromDropMs = 0;
    for (auto _ : state) {
        const std::string folder = "/data/in" + std::to_string(++in.drops);
        // The files are written before the clock starts, so disk work for the source is in none of
        // the spans.
        const QList<FilesData> items = makeDrop(in.localRoot.path().toStdString(), folder);
        std::map<std::string, QString> userData{{"name", QStringLiteral("Bench drop")}};

        const auto dropped = std::chrono::steady_clock::now();
        TransferStartDialog dialog(source, destination, false, items, false, 1, 0, false, QString(), QString(),
                                   userData, QStringLiteral("medium"), nullptr);
        // The moment the last folder size came in, even while the dialog was still being shown.
        double lastSizeMs = 0;
        // Connected before show, so sizes that arrive during the first paint are caught too. Each
        // signal overwrites the time, which leaves that of the last one.
        QObject::connect(dialog.filesModel(), &FilesModel::sizeChanged, &dialog,
                         [&] { lastSizeMs = msSince(dropped); });
        dialog.show();
        QCoreApplication::processEvents();
        const double shown = msSince(dropped);

        // Turns this thread's event loop so that size replies and their signals can be delivered
        // while waiting.
        while (!allSizesKnown(*dialog.filesModel()))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // With the preview shown at 180 ms and the last size in at 230 ms this gives 50. With the
        // last size in at 150 ms the difference is -30 and counts as 0.
        const double sized = std::max(0.0, lastSizeMs - shown);

        const auto accepted = std::chrono::steady_clock::now();
        StartTransferRequestPtr request = makeStartTransferRequest(source, QStringLiteral("Bench drop"));
        // The items and options are read from the dialog, as they stand after the sizes came in,
        // so it must still exist here. Building the request counts towards start_ms.
        request->setTransfer(Location::sLocalId, in.remoteId, dialog.topLevelItems(), dialog.exclusions(),
                             dialog.inclusions(), boost::filesystem::path(folder), {}, dialog.symlinkOptions(),
                             dialog.transferFlags(), userData);
        // -1 means no answer yet; the loop below ends when completed delivers a code of 0 or more.
        int result = -1;
        QObject context;
        // Connected before startOnce so that the signal cannot be missed. The lambda refers to
        // result, and context, declared after it, ends the connection before result goes away.
        QObject::connect(request.get(), &AsyncAPIRequest::completed, &context, [&result](int code) { result = code; });
        request->startOnce();
        while (result < 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double started = msSince(accepted);
        std::string id;
        if (!request->result(id))
            state.SkipWithError(request->errorText().toStdString().c_str());
        // Manual time is in seconds: spans of 180, 50 and 20 ms are reported as 0.25.
        state.SetIterationTime((shown + sized + started) / 1000.0);
        dialogMs += shown;
        sizesFromDropMs += lastSizeMs;
        sizesMs += sized;
        startMs += started;
    }
    // The spans were summed over the iterations, so dividing by their number makes each counter a
    // mean per drop.
    const double n = double(state.iterations());
    state.counters["dialog_ms"] = dialogMs / n;
    state.counters["sizes_ms"] = sizesMs / n;
    state.counters["sizes_from_drop_ms"] = sizesFromDropMs / n;
    state.counters["start_ms"] = startMs / n;
    state.counters["files"] = kLooseFiles + kFolders * kFilesPerFolder;
}

void BM_PlainListDialog(benchmark::State& state)
{
    // Made once, outside the loop: nothing is sent here, and the items serve just as row data.
    const QList<FilesData> items = makeDrop(gInstances->localRoot.path().toStdString(), "/data/plain");
    double shownMs = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* tree = new QTreeWidget(&dialog);
        tree->setColumnCount(3);
        // Sorting is on before the rows go in, so the cost of ordering them falls within the
        // measured time.
        tree->setSortingEnabled(true);
        QList<QTreeWidgetItem*> rows;
        for (const FilesData& item : items)
            rows.append(new QTreeWidgetItem(
                {QString::fromStdString(item.logicalPath.string()), QString::number(item.size), QString()}));
        // The rows are created without a parent and added in one call, which spares the tree a
        // separate insertion per row. From here the tree owns them.
        tree->addTopLevelItems(rows);
        layout->addWidget(tree);
        dialog.resize(863, 900);
        dialog.show();
        QCoreApplication::processEvents();
        // Read while the dialog still exists, so tearing it down is not counted.
        const double ms = msSince(begin);
        state.SetIterationTime(ms / 1000.0);
        shownMs += ms;
    }
    state.counters["dialog_ms"] = shownMs / double(state.iterations());
}

// The count is fixed because each iteration is a full drop with a real transfer; otherwise the
// library would choose how many to run.
BENCHMARK(BM_DropToTransferId)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainListDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // The steps below depend on their order: environment and paths before the application object,
    // servers before the locations that need their ports, and locations before the benchmarks.
    ApiSecurityContext::initialize();
    // Qt reads the platform name when QApplication is constructed, so the variable must be set
    // before that.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Sends Qt's standard paths to test folders, so a run does not touch the user's own data.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QTemporaryDir settingsDir;
    // Applies just to QSettings objects created afterwards, so it comes before the location model
    // and the dialogs.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());

    Instances instances;
    instances.local = startInstance("127.0.0.1", instances.localRoot);
    instances.remote = startInstance("127.0.0.2", instances.remoteRoot);
    LocationModel locations;
    // A reference into the model, so the assignments below change the local entry in place.
    Location& local = *locations.findById(Location::sLocalId);
    local.mApiControlPort = instances.local->port();
    local.mLogin = adminLogin();
    local.mApiVersion = 60;
    Location remote;
    remote.mName = QStringLiteral("Remote");
    remote.mAddress = QStringLiteral("127.0.0.2");
    remote.mApiControlPort = instances.remote->port();
    remote.mLogin = adminLogin();
    // The remote instance is reached over TLS, so its entry carries the certificate the server was
    // started with. The local entry needs none on the plain address.
    remote.mHostIdentity = QString::fromStdString(instances.remote->certificatePem());
    remote.mApiVersion = 60;
    locations.appendLocation(remote);
    instances.remoteId = remote.mId;
    gInstances = &instances;

    benchmark::Initialize(&argc, argv);
    benchmachine::reportBefore();
    benchmark::RunSpecifiedBenchmarks();
    benchmachine::reportAfter();
    benchmark::Shutdown();
    // Cleared before instances goes out of scope and its servers stop.
    gInstances = nullptr;
    return 0;
}
