#include "schedulerfixture.h"

#include "core/locations/location.h"
#include "core/values/privatestring.h"

#include "support/logcapture.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <filesystem>

namespace {

using start_test::commands;
using start_test::StartEnvironment;
using watch_test::SchedulerSetup;
using watch_test::writeAged;

// Row counts the emissions and column the signal's arguments, both from 0. There is no fallback
// for a missing row, so callers assert the spy's count first.
QString textAt(const QSignalSpy& spy, int row, int column)
{
    return spy.at(row).at(column).toString();
}

bool flagAt(const QSignalSpy& spy, int row, int column)
{
    return spy.at(row).at(column).toBool();
}

// Whether the instance still holds the registration, as a Sync's check asks it.
bool registered(test_support::StandInServer& server, const WatchFolderEntry& e, bool watchSide)
{
    // The question goes over a connection and admin login of its own, so the answer does not
    // depend on the scheduler's session or on the credentials stored in a Location. A refused
    // login gives false, just like a missing registration.
    zx::velmorant::SharedApi api = server.connect();
    if (!api->login(test_support::adminUser().name, test_support::adminUser().password))
        return false;
    const bool check = false;
    auto s = [](const QString& text) { return text.toStdString(); };
    // A server knows a registration from its own point of view: its own user and folder first,
    // then the uid, user and folder of the other side. The watch side is asked for /data/w with
    // /data/l as its peer, the local side for the reverse.
    return watchSide ? api->validateSyncFolder(s(e.watchUserId), s(e.watchFolder), s(e.localUid), s(e.localUserId),
                                               s(e.localFolder), nullptr, nullptr, &check)
                     : api->validateSyncFolder(s(e.localUserId), s(e.localFolder), s(e.watchUid), s(e.watchUserId),
                                               s(e.watchFolder), nullptr, nullptr, &check);
}

// Gives extra start arguments to the local server alone, so a refusal can be pinned to one side.
StartEnvironment::Options withLocal(std::vector<std::string> arguments)
{
    StartEnvironment::Options options;
    options.localArguments = std::move(arguments);
    return options;
}

StartEnvironment::Options withRemote(std::vector<std::string> arguments)
{
    StartEnvironment::Options options;
    options.remoteArguments = std::move(arguments);
    return options;
}

// Three Pair jobs share one fixture, so each result is read from its own row as the count grows
// from 1 to 3. The failing jobs come first, and the later check for exactly one registerSyncFolder
// per server relies on neither of them having sent one.
TEST(SyncFolderScheduler, PairRegistersMirroredParametersOnBothServers)
{
    SchedulerSetup setup;
    ASSERT_TRUE(setup.ready()) << setup.error();

    // A Location no longer in the list: nothing is connected, busy is still cleared.
    WatchFolderEntryPtr orphan = setup.makeEntry(0);
    orphan->watchLocationId = QUuid::createUuid();
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Pair, orphan));
    ASSERT_EQ(setup.paired->count(), 1);
    EXPECT_FALSE(flagAt(*setup.paired, 0, 0));
    EXPECT_EQ(textAt(*setup.paired, 0, 1), "Could not find the watch location.");

    // A watch folder that does not exist is refused by the check; nothing is registered.
    WatchFolderEntryPtr missing = setup.makeEntry(0);
    missing->watchFolder = QStringLiteral("/data/nowhere");
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Pair, missing));
    ASSERT_EQ(setup.paired->count(), 2);
    EXPECT_FALSE(flagAt(*setup.paired, 1, 0));
    EXPECT_TRUE(textAt(*setup.paired, 1, 1).startsWith("Failed to validate remote server watch folder. "));
    EXPECT_TRUE(commands(setup.environment().remote(), {"registerSyncFolder"}).empty());

    WatchFolderEntryPtr entry = setup.makeEntry(0);
    entry->duration = 3600;
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Pair, entry));
    ASSERT_EQ(setup.paired->count(), 3);
    EXPECT_TRUE(flagAt(*setup.paired, 2, 0));
    EXPECT_EQ(textAt(*setup.paired, 2, 1), "");
    EXPECT_EQ(setup.paired->at(2).at(2).value<WatchFolderEntryPtr>(), entry);

    const auto watch = commands(setup.environment().remote(), {"registerSyncFolder"});
    const auto local = commands(setup.environment().local(), {"registerSyncFolder"});
    ASSERT_EQ(watch.size(), 1u);
    ASSERT_EQ(local.size(), 1u);
    const QJsonObject& w = watch[0].parameters;
    const QJsonObject& l = local[0].parameters;
    // The two registrations mirror each other: localPath on one server is remotePath on the other,
    // and the user ids and uids swap likewise. Direction 0 sends files from the watch folder to
    // the local one, which gives pull true on the watch server and false on the local server.
    EXPECT_EQ(w["localPath"].toString(), "/data/w");
    EXPECT_EQ(w["remotePath"].toString(), "/data/l");
    EXPECT_EQ(w["localUserId"].toString(), entry->watchUserId);
    EXPECT_EQ(w["remoteUid"].toString(), entry->localUid);
    EXPECT_EQ(w["remoteUserId"].toString(), entry->localUserId);
    EXPECT_TRUE(w["pull"].toBool());
    EXPECT_FALSE(w["sync"].toBool());
    EXPECT_EQ(w["description"].toString(), "kept in step");
    EXPECT_EQ(l["localPath"].toString(), "/data/l");
    EXPECT_EQ(l["remotePath"].toString(), "/data/w");
    EXPECT_EQ(l["localUserId"].toString(), entry->localUserId);
    EXPECT_EQ(l["remoteUid"].toString(), entry->watchUid);
    EXPECT_FALSE(l["pull"].toBool());
    // The duration is in seconds, createTime is taken in milliseconds and the servers get
    // microseconds. 3600 s becomes 3,600,000 ms, is added to the creation time, and the sum is
    // multiplied by 1000. Values of this size stay below 2^53, so comparing them as double is
    // exact.
    const double expiry = double((entry->createTime.toMSecsSinceEpoch() + 3600 * 1000) * 1000);
    EXPECT_EQ(w["expiryTime"].toDouble(), expiry);
    EXPECT_EQ(l["expiryTime"].toDouble(), expiry);
    EXPECT_TRUE(registered(setup.environment().remote(), *entry, true));
    EXPECT_TRUE(registered(setup.environment().local(), *entry, false));
}

TEST(SyncFolderScheduler, PairRefusedLocallyIsUndoneOnTheWatchServer)
{
    // The value after --test-fail has the form command=message, and the message turns up at the
    // end of the error text. The watch server is registered before the local one, so a local
    // refusal leaves something to undo.
    SchedulerSetup setup(withLocal({"--test-fail", "registerSyncFolder=Not here."}));
    ASSERT_TRUE(setup.ready()) << setup.error();
    WatchFolderEntryPtr entry = setup.makeEntry(1);
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Pair, entry));
    ASSERT_EQ(setup.paired->count(), 1);
    EXPECT_FALSE(flagAt(*setup.paired, 0, 0));
    EXPECT_EQ(textAt(*setup.paired, 0, 1), "Failed to add watch folder on local server. Not here.");
    // Two commands: the registration that went through and the removal that takes it back.
    EXPECT_EQ(commands(setup.environment().remote(), {"registerSyncFolder", "unregisterSyncFolder"}).size(), 2u);
    EXPECT_FALSE(registered(setup.environment().remote(), *entry, true));
}

TEST(SyncFolderScheduler, DecoupleRemovesBothAndToleratesWhatIsGone)
{
    SchedulerSetup setup;
    ASSERT_TRUE(setup.ready()) << setup.error();
    WatchFolderEntryPtr entry = setup.makeEntry(0);
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Pair, entry));
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Decouple, entry));
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Decouple, entry)); // nothing left on either side
    ASSERT_EQ(setup.decoupled->count(), 2);
    EXPECT_TRUE(flagAt(*setup.decoupled, 0, 0));
    EXPECT_TRUE(flagAt(*setup.decoupled, 1, 0));
    EXPECT_FALSE(registered(setup.environment().remote(), *entry, true));
    EXPECT_FALSE(registered(setup.environment().local(), *entry, false));

    // The watch server no longer knows the token: only the local registration goes.
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Pair, entry));
    Location& remote = setup.environment().location(setup.environment().remoteId());
    remote.mLogin = LoginCredentials(true, "NOSUCH.TOKEN.GIVEN", "", PrivateString::encryptString(""));
    // Earlier Decouple jobs have already left commands in the record, so the check compares the
    // counts before and after instead of expecting none.
    const size_t before = commands(setup.environment().remote(), {"unregisterSyncFolder"}).size();
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Decouple, entry));
    ASSERT_EQ(setup.decoupled->count(), 3);
    EXPECT_TRUE(flagAt(*setup.decoupled, 2, 0));
    EXPECT_EQ(textAt(*setup.decoupled, 2, 1), "Token not found on remote server.");
    EXPECT_EQ(commands(setup.environment().remote(), {"unregisterSyncFolder"}).size(), before);
    // The watch server's registration survives because the job could not log in there. The
    // question still gets an answer, since registered uses the admin login and not the replaced
    // token.
    EXPECT_TRUE(registered(setup.environment().remote(), *entry, true));
    EXPECT_FALSE(registered(setup.environment().local(), *entry, false));
}

// Copies the values an Update compares against. Take the copy before editing the entry: the job
// finds the new values in the entry and the old ones here, and a field that is equal in both is
// not sent.
WatchFolderMutableProperties oldValues(const WatchFolderEntry& entry)
{
    WatchFolderMutableProperties old;
    old.direction = entry.direction;
    old.duration = entry.duration;
    old.description = entry.description;
    return old;
}

TEST(SyncFolderScheduler, UpdateSendsOnlyChangesWithTheOldFlags)
{
    SchedulerSetup setup;
    ASSERT_TRUE(setup.ready()) << setup.error();
    WatchFolderEntryPtr entry = setup.makeEntry(0);
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Pair, entry));

    WatchFolderMutableProperties old = oldValues(*entry);
    entry->direction = 1;
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Update, entry, old));
    // Read again after the first update. With the earlier copy the direction, now 1, would still
    // differ from 0 and be sent a second time.
    old = oldValues(*entry);
    entry->description = QStringLiteral("renamed");
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Update, entry, old));
    ASSERT_EQ(setup.updated->count(), 2);
    EXPECT_TRUE(flagAt(*setup.updated, 0, 0));
    EXPECT_TRUE(flagAt(*setup.updated, 1, 0));
    EXPECT_EQ(setup.updated->at(0).at(3).value<WatchFolderMutableProperties>().direction, 0);

    const auto watch = commands(setup.environment().remote(), {"updateSyncFolder"});
    const auto local = commands(setup.environment().local(), {"updateSyncFolder"});
    ASSERT_EQ(watch.size(), 2u);
    ASSERT_EQ(local.size(), 2u);
    // newDirection is seen from the receiving server, so direction 1 goes out as 1 to the watch
    // server and as 0 to the local one. The pull flags still describe the registration before the
    // change, true and false as Pair set them.
    EXPECT_EQ(watch[0].parameters["newDirection"].toInt(), 1);
    EXPECT_TRUE(watch[0].parameters["pull"].toBool());
    EXPECT_EQ(local[0].parameters["newDirection"].toInt(), 0);
    EXPECT_FALSE(local[0].parameters["pull"].toBool());
    EXPECT_FALSE(watch[0].parameters.contains("newDescription"));
    for (const auto* list : {&watch, &local}) {
        const QJsonObject& p = (*list)[1].parameters;
        EXPECT_EQ(p["newDescription"].toString(), "renamed");
        EXPECT_FALSE(p.contains("newDirection"));
        EXPECT_FALSE(p.contains("newExpiryTime"));
    }
}

TEST(SyncFolderScheduler, UpdateRefusedByTheWatchServerLeavesTheLocalOne)
{
    SchedulerSetup setup(withRemote({"--test-fail", "updateSyncFolder=Locked."}));
    ASSERT_TRUE(setup.ready()) << setup.error();
    WatchFolderEntryPtr entry = setup.makeEntry(0);
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Pair, entry));
    const WatchFolderMutableProperties old = oldValues(*entry);
    entry->duration = 60;
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Update, entry, old));
    ASSERT_EQ(setup.updated->count(), 1);
    EXPECT_FALSE(flagAt(*setup.updated, 0, 0));
    EXPECT_EQ(textAt(*setup.updated, 0, 1), "Failed to update watch folder on remote server. Locked.");
    // The watch server is updated first, so its refusal ends the job before the local server hears
    // of the change, and the two still agree.
    EXPECT_TRUE(commands(setup.environment().local(), {"updateSyncFolder"}).empty());
}

// A local refusal undoes the watch server's change; only when that fails too do the servers
// disagree, and the entry is reported as drifted.
TEST(SyncFolderScheduler, UpdateRefusedLocallyIsRolledBackOrReportedAsDrift)
{
    // Both servers need arguments here, while withLocal and withRemote set one side each. The
    // local server refuses every updateSyncFolder; @2 makes the watch server refuse just its
    // second one, which is the roll-back of the first job.
    SchedulerSetup setup(
        [] {
            StartEnvironment::Options options;
            options.localArguments = {"--test-fail", "updateSyncFolder=Busy."};
            options.remoteArguments = {"--test-fail", "updateSyncFolder@2=Gone away."};
            return options;
        }());
    ASSERT_TRUE(setup.ready()) << setup.error();
    WatchFolderEntryPtr entry = setup.makeEntry(0);
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Pair, entry));

    WatchFolderMutableProperties old = oldValues(*entry);
    entry->description = QStringLiteral("first try");
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Update, entry, old)); // its roll-back is refused
    // Putting the description back leaves the direction as the one difference, so the same old
    // copy serves the second job.
    entry->description = old.description;
    entry->direction = 2;
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Update, entry, old)); // rolled back

    ASSERT_EQ(setup.updated->count(), 2);
    for (int row = 0; row < 2; ++row) {
        EXPECT_FALSE(flagAt(*setup.updated, row, 0));
        EXPECT_EQ(textAt(*setup.updated, row, 1), "Failed to update watch folder on local server. Busy.");
    }
    // Two jobs failed but one is reported here: the one whose roll-back was refused. Column 2 is
    // true when the registrations do not match the entry, as also happens for an entry that was
    // never paired.
    ASSERT_EQ(setup.syncFailed->count(), 1);
    EXPECT_TRUE(flagAt(*setup.syncFailed, 0, 2)) << "the first update left the servers apart";

    const auto watch = commands(setup.environment().remote(), {"updateSyncFolder"});
    // The four commands are the first update, its refused roll-back, the second update and its
    // accepted roll-back, so indices 1 and 3 are the roll-backs.
    ASSERT_EQ(watch.size(), 4u);
    EXPECT_EQ(watch[1].parameters["newDescription"].toString(), "kept in step");
    EXPECT_EQ(watch[3].parameters["newDirection"].toInt(), 0);
    EXPECT_TRUE(watch[3].parameters["sync"].toBool()) << "named as the watch server holds it now";
}

TEST(SyncFolderScheduler, SyncSendsSettledFilesAndNothingWhenInStep)
{
    SchedulerSetup setup;
    ASSERT_TRUE(setup.ready()) << setup.error();
    WatchFolderEntryPtr entry = setup.makeEntry(0);
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Pair, entry));
    // a.txt is given an age that lets it count as settled, while fresh.txt has just been written
    // and is held back.
    writeAged(setup.watchDir() + "/a.txt", "settled", 60);
    start_test::writeText(setup.watchDir() + "/fresh.txt", "still being written");

    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Sync, entry));
    // If no transfer was started, the message shows the reason from syncFailed. The isEmpty test
    // comes first because row 0 of an empty spy must not be read.
    ASSERT_EQ(setup.syncStart->count(), 1) << (setup.syncFailed->isEmpty() ? "" : textAt(*setup.syncFailed, 0, 0).toStdString());
    const QList<QVariant>& start = setup.syncStart->at(0);
    EXPECT_EQ(start.at(0).value<QUuid>(), setup.environment().remoteId());
    EXPECT_EQ(start.at(1).value<QUuid>(), setup.environment().localId());
    EXPECT_EQ(start.at(2).toString(), "/data/w");
    EXPECT_EQ(start.at(3).toString(), "/data/l");
    // The mapping is keyed by destination path, so one entry means that a.txt alone was planned.
    // The key is the path as the server names it, below /data/l, and localDir is the directory
    // behind it on disk.
    const auto mappings = start.at(4).value<zx::velmorant::FileDestMappingRef>();
    ASSERT_TRUE(mappings);
    ASSERT_EQ(mappings->size(), 1u);
    EXPECT_EQ(mappings->begin()->first.genericString(), "/data/l/a.txt");
    EXPECT_TRUE(start.at(7).toBool());
    EXPECT_EQ(entry->pendingLegs.load(), 1);
    EXPECT_EQ(SchedulerSetup::manifestCount(setup.environment().remote()), 0u);
    EXPECT_EQ(SchedulerSetup::manifestCount(setup.environment().local()), 0u);

    // The copy arrived with its time: nothing more to send.
    std::filesystem::remove(setup.watchDir() + "/fresh.txt");
    std::filesystem::copy_file(setup.watchDir() + "/a.txt", setup.localDir() + "/a.txt");
    std::filesystem::last_write_time(setup.localDir() + "/a.txt",
                                     std::filesystem::last_write_time(setup.watchDir() + "/a.txt"));
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Sync, entry));
    EXPECT_EQ(setup.syncStart->count(), 1);
    ASSERT_EQ(setup.notRequired->count(), 1);
    // Column 1 is the new snapshot text. It is empty here, while the deletion test further down
    // sets propagateSrcDeletion and gets one to store.
    EXPECT_EQ(textAt(*setup.notRequired, 0, 1), "");
    EXPECT_TRUE(flagAt(*setup.notRequired, 0, 2));
}

// Direction 2 makes one Sync job run a pass each way. The test puts no file in either folder, so
// both passes find nothing to send, and the job says so a single time instead of once per pass.
TEST(SyncFolderScheduler, BothWaysInStepWithoutSnapshotsReportsOnce)
{
    SchedulerSetup setup;
    ASSERT_TRUE(setup.ready()) << setup.error();
    WatchFolderEntryPtr entry = setup.makeEntry(2);
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Pair, entry));
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Sync, entry));
    EXPECT_TRUE(setup.syncStart->isEmpty());
    EXPECT_TRUE(setup.syncFailed->isEmpty());
    ASSERT_EQ(setup.notRequired->count(), 1);
    EXPECT_EQ(textAt(*setup.notRequired, 0, 1), "");
    EXPECT_TRUE(flagAt(*setup.notRequired, 0, 2));
    EXPECT_EQ(entry->pendingLegs.load(), 0);
}

TEST(SyncFolderScheduler, BothWaysWithOneFailingPassReportsBoth)
{
    // @1 refuses just the first createManifest on the watch server. The pass from the watch folder
    // fails on it, while the pass from the local folder still gets its list from the same server.
    SchedulerSetup setup(withRemote({"--test-fail", "send.createManifest@1=Cannot list."}));
    ASSERT_TRUE(setup.ready()) << setup.error();
    WatchFolderEntryPtr entry = setup.makeEntry(2);
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Pair, entry));
    writeAged(setup.localDir() + "/b.txt", "upload me", 60);

    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Sync, entry));
    ASSERT_EQ(setup.syncStart->count(), 1);
    // The surviving pass is the upload: its source is the local location, and column 7 is false
    // where the opposite pass reports true.
    EXPECT_EQ(setup.syncStart->at(0).at(0).value<QUuid>(), setup.environment().localId());
    EXPECT_FALSE(setup.syncStart->at(0).at(7).toBool());
    ASSERT_EQ(setup.syncFailed->count(), 1);
    EXPECT_EQ(textAt(*setup.syncFailed, 0, 0), "Failed to sync \"/data/w\" to \"/data/l\".");
    EXPECT_FALSE(flagAt(*setup.syncFailed, 0, 2));
    EXPECT_EQ(SchedulerSetup::manifestCount(setup.environment().remote()), 0u);
    EXPECT_EQ(SchedulerSetup::manifestCount(setup.environment().local()), 0u);
}

TEST(SyncFolderScheduler, FailingSyncsLeaveNoManifestAndSayWhy)
{
    // For direction 0 the local server is the destination, so this breaks the destination list.
    // The first job does not get that far, because validation already stops an entry that was
    // never paired.
    SchedulerSetup setup(withLocal({"--test-fail", "send.waitForManifest=Not ready."}));
    ASSERT_TRUE(setup.ready()) << setup.error();
    WatchFolderEntryPtr entry = setup.makeEntry(0);

    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Sync, entry)); // never paired
    ASSERT_EQ(setup.syncFailed->count(), 1);
    EXPECT_EQ(textAt(*setup.syncFailed, 0, 0),
              "Failed to validate remote server watch folder. No such sync folder registration.");
    EXPECT_TRUE(flagAt(*setup.syncFailed, 0, 2));

    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Pair, entry));
    writeAged(setup.watchDir() + "/c.txt", "data", 60);
    LogCapture log;
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Sync, entry));
    ASSERT_EQ(setup.syncFailed->count(), 2);
    EXPECT_EQ(textAt(*setup.syncFailed, 1, 0), "Failed to sync \"/data/w\" to \"/data/l\".");
    EXPECT_FALSE(flagAt(*setup.syncFailed, 1, 2));
    EXPECT_EQ(SchedulerSetup::manifestCount(setup.environment().remote()), 0u);
    EXPECT_EQ(SchedulerSetup::manifestCount(setup.environment().local()), 0u);
    bool logged = false;
    for (const std::string& line : log.lines())
        logged = logged || line.find("Failed to create destination manifest for sync operation") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(SyncFolderScheduler, RefusedDeletionStaysInTheSnapshotForTheNextPass)
{
    SchedulerSetup setup(withLocal({"--test-fail", "rmAsync=Read-only."}));
    ASSERT_TRUE(setup.ready()) << setup.error();
    WatchFolderEntryPtr entry = setup.makeEntry(0);
    // Without this setting the planner builds no snapshot and plans no deletion.
    entry->propagateSrcDeletion = true;
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Pair, entry));
    writeAged(setup.watchDir() + "/x.txt", "both sides", 60);
    std::filesystem::copy_file(setup.watchDir() + "/x.txt", setup.localDir() + "/x.txt");
    // The copy has to carry the source's time. A copy newer than its snapshot entry counts as
    // changed and would be listed again instead of deleted.
    std::filesystem::last_write_time(setup.localDir() + "/x.txt",
                                     std::filesystem::last_write_time(setup.watchDir() + "/x.txt"));
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Sync, entry));
    ASSERT_EQ(setup.notRequired->count(), 1);
    // The test stores the snapshot in the entry itself, where the next job looks for it. It must
    // not be empty, since an empty snapshot leads to no deletion.
    entry->watchFolderSnapshot = textAt(*setup.notRequired, 0, 1);
    ASSERT_FALSE(entry->watchFolderSnapshot.isEmpty());

    std::filesystem::remove(setup.watchDir() + "/x.txt");
    LogCapture log;
    ASSERT_TRUE(setup.runJob(SyncFolderScheduler::Sync, entry));
    // There was nothing to send, so the job ends as notRequired although it tried a deletion. The
    // snapshot it hands over carries the record of the failed attempt.
    ASSERT_EQ(setup.notRequired->count(), 2);
    const QString pending = textAt(*setup.notRequired, 1, 1);
    EXPECT_TRUE(pending.contains("\"deleteAttempts\": 1") || pending.contains("\"deleteAttempts\":1")) << pending.toStdString();
    EXPECT_TRUE(std::filesystem::exists(setup.localDir() + "/x.txt"));
    bool logged = false;
    for (const std::string& line : log.lines())
        logged = logged || (line.find("Failed to delete /data/l/x.txt on") != std::string::npos
                                && line.find("during sync operation; will retry") != std::string::npos);
    EXPECT_TRUE(logged);
}

// Shutdown breaks off the job that waits on a server and drops the jobs behind it.
TEST(SyncFolderScheduler, DestroyedMidBatchStopsAtOnce)
{
    SchedulerSetup setup(withRemote({"--test-delay", "validateSyncFolder=300000"}));
    ASSERT_TRUE(setup.ready()) << setup.error();
    std::vector<WatchFolderEntryPtr> entries;
    for (int i = 0; i < 3; ++i) {
        entries.push_back(setup.makeEntry(0));
        setup.enqueue(SyncFolderScheduler::Sync, entries.back());
    }
    // The scheduler may be destroyed only once the server has received the call. Any sooner, the
    // first job might not have begun and there would be nothing to break off.
    ASSERT_TRUE(waitFor([&] { return !commands(setup.environment().remote(), {"validateSyncFolder"}).empty(); }));
    setup.destroyScheduler();
    ASSERT_EQ(setup.syncFailed->count(), 1);
    EXPECT_TRUE(textAt(*setup.syncFailed, 0, 0).startsWith("Exception: "));
    // The job that was running clears busy on its way out. The two dropped jobs end without a
    // signal and leave their entries marked busy.
    EXPECT_FALSE(entries[0]->busy);
    EXPECT_TRUE(entries[1]->busy);
    EXPECT_TRUE(entries[2]->busy);
    EXPECT_TRUE(setup.syncStart->isEmpty() && setup.notRequired->isEmpty());
    // A spy keeps the arguments of the signals it recorded, and an entry pointer among them counts
    // as an owner. After clearing it, the vector is the sole holder.
    setup.syncFailed->clear();
    for (const WatchFolderEntryPtr& entry : entries)
        EXPECT_EQ(entry.use_count(), 1) << "the scheduler let go of every entry";
}

} // namespace
