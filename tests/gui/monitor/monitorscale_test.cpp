// Ten stand-in instances with a hundred suspended transfers each, monitored at once. It runs as
// its own test with the server tests; the quick run of this binary skips it.
#include "gui/locations/locationfixture.h"
#include "gui/monitor/soloinstance.h"

#include "core/common/asyncapirequest.h"
#include "core/monitor/transfersmonitor.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

namespace {

using monitor_test::SoloInstance;

// Together these give 1000 transfers, the total the final checks rely on.
constexpr int kServers = 10;
constexpr int kTransfersEach = 100;

class MonitorScale : public LocationModelFixture {
protected:
    void TearDown() override
    {
        // The monitor goes first so that it starts no further requests; their threads are then
        // waited for before the fixture takes down what they may still use.
        monitor.reset();
        AsyncAPIRequest::stopAllAndWait();
        LocationModelFixture::TearDown();
    }

    std::shared_ptr<TransfersMonitor> monitor;
};

// Makes the instance's transfers and suspends each; false with *error on the first failure.
bool suspendedTransfers(SoloInstance& instance, std::vector<std::string>* ids, std::string* error)
{
    for (int i = 0; i < kTransfersEach; ++i) {
        // At 800 kbit/s, 1,000,000,000 bytes need about 10,000 s, so no transfer can complete
        // before the second loop suspends it.
        const std::string id = instance.startTransfer(1000ull * 1000 * 1000, 800, error);
        if (id.empty())
            return false;
        ids->push_back(id);
    }
    for (const std::string& id : *ids) {
        if (!instance.suspend(id)) {
            *error = "cannot suspend " + id;
            return false;
        }
    }
    return true;
}

} // namespace

TEST_F(MonitorScale, EveryTransferOfTenBusyServersIsPublishedOnceWithinTwoCycles)
{
    // The check comes before any instance is started, so a skipped run costs nothing.
    if (!qEnvironmentVariableIsSet("VELMORANT_SCALE_TESTS"))
        GTEST_SKIP() << "runs as gui_monitor_scale under the server label";
    makeModel();
    std::vector<std::unique_ptr<SoloInstance>> instances;
    for (int i = 0; i < kServers; ++i) {
        instances.push_back(std::make_unique<SoloInstance>());
        ASSERT_TRUE(instances.back()->ready());
    }
    std::vector<std::vector<std::string>> ids(kServers);
    std::vector<std::string> errors(kServers);
    // Elements are char because vector<bool> packs its values into shared bytes, and the workers
    // write neighbouring elements at the same time.
    std::vector<char> made(kServers, 0);
    {
        // Each worker touches only the elements at its own index, and the vectors are sized
        // beforehand, so no lock is needed. Failures are kept in made and errors and asserted
        // after the join, on the test's thread.
        std::vector<std::thread> workers;
        for (int i = 0; i < kServers; ++i)
            workers.emplace_back([&, i] { made[i] = suspendedTransfers(*instances[i], &ids[i], &errors[i]); });
        for (std::thread& worker : workers)
            worker.join();
    }
    for (int i = 0; i < kServers; ++i)
        ASSERT_TRUE(made[i]) << errors[i];

    // Monitoring starts only now, with every transfer suspended, so the first poll can already
    // report the final state.
    monitor = TransfersMonitor::make();
    std::vector<int> cycles(kServers, 0);
    // Per server: how many of its transfers were published, suspended, after its first and
    // second poll result had been merged.
    std::vector<std::map<int, size_t>> publishedAfter(kServers);
    for (int i = 0; i < kServers; ++i) {
        Location location = remote(QString("Busy %1").arg(i), "127.0.0.1", instances[i]->server().port(),
                                   test_support::adminUser().name, test_support::adminUser().password);
        mModel->appendLocation(location);
        ASSERT_TRUE(monitor->monitorLocation(location.mId));
        const auto& server = monitor->servers().at(monitor::makeMonitorId(location));
        // Queued after the monitor's own connection, so this runs once the monitor has merged.
        QObject::connect(
            server->transfersRequest.get(), &TransfersRequest::transfersUpdate, monitor.get(),
            [&, i] {
                const int cycle = ++cycles[i];
                // Later polls are ignored, which keeps the second count as it was even while
                // slower servers are still being waited for.
                if (cycle > 2)
                    return;
                size_t published = 0;
                for (const std::string& id : ids[i])
                    published += monitor->transferStatus(id) == monitor::Suspended;
                publishedAfter[i][cycle] = published;
            },
            Qt::QueuedConnection);
    }
    // Every server must reach its second cycle; one slow server holds up the check for at most 120
    // s.
    ASSERT_TRUE(waitFor(
        [&] { return std::all_of(cycles.begin(), cycles.end(), [](int c) { return c >= 2; }); }, 120000));

    for (int i = 0; i < kServers; ++i)
        EXPECT_EQ(publishedAfter[i][2], size_t(kTransfersEach)) << "server " << i << " after two cycles";
    std::map<std::string, int> seen;
    for (const auto& row : *monitor->transfers())
        ++seen[row->transferId];
    std::set<std::string> expected;
    for (const auto& list : ids)
        expected.insert(list.begin(), list.end());
    // Proves that no two servers gave out the same id; otherwise a count of two rows below could
    // come from two different transfers.
    ASSERT_EQ(expected.size(), size_t(kServers * kTransfersEach));
    // Compared before the loop, because seen[id] inserts a zero for a missing id. Equal sizes and
    // one row per expected id leave no room for a foreign row.
    EXPECT_EQ(seen.size(), expected.size());
    for (const std::string& id : expected) {
        EXPECT_EQ(seen[id], 1) << id;
        EXPECT_EQ(monitor->transferStatus(id), monitor::Suspended) << id;
    }
}
