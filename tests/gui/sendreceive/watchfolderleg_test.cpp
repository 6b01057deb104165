/*
 * Checks how a watch-folder leg becomes a transfer and how it keeps the entry it shares with its
 * watch folder up to date: the count of pending legs, the two suspend lists and the busy mark. The
 * first test runs a real transfer between the two servers of the fixture. The others fill a leg by
 * hand and call its reports directly, with no server, then read the entry through their own shared
 * pointer.
 */
#include "core/sendreceive/watchfolderleg.h"

#include "startfixture.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QJsonObject>

namespace {

using start_test::commands;
using start_test::StartEnvironment;

// The map is keyed by the destination, while the source path and modification time sit in the
// value. The suspend lists checked below are keyed by that source path and hold that time.
zx::velmorant::FileDestMappingRef oneFile(const std::string& source, const std::string& destination,
                                          uint64_t mtimeus = 0)
{
    auto mappings = std::make_shared<zx::velmorant::FileDestMapping>();
    zx::velmorant::FileSrcData file;
    file.src = zx::velmorant::RemotePath(source);
    file.flags = zx::velmorant::FileSrcData::File;
    file.mtimeus = mtimeus;
    (*mappings)[zx::velmorant::RemotePath(destination)] = file;
    return mappings;
}

TEST(WatchFolderLeg, StartsAsAWatchFolderTransferOrIsAbandoned)
{
    StartEnvironment env;
    ASSERT_TRUE(env.ready()) << env.error();
    auto entry = std::make_shared<WatchFolderEntry>();
    entry->watchLocationId = env.remoteId();
    // Legs are counted before prepare is called, so an abandoned one has to give its count back: 2
    // drops to 1, which is left for the second start below.
    entry->pendingLegs = 2;

    LogCapture log;
    // A fresh random id belongs to no known location, which makes the receiving side the missing
    // one.
    const auto gone = WatchFolderLeg::prepare(env.remoteId(), QUuid::createUuid(), "/data/w", "/data/l",
                                              oneFile("/data/w/a", "/data/l/a"), entry, {}, true);
    EXPECT_FALSE(gone);
    EXPECT_EQ(entry->pendingLegs.load(), 1);
    bool logged = false;
    for (const std::string& line : log.lines())
        logged = logged || line.find("requestWatchFolderTransfer: receive location no longer exists; abandoning "
                                     "this watch-folder leg") != std::string::npos;
    EXPECT_TRUE(logged);

    // Upload from the connected folder: the sender is this machine's server.
    start_test::writeText(env.localRoot() + "/l/a.txt", "leg");
    auto start = WatchFolderLeg::prepare(env.localId(), env.remoteId(), "/data/l", "/data/w",
                                         oneFile("/data/l/a.txt", "/data/w/a.txt"), entry, "{}", false);
    // Stops the test here when nothing was prepared, since the following lines dereference start.
    ASSERT_TRUE(start);
    EXPECT_EQ(start->fileCount, 1u);
    EXPECT_EQ(start->transferFlags, 0u);
    EXPECT_EQ(start->leg.pendingSnapshotJson, "{}");
    EXPECT_FALSE(start->leg.snapshotForWatchFolder);
    EXPECT_EQ(start->request->transferName(), "Watch folder \"/data/l\"");
    EXPECT_EQ(start->request->transferDescription(),
              "Watch folder sync from \"/data/l\" on \"" + env.location(env.localId()).name() +
                  "\" to \"/data/w\" on \"Remote\"");
    // The request has to run to its end before its result and the command log are read.
    env.run(start->request);
    std::string id;
    ASSERT_TRUE(start->request->result(id)) << start->request->errorText().toStdString();
    const QJsonObject create = commands(env.local(), {"send.createTransfer"}).front().parameters;
    // The leg itself carries flags 0, as checked above, so this bit is added on the way to the
    // command.
    EXPECT_NE(create.value("transferFlags").toInt() & 4, 0) << "Preserve file time";
    EXPECT_EQ(create.value("fileTimeResolutionMicroseconds").toInt(), 1000000);
    // The file is read only after the transfer is complete; before that it could be absent or
    // partly written.
    EXPECT_EQ(env.waitForTransfer(env.local(), id), "complete");
    EXPECT_EQ(start_test::readText(env.remoteRoot() + "/w/a.txt"), "leg");
}

// The count of legs in flight through the monitor's reports, each way out counted once.
TEST(WatchFolderLeg, CountsEachWayOutOnce)
{
    struct Case {
        const char* name;
        std::vector<std::string> steps; // suspend, resume, cancel, delete-suspended, finish
        std::vector<int32_t> counts;    // after each step, starting from 1
        bool listed;                    // the file is in the suspend list at the end
    };
    // First row: suspend takes 1 to 0, resume brings back 1, finish ends at 0. A cancel after a
    // suspend takes nothing more off but clears the list, and a finish after a cancel finds the
    // count already given back. Deleting while suspended leaves the 1 alone when no suspend was
    // reported to this leg, and a resume without a suspend does not raise it to 2.
    const std::vector<Case> cases = {
        {"suspend, resume, finish", {"suspend", "resume", "finish"}, {0, 1, 0}, false},
        {"suspend, cancel", {"suspend", "cancel"}, {0, 0}, false},
        {"deleted while suspended", {"delete-suspended"}, {1}, false},
        {"suspended only", {"suspend"}, {0}, true},
        {"cancel, then finish", {"cancel", "finish"}, {0, 0}, false},
        {"resumed without a suspension", {"resume", "finish"}, {1, 0}, false},
    };
    for (const Case& c : cases) {
        auto entry = std::make_shared<WatchFolderEntry>();
        // Direction 1 sends suspended files to the local list, so the watch list has to stay empty
        // in every case.
        entry->direction = 1;
        entry->pendingLegs = 1;
        WatchFolderLeg leg;
        leg.entry = entry;
        leg.mappings = oneFile("/data/l/f", "/data/w/f", 77);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const std::string& step = c.steps[i];
            if (step == "suspend")
                leg.suspended();
            else if (step == "resume")
                leg.resumed();
            else if (step == "cancel")
                leg.stopped(5);
            else if (step == "delete-suspended")
                leg.stopped(6);
            else
                leg.release();
            EXPECT_EQ(entry->pendingLegs.load(), c.counts[i]) << c.name << " after " << step;
        }
        EXPECT_EQ(entry->localSuspendFiles.contains("/data/l/f"), c.listed) << c.name;
        if (c.listed) {
            EXPECT_EQ(entry->localSuspendFiles.value("/data/l/f"), 77u) << c.name;
        }
        EXPECT_TRUE(entry->watchSuspendFiles.isEmpty()) << c.name;
    }
}

// Direction 0 and 1 name the list; any other direction asks which side sends.
TEST(WatchFolderLeg, SuspendListFollowsTheSendingSide)
{
    const QUuid watch = QUuid::createUuid();
    const QUuid local = QUuid::createUuid();
    struct Case {
        int32_t direction;
        QUuid sender;
        bool watchList;
    };
    // The first two cases pair a direction with the opposite sender, which shows that directions 0
    // and 1 win over the sender. With direction 2 the same two senders swap lists: the watch side
    // as sender fills the watch list, the local side the local one.
    for (const Case& c : {Case{0, local, true}, Case{1, watch, false}, Case{2, watch, true}, Case{2, local, false}}) {
        auto entry = std::make_shared<WatchFolderEntry>();
        entry->direction = c.direction;
        entry->watchLocationId = watch;
        WatchFolderLeg leg;
        leg.entry = entry;
        leg.sendLocationId = c.sender;
        leg.mappings = oneFile("/src/f", "/dst/f", 5);
        // The entry was given no pending legs, so this suspend has no count to take away.
        leg.suspended();
        EXPECT_EQ(entry->watchSuspendFiles.size(), c.watchList ? 1 : 0) << c.direction;
        EXPECT_EQ(entry->localSuspendFiles.size(), c.watchList ? 0 : 1) << c.direction;
        EXPECT_EQ(entry->pendingLegs.load(), 0) << "never below zero";
    }
}

TEST(WatchFolderLeg, StartFailureFreesTheEntry)
{
    auto entry = std::make_shared<WatchFolderEntry>();
    entry->busy = true;
    entry->pendingLegs = 1;
    WatchFolderLeg leg;
    leg.entry = entry;
    leg.mappings = oneFile("/a", "/b");
    leg.startFailed();
    leg.release(); // the start timer as well: still once
    EXPECT_FALSE(entry->busy);
    EXPECT_EQ(entry->pendingLegs.load(), 0);
}

} // namespace
