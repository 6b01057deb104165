// The links page with 1,000 shared folders on 10 servers: a refresh of the page against 10 stand-in
// instances (the time after the last reply is reported as a counter, "afterLastReplyMs"), and the
// in-process merge of 10 replies of 100 links into the shown list against a plain reset that
// builds the same 1,000 rows in one go.
// Run from the build folder: VELMORANT_BIN_DIR=bin ./bin/links_bench (offscreen is set here)
#include "support/standinserver.h"
#include "support/waitfor.h"

#include "core/links/downloadlinksmodel.h"
#include "core/links/linkroles.h"
#include "core/links/linksfilter.h"
#include "core/links/uploadlinksmodel.h"
#include "core/locations/locationmodel.h"
#include "core/values/privatestring.h"
#include "ui/links/downloadlinkitemdelegate.h"
#include "ui/links/downloadlinkstreeview.h"
#include "ui/links/sharedlinkswidget.h"
#include "bench/benchmachine.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <algorithm>
#include <string>
#include <vector>

namespace {

// Also the number of top-level rows that PageRefresh expects, one group for each server.
constexpr int kServers = 10;
constexpr int kLinksPerServer = 100;

// Does not return, so callers go on after a check without handling the failure themselves.
void fail(const std::string& why)
{
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
}

// The folder is declared before the instances and so is destroyed after them: no server outlives
// the directory it serves as its root.
struct Servers {
    QTemporaryDir data;
    std::vector<std::unique_ptr<test_support::StandInServer>> instances;
};
// Benchmark functions receive only their State, so PageRefresh reaches the servers through this
// pointer. main() sets it before any benchmark runs.
Servers* sServers = nullptr;

void startServers(Servers& servers)
{
    // All ten instances share this one directory as their root "data", so the folder made here is
    // the "/data/folder" that each link points to.
    std::filesystem::create_directory(servers.data.filePath("folder").toStdString());
    const test_support::StandInUser& user = test_support::plainUser();
    for (int s = 0; s < kServers; ++s) {
        test_support::StandInOptions options;
        options.extraArguments = {"--root", "data=" + servers.data.path().toStdString()};
        auto server = std::make_unique<test_support::StandInServer>(options);
        std::string error;
        if (!server->start(&error))
            fail("stand-in: " + error);
        zx::velmorant::SharedApi api = server->connect();
        if (!api->login(user.name, user.password))
            fail("login failed");
        const std::string path = "/data/folder";
        const uint64_t permissions = 0x40000003f81fffffull;
        // The links of a server share path and permissions and differ in their description,
        // "folder 0" to "folder 99".
        for (int i = 0; i < kLinksPerServer; ++i) {
            const std::string description = "folder " + std::to_string(i);
            if (!api->createAPIToken(&path, nullptr, nullptr, &description, &permissions))
                fail("createAPIToken failed");
        }
        servers.instances.push_back(std::move(server));
    }
}

// Marks when the page starts handling a queued call, and when the event loop has handled what
// the last group brought (a zero timer fires once the pending events are done).
class ReplyClock : public QObject {
public:
    explicit ReplyClock(QObject* page) : mPage(page)
    {
        // A filter on the application object sees events before they reach their receiver, so the
        // time is taken before the page begins its work.
        qApp->installEventFilter(this);
        mClock.start();
    }
    ~ReplyClock() override { qApp->removeEventFilter(this); }

    // The last group arrived: its queued call started at the last mark.
    void lastGroupArrived()
    {
        // The mark is copied because later queued calls to the page overwrite mLastCallNs before
        // the result is read.
        mLastReplyNs = mLastCallNs;
        mIdle = false;
        // With this object as the timer's context, the callback is dropped if the clock is
        // destroyed first.
        QTimer::singleShot(0, this, [this] {
            mIdleNs = mClock.nsecsElapsed();
            mIdle = true;
        });
    }
    // Call before each refresh; otherwise the idle mark of the previous one would end the wait too
    // early.
    void reset() { mIdle = false; }
    bool idleSeen() const { return mIdle; }
    double afterLastReplyMs() const { return double(mIdleNs - mLastReplyNs) / 1e6; }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        // MetaCall is the event type Qt posts for queued slot calls. Returning false below lets
        // every event go on to its receiver.
        if (receiver == mPage && event->type() == QEvent::MetaCall)
            mLastCallNs = mClock.nsecsElapsed();
        return false;
    }

private:
    QObject* mPage;
    QElapsedTimer mClock;
    qint64 mLastCallNs = 0;
    qint64 mLastReplyNs = 0;
    qint64 mIdleNs = 0;
    bool mIdle = false;
};

void PageRefresh(benchmark::State& state)
{
    QTemporaryDir settings;
    // Redirects user settings to a temporary folder. It comes before the models and widgets
    // because setPath has no effect on QSettings objects that already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    LocationModel locations;
    const test_support::StandInUser& user = test_support::plainUser();
    for (int s = 0; s < kServers; ++s) {
        Location location;
        location.mName = QStringLiteral("Server %1").arg(s);
        location.mAddress = QString::fromStdString(sServers->instances[size_t(s)]->address());
        location.mApiControlPort = sServers->instances[size_t(s)]->port();
        location.mLogin = LoginCredentials(false, user.name, "", PrivateString::encryptString(user.password));
        location.mVerifyHostIdentity = false;
        locations.appendLocation(location);
    }
    QWidget host;
    host.resize(1400, 800);
    // The host widget owns the page. The clock is declared after the host, so it is destroyed
    // while the page still exists.
    auto* page = new SharedLinksWidget(&host);
    host.show();
    // The first listing has to end before the clock is attached, so that it does not count as a
    // measured refresh.
    if (!waitFor([page] { return !page->isListing(LinkType::SharedFolder); }))
        fail("the first listing did not end");
    ReplyClock clock(page);
    QAbstractItemModel* model = page->model(LinkType::SharedFolder);
    // Groups are top-level rows, so only insertions with an invalid parent matter; links added
    // below a group are passed over. The insertion that brings the count to ten is the last
    // server's.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &clock, [&clock, model](const QModelIndex& parent) {
        if (!parent.isValid() && model->rowCount() == kServers)
            clock.lastGroupArrived();
    });
    double afterLastReply = 0;
    for (auto _ : state) {
        clock.reset();
        page->refreshLinks(LinkType::SharedFolder);
        // The end of the listing is not enough: the zero timer must also have fired, or
        // afterLastReplyMs() would use an old idle time.
        if (!waitFor([page, &clock] { return !page->isListing(LinkType::SharedFolder) && clock.idleSeen(); }))
            fail("a listing did not end");
        if (page->filter(LinkType::SharedFolder)->rowCount() != kServers)
            fail("not every server's group arrived");
        // Keeps the slowest refresh, not the average: 3, 9 and 4 ms report 9.
        afterLastReply = std::max(afterLastReply, clock.afterLastReplyMs());
    }
    state.counters["afterLastReplyMs"] = afterLastReply;
}

std::vector<std::shared_ptr<SharedLinkInfo>> reply(int server)
{
    std::vector<std::shared_ptr<SharedLinkInfo>> links;
    const uint64_t created = 1700000000ull * 1000000;
    for (int i = 0; i < kLinksPerServer; ++i) {
        auto link = std::make_shared<SharedLinkInfo>();
        link->token = "TOKENAB-" + std::to_string(server) + "-" + std::to_string(i);
        link->owner = "alice";
        link->description = "drafts " + std::to_string(i);
        // 7919 and 100 have no common factor, so the offsets 0 to 99 each occur once but out of
        // order (0, 19, 38, 57, 76, 95, 14 and so on). The creation times are therefore distinct
        // and the sort has real work to do.
        link->creationTime = created + uint64_t((i * 7919) % kLinksPerServer) * 1000000;
        link->expiryTime = created + 30ull * 86400 * 1000000;
        link->totalFiles = uint64_t(i);
        link->totalSize = uint64_t(i) * 1048576;
        link->userData["linkAddress"] = "files.example.test";
        links.push_back(std::move(link));
    }
    return links;
}

struct ShownList {
    ShownList()
    {
        filter.setSourceModel(&model);
        view.setModel(&filter);
        view.setItemDelegate(new DownloadLinkItemDelegate(&view));
        // The sort order is set while the list is still empty, so the rows of both benchmarks
        // arrive in a view that already has one.
        view.sortByColumn(CreatedColumn, Qt::DescendingOrder);
        view.resize(1400, 800);
        view.show();
        // Handles the events of the first showing here, before any timed loop starts.
        QCoreApplication::processEvents();
    }
    DownloadLinksModel model;
    LinksFilter filter;
    DownloadLinksTreeView view;
};

void MergeTenReplies(benchmark::State& state)
{
    std::vector<std::vector<std::shared_ptr<SharedLinkInfo>>> replies;
    for (int s = 0; s < kServers; ++s)
        replies.push_back(reply(s));
    ShownList list;
    for (auto _ : state) {
        list.model.removeAllRows();
        // The view knows only the filter's indexes, so the new group's index in the model is
        // mapped before it is expanded.
        for (int s = 0; s < kServers; ++s)
            list.view.expand(list.filter.mapFromSource(
                list.model.insertGroup({QStringLiteral("Server %1").arg(s), QUuid(), "host", 70}, replies[size_t(s)])
                    ->index()));
        // Runs the layout and paint work that the insertions have queued, so that it counts in
        // this iteration.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(list.filter.rowCount());
    }
}

// The baseline: the same rows built into a new model that replaces the old one in one reset.
void PlainReset(benchmark::State& state)
{
    std::vector<std::vector<std::shared_ptr<SharedLinkInfo>>> replies;
    for (int s = 0; s < kServers; ++s)
        replies.push_back(reply(s));
    ShownList list;
    for (auto _ : state) {
        // No view is attached while the groups are inserted, so nothing reacts to the single
        // insertions; the view sees one change of model.
        auto fresh = std::make_unique<DownloadLinksModel>();
        for (int s = 0; s < kServers; ++s)
            fresh->insertGroup({QStringLiteral("Server %1").arg(s), QUuid(), "host", 70}, replies[size_t(s)]);
        list.filter.setSourceModel(fresh.get());
        list.view.expandAll();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(list.filter.rowCount());
        // Puts the filter back on the list's own model, which stays empty in this benchmark,
        // before the fresh model is destroyed at the end of the iteration.
        list.filter.setSourceModel(&list.model);
    }
}

BENCHMARK(PageRefresh)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(MergeTenReplies)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(PlainReset)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform when QApplication is constructed, so this must be set first. Test mode
    // likewise comes before anything asks for a standard path.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    Servers servers;
    sServers = &servers;
    // Started once for the whole run, so neither the start of the servers nor the creation of
    // 1,000 links is in any measured time.
    startServers(servers);
    benchmark::Initialize(&argc, argv);
    benchmachine::reportBefore();
    benchmark::RunSpecifiedBenchmarks();
    benchmachine::reportAfter();
    benchmark::Shutdown();
    // Ends the servers while the application object still exists; the shared folder is removed
    // later, when main() returns.
    servers.instances.clear();
    return 0;
}
