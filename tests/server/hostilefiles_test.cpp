// A user who swaps a folder for a link leading out while the server works on paths below it.
#include "fstestsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace fs_test;
using test_support::adminUser;
using test_support::plainUser;

namespace {

constexpr int kRounds = 2000;

bool exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

TEST(HostileFiles, ALinkSwappedInDuringDeletesAndCreatesNeverLeadsOut)
{
    TempTree tree;
    tree.folder("data/d");
    tree.folder("outside");
    tree.file("data/d/victim", "inside");
    tree.file("outside/victim", "must stay");
    ASSERT_EQ(::symlink(tree.path("outside").c_str(), tree.path("data/swap").c_str()), 0);
    auto server = startServing(tree.path("data"));
    SharedApi api = logIn(*server, plainUser());
    const int realFolder = ::open(tree.path("data/d").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(realFolder, 0);

    // "d" and the link trade places as fast as the kernel allows, as moves by a second client would.
    std::atomic<bool> swapping {true};
    std::thread swapper([&] {
        const std::string d = tree.path("data/d");
        const std::string swap = tree.path("data/swap");
        while (swapping)
            ::renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
    });
    int removed = 0;
    int made = 0;
    for (int i = 0; i < kRounds && exists(tree.path("outside/victim")); ++i) {
        ::close(::openat(realFolder, "victim", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        APIResponse response = runAsync(*api, [&](uint64_t& id, APIResponse* r) { return api->rmAsync("/data/d/victim", id, r); });
        removed += response.success ? 1 : 0;
        const std::string name = "/data/d/made-" + std::to_string(i);
        response = runAsync(*api, [&](uint64_t& id, APIResponse* r) { return api->mkFileAsync(name, 1, id, nullptr, r); });
        made += response.success ? 1 : 0;
    }
    swapping = false;
    swapper.join();
    ::close(realFolder);

    EXPECT_TRUE(exists(tree.path("outside/victim")));
    int madeOutside = 0;
    for (int i = 0; i < kRounds; ++i)
        madeOutside += exists(tree.path("outside/made-" + std::to_string(i))) ? 1 : 0;
    EXPECT_EQ(madeOutside, 0);
    // The race was real: many calls went through, many met the link.
    RecordProperty("removed", std::to_string(removed));
    RecordProperty("made", std::to_string(made));
    EXPECT_GT(removed, 0);
    EXPECT_GT(made, 0);
}

TEST(HostileFiles, OneUsersChecksumsNeitherLockOthersOutNorOutlastSigterm)
{
    TempTree tree;
    tree.folder("data");
    auto server = startServing(tree.path("data"));
    SharedApi hog = logIn(*server, plainUser());
    APIResponse response = runAsync(*hog, [&](uint64_t& id, APIResponse* r) {
        return hog->mkFileAsync("/data/huge", uint64_t(1) << 40, id, nullptr, r);
    });
    ASSERT_TRUE(response.success) << response.message;

    // More checksums of a 1 TB (sparse) file than the server has workers, from one user.
    const std::string sha1 = "sha1";
    for (int i = 0; i < 6; ++i) {
        uint64_t id = 0;
        ASSERT_TRUE(hog->lsListAsync({"/data/huge"}, id, nullptr, &sha1, &response)) << response.message;
    }
    // Someone else logs in and works meanwhile.
    auto other = std::async(std::launch::async, [&] {
        SharedApi api = logIn(*server, adminUser());
        return listFolder(*api, "/data/").success;
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(other.get());

    // The checksums still run; SIGTERM ends the server all the same, within seconds.
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
    EXPECT_EQ(server->waitForExit(60000), 0);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
    RecordProperty("sigtermMs", std::to_string(took.count()));
}

} // namespace
