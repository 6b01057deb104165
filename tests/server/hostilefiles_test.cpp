// A user who swaps a folder for a link leading out while the server works on paths below it.
#include "fstestsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace fs_test;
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

} // namespace
