#include "core/common/localserver.h"

#include "apiclient/TransportRoute.h"
#include "arch/JsonNode.h"
#include "arch/Process.h"
#include "core/common/embeddedserverlaunch.h"
#include "core/values/privatestring.h"

#include "support/logcapture.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <cstdlib>
#include <filesystem>

#include <dirent.h>
#include <signal.h>

namespace {

using namespace std::chrono_literals;

// Stops a process, so that it takes connections' commands but never answers them, and lets it go
// on again when told to or at the latest after a limit: a caller that waits for it cannot hang the
// test, and the test learns whether the limit had to let it go.
class FrozenProcess {
public:
    explicit FrozenProcess(pid_t pid, std::chrono::seconds limit = 10s)
        : mPid(pid)
    {
        ::kill(mPid, SIGSTOP);
        mThread = std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(mLock);
            if (!mWake.wait_for(lock, limit, [this] { return mReleased; }))
                mLimitReached = true;
            ::kill(mPid, SIGCONT);
        });
    }
    ~FrozenProcess() { release(); }

    void release()
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mReleased = true;
        }
        mWake.notify_all();
        if (mThread.joinable())
            mThread.join();
    }
    bool limitReached() const { return mLimitReached; }

private:
    pid_t mPid;
    std::mutex mLock;
    std::condition_variable mWake;
    bool mReleased = false;
    std::atomic<bool> mLimitReached{false};
    std::thread mThread;
};

struct BandwidthLimits {
    bool incomingActive = false;
    bool outgoingActive = false;
    double incomingRate = 0;
    double outgoingRate = 0;
    bool operator==(const BandwidthLimits&) const = default;
};

BandwidthLimits readBandwidthLimits(zx::velmorant::API& api)
{
    BandwidthLimits limits;
    zx::velmorant::APIResponse response;
    if (!api.getServerInfo(&response))
        return limits;
    if (const qv::JsonNode* node = response.returnValue.childByKey("bandwidthLimits")) {
        node->get("incomingLimitActive", limits.incomingActive);
        node->get("outgoingLimitActive", limits.outgoingActive);
        node->get("incomingRateLimit", limits.incomingRate);
        node->get("outgoingRateLimit", limits.outgoingRate);
    }
    return limits;
}

int openDescriptorCount()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// Launches the real embedded server the way the desktop client does.
class EmbeddedServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        mDescriptorsBefore = openDescriptorCount();
        EmbeddedServerSettings settings;
        settings.fileDriver = "raw";
        settings.fileWriteCacheSize = 1 << 20;
        settings.appDataDir = mDataDir.path().toStdString();
        settings.serverLogPath = mDataDir.filePath("server.log").toStdString();
        ASSERT_TRUE(launchEmbeddedServer(mProcess, std::getenv("VELMORANT_BIN_DIR"), mClientEnd, settings));
    }

    void TearDown() override
    {
        if (mProcess.isRunning())
            mProcess.kill();
    }

    LogCapture mLog;
    QTemporaryDir mDataDir;
    Process mProcess;
    Socket mClientEnd;
    int mDescriptorsBefore = 0;
};

TEST_F(EmbeddedServer, TheLaunchGoesOnOnceTheServerSaysItIsReady)
{
    EXPECT_TRUE(mLog.hasLineStartingWith("Launching server: "));
    EXPECT_FALSE(mLog.hasLineStartingWith("Embedded server has not said it is ready"));
    EXPECT_TRUE(mProcess.isRunning());
}

TEST_F(EmbeddedServer, HandleReadsTheServerAndTerminatesIt)
{
    {
        LocalServer local(mClientEnd);
        EXPECT_FALSE(local.serverUid().empty());
        EXPECT_FALSE(local.version().empty());
        EXPECT_GE(local.apiVersion(), 43u);
        EXPECT_NE(local.apiControlPort(), 0);
        EXPECT_FALSE(local.licences().empty());
        EXPECT_FALSE(local.connectionLost());

        // The Local login works on a fresh connection to the server's own listener.
        const LoginCredentials& login = local.localCredentials();
        ASSERT_TRUE(login.isComplete());
        EXPECT_FALSE(login.tokenAuth());
        zx::velmorant::SharedApi other = zx::velmorant::makeSharedApi();
        other->connectWithDefaults("127.0.0.1", local.apiControlPort(), "");
        std::string key = login.plainPassword();
        EXPECT_TRUE(other->login(login.user(), key));
        other->disconnect();
    }
    // Deleting the handle sent terminate: the server ends by itself.
    mProcess.waitFor(5000);
    EXPECT_FALSE(mProcess.isRunning());
    EXPECT_EQ(mProcess.exitCode(), 0);
    EXPECT_EQ(openDescriptorCount(), mDescriptorsBefore);
}

TEST_F(EmbeddedServer, DefaultTransportKeepsTheOtherRoutes)
{
    LocalServer local(mClientEnd);
    ASSERT_GT(local.apiVersion(), 48u);
    const std::vector<zx::velmorant::TransportRoute> routes = {{"10.0.0.0/8", "tcp"}, {"0.0.0.0/0", "udp"},
                                                               {"192.168.0.0/16", "quic"}};
    ASSERT_TRUE(local.connection()->setTransportRoutes(routes));
    EXPECT_EQ(local.defaultTransport(), "udp");

    local.setDefaultTransport("tcp");
    EXPECT_EQ(local.defaultTransport(), "tcp");
    zx::velmorant::APIResponse response;
    ASSERT_TRUE(local.connection()->getTransportRoutes(&response));
    std::vector<zx::velmorant::TransportRoute> now;
    ASSERT_TRUE(zx::velmorant::readTransportRoutes(response.returnValue.child("routes"), now));
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0].prefix, "10.0.0.0/8");
    EXPECT_EQ(now[1].prefix, "192.168.0.0/16");
    EXPECT_EQ(now[2].prefix, "0.0.0.0/0");
    EXPECT_EQ(now[2].transport, "tcp");

    local.setDefaultTransport("udp");
    EXPECT_EQ(local.defaultTransport(), "");
}

TEST_F(EmbeddedServer, HealthCheckReportsAKilledServer)
{
    LocalServer local(mClientEnd);
    QSignalSpy lost(&local, &LocalServer::serverLost);
    EXPECT_FALSE(local.connectionLost());
    mProcess.kill();
    EXPECT_TRUE(local.connectionLost());
    // The check runs every 10 seconds.
    ASSERT_TRUE(waitFor([&] { return (lost.count()) == (1); }, 30000));
    // Deleting the handle of a dead server still completes.
}

// The limits are sent while the caller goes on: a server that does not answer never holds it. They
// reach the server in the order given, and a refused one is logged.
TEST_F(EmbeddedServer, BandwidthLimitsGoInOrderWithoutHoldingTheCaller)
{
    LocalServer local(mClientEnd);
    {
        FrozenProcess frozen(mProcess.pid());
        local.setBandwidthLimits(zx::velmorant::SendRate(100), zx::velmorant::SendRate(200));
        local.setBandwidthLimitsActive(true);
        local.setBandwidthLimits(zx::velmorant::SendRate(300), zx::velmorant::SendRate(400));
        // Above what the server takes: refused.
        local.setBandwidthLimits(zx::velmorant::SendRate(2e9), zx::velmorant::SendRate(400));
        frozen.release();
        EXPECT_FALSE(frozen.limitReached()) << "the caller waited for a stopped server";
    }
    const BandwidthLimits wanted{true, true, 300, 400};
    EXPECT_TRUE(waitFor([&] { return readBandwidthLimits(*local.connection()) == wanted; }));
    EXPECT_TRUE(waitFor([&] { return mLog.hasLineStartingWith("Could not update the local server's bandwidth limits: "); }));
}

// Deleting the handle while a limit waits for a server that does not answer ends all the same.
TEST_F(EmbeddedServer, DeletingTheHandleEndsALimitTheServerDoesNotAnswer)
{
    auto local = std::make_unique<LocalServer>(mClientEnd);
    FrozenProcess frozen(mProcess.pid(), 30s);
    local->setBandwidthLimitsActive(false);
    local.reset();
    EXPECT_FALSE(frozen.limitReached()) << "the handle waited for a stopped server";
}

TEST_F(EmbeddedServer, DeletingTheHandleClearsTheSingleton)
{
    auto* local = new LocalServer(mClientEnd);
    LocalServer::sSingleton = local;
    delete local;
    EXPECT_EQ(LocalServer::sSingleton, nullptr);
}

} // namespace
