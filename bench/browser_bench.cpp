// A folder of 100,000 empty files served by a stand-in instance, listed into the browser model.
// "ModelListing" runs the whole road (request, server, transfer, receive, parse, insert, cache);
// the others time its parts alone, so that the client's share can be told from the server's.
// The resident growth of the client per entry is printed before the runs.
// Run from the build folder: VELMORANT_BIN_DIR=bin ./bin/browser_bench (offscreen is set here)
#include "support/standinserver.h"

#include "apiclient/API.h"
#include "apiclient/ListingParser.h"
#include "app/allocatorsettings.h"
#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "bench/benchmachine.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using zx::velmorant::APIResponse;
using zx::velmorant::FileEntry;
using zx::velmorant::RemotePath;

namespace {

constexpr int kEntries = 100000;

// What main prepares and the benchmarks use. The models and the raw listings each have a
// connection of their own, logged in separately.
struct Setup {
    std::string folder;
    std::unique_ptr<test_support::StandInServer> server;
    zx::velmorant::SharedApi modelApi;
    zx::velmorant::SharedApi rawApi;
};

// Benchmark functions receive only their State, so they reach the setup through this pointer to
// main's local object.
Setup* sSetup = nullptr;

void fail(const std::string& why)
{
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
}

void makeFolder(Setup& setup)
{
    // mkdtemp replaces the X's in place, so this has to be a writable array; afterwards it holds
    // the path of the new folder.
    char pattern[] = "/tmp/browser-bench-XXXXXX";
    if (!::mkdtemp(pattern))
        fail("Cannot make a temporary folder.");
    setup.folder = pattern;
    const std::string big = setup.folder + "/big";
    std::filesystem::create_directory(big);
    for (int i = 0; i < kEntries; ++i) {
        char name[32];
        // Zero-padding to six digits makes name order equal number order: /file000000.dat to
        // /file099999.dat.
        std::snprintf(name, sizeof name, "/file%06d.dat", i);
        const int fd = ::open((big + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0)
            fail("Cannot create the files.");
        ::close(fd);
    }
}

zx::velmorant::SharedApi login(test_support::StandInServer& server)
{
    zx::velmorant::SharedApi api = server.connect();
    if (!api->login("bench", "bench-Pa55word"))
        fail("Cannot log in.");
    return api;
}

void start(Setup& setup)
{
    makeFolder(setup);
    test_support::StandInOptions options;
    options.users = {{"bench", "bench-Pa55word", false, false, false, 0x1b}};
    // Publishes the folder under the name "big", which is why the listings ask for "/big/".
    options.extraArguments = {"--root", "big=" + setup.folder + "/big"};
    setup.server = std::make_unique<test_support::StandInServer>(options);
    std::string error;
    if (!setup.server->start(&error))
        fail("Cannot start the stand-in server: " + error);
    setup.modelApi = login(*setup.server);
    setup.rawApi = login(*setup.server);
}

long residentKb()
{
    // Hands free heap pages back to the kernel first, so that the resident size reflects memory in
    // use rather than memory the allocator is holding on to.
    malloc_trim(0);
    return test_support::processResidentKb(::getpid());
}

APIResponse rawListing()
{
    APIResponse response;
    uint64_t requestId = 0;
    const std::string binary = "binary";
    // The result is asked for only if the request was started; a failure of either step ends the
    // program with the response's message.
    if (!sSetup->rawApi->lsAsync("/big/", false, requestId, &response, &binary)
        || !sSetup->rawApi->getRequestResult(requestId, &response))
        fail("The listing failed: " + response.message);
    return response;
}

void reportResidentGrowth()
{
    // Taken before the model exists, while the second reading is taken with the model still alive,
    // so the difference includes all that it holds.
    const long before = residentKb();
    auto model = std::make_unique<FileBrowserModel>();
    model->setApi(sSetup->modelApi, QUuid::createUuid());
    model->navigateTo(RemotePath("/big/"));
    if (model->rowCount() != kEntries)
        fail("The model holds " + std::to_string(model->rowCount()) + " rows.");
    const long after = residentKb();
    // The readings are in kB, hence the 1024: a growth of 40000 kB would print as 410 bytes per
    // entry.
    std::printf("Client resident growth: %ld kB for %d entries = %.0f bytes per entry (rows and cache)\n",
                after - before, kEntries, double(after - before) * 1024.0 / kEntries);
}

void ModelListing(benchmark::State& state)
{
    FileBrowserModel model;
    model.setApi(sSetup->modelApi, QUuid::createUuid());
    // The first listing is done outside the loop, so only refresh() is timed. The row check needs
    // the rows to be in place when refresh() returns.
    model.navigateTo(RemotePath("/big/"));
    for (auto _ : state) {
        model.refresh();
        if (model.rowCount() != kEntries)
            fail("Rows missing.");
    }
}

void ServerRoundTrip(benchmark::State& state)
{
    // The response is a temporary, so freeing it is part of the measured time.
    for (auto _ : state)
        benchmark::DoNotOptimize(rawListing());
}

// Reading the response envelope as the client does after receiving it (inflate not included).
void ReceiveEnvelope(benchmark::State& state)
{
    const APIResponse response = rawListing();
    std::string filelist;
    response.returnValue.childByKey("ls")->get("filelist", filelist);
    // Rebuilds the reply's text around the listing taken from a real response. filelist goes
    // between the quotes as it stands, so it must hold nothing that JSON would need escaped.
    const std::string text = R"({"success": true, "message": "", "return": {"ls": {"path": "/big/", "filelist": ")"
        + filelist + "\"}}}";
    for (auto _ : state) {
        // The reader and the response are made anew in each pass, so building and freeing them is
        // timed along with the parsing.
        JsonReader reader;
        reader.parse(text);
        APIResponse read;
        zx::velmorant::readResponseEnvelope(*reader.root(), read);
        benchmark::DoNotOptimize(read.success);
    }
}

void ParseAlone(benchmark::State& state)
{
    const APIResponse response = rawListing();
    for (auto _ : state) {
        // Starts empty each time, so the vector's growth is part of the figure.
        std::vector<FileEntry> entries;
        zx::velmorant::parseListing(*response.returnValue.childByKey("ls"), entries);
        benchmark::DoNotOptimize(entries.data());
    }
}

void InsertAlone(benchmark::State& state)
{
    const APIResponse response = rawListing();
    std::vector<FileEntry> entries;
    zx::velmorant::parseListing(*response.returnValue.childByKey("ls"), entries);
    FileBrowserModel model;
    model.setApi(sSetup->modelApi, QUuid::createUuid());
    model.navigateTo(RemotePath("/big/"));
    for (auto _ : state) {
        // Each insert must start from an empty model, and the clearing is kept out of the time.
        // The first pass clears the rows that navigateTo brought in.
        state.PauseTiming();
        model.clear();
        state.ResumeTiming();
        model.insertEntries(QModelIndex(), entries);
    }
}

void ClearAndCache(benchmark::State& state)
{
    const APIResponse response = rawListing();
    std::vector<FileEntry> entries;
    zx::velmorant::parseListing(*response.returnValue.childByKey("ls"), entries);
    FileBrowserModel model;
    model.setApi(sSetup->modelApi, QUuid::createUuid());
    model.navigateTo(RemotePath("/big/"));
    for (auto _ : state) {
        // Caching has to come before clear(), while the rows are still there.
        model.cacheChildren(QModelIndex());
        model.clear();
        // Puts the same rows back untimed, so that every pass caches and clears a full model.
        state.PauseTiming();
        model.insertEntries(QModelIndex(), entries);
        state.ResumeTiming();
    }
}

// A fixed count turns off the library's own search for a number of iterations, so each figure is
// the mean of 10 passes.
BENCHMARK(ModelListing)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ServerRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ReceiveEnvelope)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ParseAlone)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(InsertAlone)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ClearAndCache)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    // As the program does: memory freed by one listing is kept for the next.
    applyAllocatorSettings();
    // Qt picks its platform plugin while QApplication is constructed, so this must be set before
    // it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Setup setup;
    // Has to be set before reportResidentGrowth and the benchmarks, which all read it.
    sSetup = &setup;
    start(setup);
    // Runs before the benchmarks, so that heap memory they leave behind cannot hide part of the
    // growth.
    reportResidentGrowth();
    benchmark::Initialize(&argc, argv);
    benchmachine::reportBefore();
    benchmark::RunSpecifiedBenchmarks();
    benchmachine::reportAfter();
    benchmark::Shutdown();
    // Taken down in order of dependence: the connections before their server, and the server
    // before the folder it serves is deleted.
    setup.modelApi.reset();
    setup.rawApi.reset();
    setup.server.reset();
    std::filesystem::remove_all(setup.folder);
    return 0;
}
