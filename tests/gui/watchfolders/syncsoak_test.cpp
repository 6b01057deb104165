/*
 * Runs one watch folder pair through many sync passes and checks that the destination tree ends up
 * equal to the source. The scheduler decides what to send, copyLeg carries it over on disk, and
 * the snapshot that came with the job's signal is put back on the entry, where the next pass finds
 * it. The order within a pass is fixed: change the source, sync, copy, then hand over the
 * snapshot. The copying step deletes nothing, so files gone from the source have to be removed at
 * the destination by the job itself.
 */
#include "schedulerfixture.h"

#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <filesystem>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using watch_test::SchedulerSetup;
using watch_test::writeAged;

constexpr int kFiles = 1000;
// The loop runs to kPasses + 1: pass 1 sends the untouched start set, passes 2 to 20 each follow a
// change, and pass 21 must find nothing to do.
constexpr int kPasses = 20;

// Relative path to content and modification time in seconds, for every file below dir.
std::map<std::string, std::pair<std::string, int64_t>> treeOf(const std::string& dir)
{
    std::map<std::string, std::pair<std::string, int64_t>> tree;
    for (const auto& item : fs::recursive_directory_iterator(dir)) {
        // Folders are left out of the map, so an empty folder on one side makes no difference to a
        // comparison.
        if (!item.is_regular_file())
            continue;
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(item.last_write_time().time_since_epoch()).count();
        tree[fs::relative(item.path(), dir).string()] = {start_test::readText(item.path().string()), seconds};
    }
    return tree;
}

// A path on the wire ("/data/...") on disk below root.
std::string onDisk(const std::string& root, const std::string& wirePath)
{
    // wirePath has to start with "/data": "/data/in/f1.txt" becomes root + "/in/f1.txt".
    return root + wirePath.substr(std::string("/data").size());
}

// Stands in for the transfer leg: copies each file with its time, as "Preserve file time" does.
void copyLeg(SchedulerSetup& setup, const zx::velmorant::FileDestMappingRef& mappings)
{
    for (const auto& [destination, source] : *mappings) {
        const std::string from = onDisk(setup.environment().remoteRoot(), source.src.genericString());
        const std::string to = onDisk(setup.environment().localRoot(), destination.genericString());
        // copy_file does not create the parent folder and fails without it.
        fs::create_directories(fs::path(to).parent_path());
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        // The time is set after the copy, because writing the file gives it a new one and treeOf
        // compares times as well as contents.
        fs::last_write_time(to, fs::last_write_time(from));
    }
}

std::string fileName(int i)
{
    return "/d" + std::to_string(i % 10) + "/f" + std::to_string(i) + ".txt";
}

// Between passes the source gains, changes and loses files; one pass drops a whole folder.
void changeSource(const std::string& watchDir, int pass, int& next)
{
    for (int i = 0; i < 20; ++i, ++next)
        writeAged(watchDir + fileName(next), "added in pass " + std::to_string(pass), 60);
    for (int i = 0; i < 20; ++i) {
        // A number may belong to a deleted file, which must stay deleted: pass 3 removes 623 to
        // 632, and pass 17 comes round to 629 to 648.
        if (fs::exists(watchDir + fileName(pass * 37 + i)))
            writeAged(watchDir + fileName(pass * 37 + i), "changed in pass " + std::to_string(pass), 45);
    }
    // Removing a file that is already gone returns false and does not throw, so overlaps with the
    // dropped folder do no harm.
    for (int i = 0; i < 10; ++i)
        fs::remove(watchDir + fileName(pass * 41 + 500 + i));
    if (pass == 10)
        fs::remove_all(watchDir + "/d7");
}

TEST(SyncSoak, AThousandFilesStayInStepOverTwentyPasses)
{
    if (!qEnvironmentVariableIsSet("VELMORANT_SOAK_TESTS"))
        GTEST_SKIP() << "runs as gui_watchfolders_soak under the server label";
    SchedulerSetup setup;
    ASSERT_TRUE(setup.ready()) << setup.error();
    for (int i = 0; i < kFiles; ++i)
        writeAged(setup.watchDir() + fileName(i), "first " + std::to_string(i), 120);
    // Neighbours of the destination that no pass may touch.
    writeAged(setup.environment().localRoot() + "/outside/keep.txt", "keep", 120);
    writeAged(setup.environment().localRoot() + "/l-sibling.txt", "keep", 120);
    const auto outsideBefore = treeOf(setup.environment().localRoot() + "/outside");

    WatchFolderEntryPtr entry = setup.makeEntry(0);
    entry->propagateSrcDeletion = true;
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Pair, entry));
    ASSERT_TRUE(setup.paired->at(0).at(0).toBool());

    int next = kFiles;
    for (int pass = 1; pass <= kPasses + 1; ++pass) {
        if (pass > 1 && pass <= kPasses)
            changeSource(setup.watchDir(), pass, next);
        // The signal records keep growing over the whole test, so each pass is judged against the
        // counts taken just before its job.
        const int starts = setup.syncStart->count();
        const int quiet = setup.notRequired->count();
        ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Sync, entry)) << "pass " << pass;
        ASSERT_TRUE(setup.syncFailed->isEmpty()) << setup.syncFailed->at(0).at(0).toString().toStdString();
        if (setup.syncStart->count() > starts) {
            const QList<QVariant>& start = setup.syncStart->last();
            copyLeg(setup, start.at(4).value<zx::velmorant::FileDestMappingRef>());
            entry->watchFolderSnapshot = start.at(6).toString(); // the leg finished
            --entry->pendingLegs;
        } else {
            ASSERT_EQ(setup.notRequired->count(), quiet + 1) << "pass " << pass;
            entry->watchFolderSnapshot = setup.notRequired->last().at(1).toString();
        }
        if (pass == kPasses + 1) {
            EXPECT_EQ(setup.syncStart->count(), starts) << "the last pass found nothing to send";
        }
    }

    EXPECT_EQ(treeOf(setup.watchDir()), treeOf(setup.localDir()));
    EXPECT_EQ(treeOf(setup.environment().localRoot() + "/outside"), outsideBefore);
    EXPECT_TRUE(fs::exists(setup.environment().localRoot() + "/l-sibling.txt"));
    EXPECT_EQ(SchedulerSetup::manifestCount(setup.environment().remote()), 0u);
    EXPECT_EQ(SchedulerSetup::manifestCount(setup.environment().local()), 0u);
}

} // namespace
