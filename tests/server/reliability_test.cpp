// Many clients at once against one instance: every command succeeds and the server gives back the
// threads and memory they used.
#include "support/standinserver.h"

#include "apiclient/API.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace zx::velmorant;
using test_support::StandInServer;
using test_support::plainUser;

namespace {

constexpr int kClients = 50;
constexpr int kCommandsPerClient = 1000;
// Room for allocator caches that the server keeps after a load; a leak of even a few hundred
// bytes per command (50,000 commands) would exceed it.
constexpr long kResidentMarginKb = 16 * 1024;

// Each client: its own connection, a login, then getServerInfo and licence requests in turn.
// Returns the number of commands that succeeded.
int runClient(const StandInServer& server, int commands)
{
    int succeeded = 0;
    try {
        SharedApi api = server.connect();
        if (api->login(plainUser().name, plainUser().password))
            succeeded += 2;
        APIResponse response;
        for (int i = 2; i < commands; ++i) {
            const bool ok = (i % 2) ? api->getThirdPartyLicenses(&response) : api->getServerInfo(&response);
            succeeded += ok ? 1 : 0;
        }
    } catch (const APIError&) {
    }
    return succeeded;
}

int runClients(const StandInServer& server, int clients, int commands)
{
    std::atomic<int> succeeded {0};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&] { succeeded += runClient(server, commands); });
    for (std::thread& thread : threads)
        thread.join();
    return succeeded;
}

long settledThreads(pid_t pid, long expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    long threads = test_support::processThreads(pid);
    while (threads != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        threads = test_support::processThreads(pid);
    }
    return threads;
}

TEST(Reliability, FiftyClientsOfAThousandCommandsEach)
{
    StandInServer server;
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    const pid_t pid = server.pid();
    const long startThreads = test_support::processThreads(pid);

    // A short round first, so that allocator arenas for this many threads exist before the baseline.
    ASSERT_EQ(runClients(server, kClients, 20), kClients * 20);
    ASSERT_EQ(settledThreads(pid, startThreads), startThreads);
    const long startResident = test_support::processResidentKb(pid);

    EXPECT_EQ(runClients(server, kClients, kCommandsPerClient), kClients * kCommandsPerClient);

    EXPECT_EQ(settledThreads(pid, startThreads), startThreads);
    const long endResident = test_support::processResidentKb(pid);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in quarantine, so resident memory says nothing there;
    // its leak checker reports leaks when the server ends instead.
#else
    EXPECT_LT(endResident, startResident + kResidentMarginKb) << "start " << startResident << " kB";
#endif
    RecordProperty("startResidentKb", std::to_string(startResident));
    RecordProperty("endResidentKb", std::to_string(endResident));
}

} // namespace
