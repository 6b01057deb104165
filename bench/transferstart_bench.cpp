// The start of transfers between two stand-in instances on loopback, and the case-only duplicate
// check of a start over large manifests.
//
// BM_StartTransfer: one StartTransferRequest for a folder of 10,000 small files from the Local
// instance (127.0.0.1) to a remote one (127.0.0.2, TLS): time to the transfer id and the commands
// both instances received. Baseline: the same destination, manifest, wait and create commands
// sent directly on one open connection, which is what the start cannot do faster than.
//
// BM_DuplicateCheck/N: the client side of the duplicate check over a manifest of N files: the
// bounded, streamed list and the grouping. Baseline: the unbounded list read as a tree, as a
// check without a bound would read it (only up to 100,000 files: a million files' list exceeds a
// message's size cap).
//
// BM_DuplicateCheckPeakMemory/N: the same check alone in a child process of its own, whose peak
// resident size (ru_maxrss) is reported, at 100,000 and 1,000,000 files; at 100,000 also the
// unbounded tree's, as the baseline.
//
// Run from the build folder: ./bin/transferstart_bench (bin/server must hold the stand-in).
#include "bench/benchmachine.h"
#include "core/sendreceive/starttransferrequest.h"
#include "core/locations/locationmodel.h"
#include "support/standinserver.h"
#include "core/values/privatestring.h"

#include "apiclient/API.h"
#include "apisocket/ApiSecurityContext.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using test_support::StandInOptions;
using test_support::StandInServer;
using zx::velmorant::API;
using zx::velmorant::APIResponse;

namespace {

constexpr int kStartFiles = 10000;

struct Instances {
    QTemporaryDir localRoot;
    QTemporaryDir remoteRoot;
    std::unique_ptr<StandInServer> local;
    std::unique_ptr<StandInServer> remote;
    Location::ID remoteId;
};

Instances* gInstances = nullptr;

std::unique_ptr<StandInServer> startInstance(const std::string& address, const QTemporaryDir& root)
{
    StandInOptions options;
    options.address = address;
    options.commandLog = true;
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

zx::velmorant::SharedApi adminConnection(const StandInServer& server)
{
    zx::velmorant::SharedApi api = server.connect();
    if (!api->login(test_support::adminUser().name, test_support::adminUser().password)) {
        std::fprintf(stderr, "login failed\n");
        std::exit(1);
    }
    return api;
}

size_t countLines(const std::string& text)
{
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

void makeStartFiles(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    for (int i = 0; i < kStartFiles; ++i)
        std::ofstream(folder + "/f" + std::to_string(i) + ".txt") << "file " << i << '\n';
}

void BM_StartTransfer(benchmark::State& state)
{
    Instances& in = *gInstances;
    FilesData folder;
    folder.path = "/data/src";
    folder.logicalPath = "/data/in";
    folder.type = FilesData::DirectoryType;
    size_t commandsSent = 0;
    for (auto _ : state) {
        const size_t before = countLines(in.local->commandLog()) + countLines(in.remote->commandLog());
        Location source;
        LocationModel::copyById(Location::sLocalId, source);
        StartTransferRequestPtr request = makeStartTransferRequest(source);
        request->setTransfer(Location::sLocalId, in.remoteId, {folder}, QString(), QString(), "/data/in", {}, 1, 0, {});
        int result = -1;
        QObject context;
        QObject::connect(request.get(), &AsyncAPIRequest::completed, &context, [&result](int code) { result = code; });
        const auto begin = std::chrono::steady_clock::now();
        request->startOnce();
        while (result < 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        std::string id;
        if (!request->result(id))
            state.SkipWithError(request->errorText().toStdString().c_str());
        commandsSent = countLines(in.local->commandLog()) + countLines(in.remote->commandLog()) - before;
    }
    state.counters["commands"] = double(commandsSent);
    state.counters["files"] = kStartFiles;
}

void BM_StartTransferDirectCommands(benchmark::State& state)
{
    Instances& in = *gInstances;
    zx::velmorant::SharedApi api = adminConnection(*in.local);
    APIResponse info;
    adminConnection(*in.remote)->getServerInfo(&info);
    std::string key;
    info.returnValue.get("publicKey", key);
    uint16_t port = 0;
    info.returnValue.childByKey("receiver")->get("receiverPort", port);
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        const bool authenticate = true;
        APIResponse destination;
        api->sendCreateDestination("127.0.0.2", nullptr, &port, &authenticate, &key, nullptr, nullptr, &destination);
        std::string destinationId;
        destination.returnValue.get("destinationId", destinationId);
        auto set = std::make_shared<zx::velmorant::FileDestMapping>();
        (*set)[zx::velmorant::RemotePath("/data/in/")] = zx::velmorant::FileSrcData{
            zx::velmorant::RemotePath("/data/src/"), {}, {}, 0, 0, 0, 0};
        APIResponse manifest;
        api->sendCreateManifest(set, nullptr, &manifest);
        std::string manifestId;
        manifest.returnValue.get("manifestId", manifestId);
        api->sendWaitForManifest(manifestId);
        const std::string user = test_support::adminUser().name;
        const std::string password = test_support::adminUser().password;
        APIResponse created;
        if (!api->sendCreateTransfer(destinationId, manifestId, nullptr, nullptr, nullptr, nullptr, &user, nullptr,
                                     &password, nullptr, nullptr, nullptr, &created))
            state.SkipWithError(created.message.c_str());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
}

// A manifest of generated entries ("/data/dup/f<i>.tmp", every 1000th one also in upper case).
std::string makeGeneratedManifest(API& api, int64_t files)
{
    auto set = std::make_shared<zx::velmorant::FileDestMapping>();
    for (int64_t i = 0; i < files; ++i) {
        zx::velmorant::FileSrcData source;
        source.src = zx::velmorant::RemotePath("/data/none");
        source.flags = zx::velmorant::FileSrcData::File;
        source.size = 1;
        const std::string name = "/data/dup/f" + std::to_string(i) + ".tmp";
        set->emplace(zx::velmorant::RemotePath(name), source);
        if (i % 1000 == 0)
            set->emplace(zx::velmorant::RemotePath("/data/dup/F" + std::to_string(i) + ".TMP"), source);
    }
    APIResponse response;
    if (!api.sendCreateManifest(set, nullptr, &response)) {
        std::fprintf(stderr, "manifest of %lld files: %s\n", static_cast<long long>(files), response.message.c_str());
        std::exit(1);
    }
    std::string id;
    response.returnValue.get("manifestId", id);
    return id;
}

std::map<int64_t, std::string> gManifests;

const std::string& manifestOf(int64_t files)
{
    std::string& id = gManifests[files];
    if (id.empty())
        id = makeGeneratedManifest(*adminConnection(*gInstances->local), files);
    return id;
}

// The check as the start request runs it: bounded, streamed, grouped.
size_t boundedCheck(API& api, const std::string& manifestId)
{
    std::vector<std::string> paths;
    const uint64_t limit = StartTransferRequest::sDuplicateCheckLimit;
    api.sendGetManifestFileDestPaths(manifestId, &limit, [&paths](std::string_view path) { paths.emplace_back(path); });
    return StartTransferRequest::findAndLogWindowsDuplicates(std::move(paths)).size();
}

// The check without a bound, over the whole list read as a tree.
size_t treeCheck(API& api, const std::string& manifestId)
{
    APIResponse response;
    api.sendGetManifestFiles(manifestId, nullptr, &response);
    std::vector<std::string> paths;
    if (const qv::JsonNode* list = response.returnValue.childByKey("fileMappings")) {
        for (const qv::JsonNode* entry : list->sequence()) {
            std::string path;
            entry->get("destPath", path);
            paths.push_back(std::move(path));
        }
    }
    return StartTransferRequest::findAndLogWindowsDuplicates(std::move(paths)).size();
}

void BM_DuplicateCheck(benchmark::State& state)
{
    const std::string& manifestId = manifestOf(state.range(0));
    zx::velmorant::SharedApi api = adminConnection(*gInstances->local);
    size_t groups = 0;
    for (auto _ : state)
        groups = boundedCheck(*api, manifestId);
    state.counters["conflicts"] = double(groups);
}

void BM_DuplicateCheckUnboundedTree(benchmark::State& state)
{
    const std::string& manifestId = manifestOf(state.range(0));
    zx::velmorant::SharedApi api = adminConnection(*gInstances->local);
    size_t groups = 0;
    for (auto _ : state)
        groups = treeCheck(*api, manifestId);
    state.counters["conflicts"] = double(groups);
}

// Runs this program again as "<mode> <port> <manifest>" and reads the child's peak.
long childPeakKb(const std::string& mode, const std::string& manifestId)
{
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0)
        return -1;
    const std::string command = std::string(self) + " " + mode + " " + std::to_string(gInstances->local->port()) + " "
        + manifestId + " 2>/dev/null";
    FILE* child = ::popen(command.c_str(), "r");
    long peak = -1;
    if (child) {
        if (std::fscanf(child, "%ld", &peak) != 1)
            peak = -1;
        ::pclose(child);
    }
    return peak;
}

void BM_DuplicateCheckPeakMemory(benchmark::State& state)
{
    const std::string& manifestId = manifestOf(state.range(0));
    long peak = -1;
    long treePeak = -1;
    for (auto _ : state) {
        peak = childPeakKb("--duplicate-rss", manifestId);
        // A million files' whole list exceeds a message's size cap; the tree is measured below it.
        if (state.range(0) <= 100000)
            treePeak = childPeakKb("--duplicate-rss-tree", manifestId);
    }
    if (peak < 0)
        state.SkipWithError("the child check failed");
    state.counters["peak_rss_kB"] = double(peak);
    if (treePeak >= 0)
        state.counters["unbounded_tree_peak_rss_kB"] = double(treePeak);
}

// The child: only the check, then its peak resident size in kB on standard output.
int duplicateRssMain(uint16_t port, const std::string& manifestId, bool tree)
{
    auto api = zx::velmorant::makeSharedApi();
    api->connect("127.0.0.1", port, 20, "", zx::velmorant::CertificateCheck::Skip);
    if (!api->login(test_support::adminUser().name, test_support::adminUser().password))
        return 1;
    if (tree)
        treeCheck(*api, manifestId);
    else
        boundedCheck(*api, manifestId);
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}

} // namespace

BENCHMARK(BM_StartTransfer)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartTransferDirectCommands)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DuplicateCheck)->Arg(100000)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DuplicateCheckUnboundedTree)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DuplicateCheckPeakMemory)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    ApiSecurityContext::initialize();
    if (argc == 4 && (std::string(argv[1]) == "--duplicate-rss" || std::string(argv[1]) == "--duplicate-rss-tree"))
        return duplicateRssMain(static_cast<uint16_t>(std::stoi(argv[2])), argv[3],
                                std::string(argv[1]) == "--duplicate-rss-tree");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());

    Instances instances;
    instances.local = startInstance("127.0.0.1", instances.localRoot);
    instances.remote = startInstance("127.0.0.2", instances.remoteRoot);
    makeStartFiles(instances.localRoot.path().toStdString() + "/src");
    LocationModel locations;
    Location& local = *locations.findById(Location::sLocalId);
    local.mApiControlPort = instances.local->port();
    local.mLogin = adminLogin();
    Location remote;
    remote.mName = QStringLiteral("Remote");
    remote.mAddress = QStringLiteral("127.0.0.2");
    remote.mApiControlPort = instances.remote->port();
    remote.mLogin = adminLogin();
    remote.mHostIdentity = QString::fromStdString(instances.remote->certificatePem());
    locations.appendLocation(remote);
    instances.remoteId = remote.mId;
    gInstances = &instances;

    benchmark::Initialize(&argc, argv);
    benchmachine::reportBefore();
    benchmark::RunSpecifiedBenchmarks();
    benchmachine::reportAfter();
    benchmark::Shutdown();
    gInstances = nullptr;
    return 0;
}
