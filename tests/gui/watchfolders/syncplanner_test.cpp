/*
 * Tests planSync, which compares a source list, a destination list and the snapshot of an earlier
 * pass and decides what to send, delete or list again, and finalizeSnapshot, which adds the
 * deletions that failed. The helpers turn small File values into the JSON these functions read,
 * and turn plans and snapshots back into short strings that can be compared. Most rules sit in one
 * table of cases; separate tests cover unreadable input, retries over many passes and paths
 * outside the destination folder. The snapshot is the thread between passes: the result of one
 * finalizeSnapshot is the input of the next planSync.
 */
#include "core/watchfolders/syncplanner.h"

#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Times are microseconds since the epoch. The clock is a fixed value handed to the planner, so no
// result depends on when the test runs. kOld lies an hour back, far beyond the 30 s for which
// young files are held back.
constexpr uint64_t kNow = 1'700'000'000'000'000ULL;
constexpr uint64_t kSecond = 1'000'000ULL;
constexpr uint64_t kOld = kNow - 3600 * kSecond;

// One file entry of a list or a snapshot; a counter below 0 is left out.
struct File {
    // Paths are written from the side that made the list, so in the destination's own listing
    // srcPath is the path at the destination.
    std::string srcPath;
    std::string destPath;
    uint64_t mtime = kOld;
    bool emptyDir = false;
    int attempts = -1;
    int wait = -1;
};

void writeFile(JsonWriter& writer, const File& file)
{
    writer.StartObject();
    writer.Key("srcPath");
    writer.String(file.srcPath);
    writer.Key("destPath");
    writer.String(file.destPath);
    writer.Key("fileSize");
    writer.Uint64(10);
    writer.Key("modificationTime");
    writer.Uint64(file.mtime);
    writer.Key("isEmptyDir");
    writer.Bool(file.emptyDir);
    // An absent counter and a counter of 0 are different input: absent means the file was never up
    // for deletion, 0 can be a real wait that has run out.
    if (file.attempts >= 0) {
        writer.Key("deleteAttempts");
        writer.Int(file.attempts);
    }
    if (file.wait >= 0) {
        writer.Key("deleteWait");
        writer.Int(file.wait);
    }
    writer.EndObject();
}

std::string listText(const std::vector<File>& files)
{
    JsonWriter writer;
    writer.StartObject();
    writer.Key("fileMappings");
    writer.StartArray();
    for (const File& file : files)
        writeFile(writer, file);
    writer.EndArray();
    writer.EndObject();
    return writer.getString();
}

// Sends the list through the real parser, so the planner sees nodes of the kind it reads in use.
// The second member is the valid flag, which anInvalidListFailsThePassWithNothingPlanned turns
// off.
ManifestFileList manifest(const std::vector<File>& files)
{
    JsonReader reader;
    EXPECT_TRUE(reader.parse(listText(files)));
    return {*reader.root(), true};
}

// Source entries of /s towards /d, and the destination's own listing of /d towards /s.
File src(const std::string& name, uint64_t mtime = kOld, bool emptyDir = false)
{
    // Mirrored with dst: src("a") maps /s/a to /d/a and dst("a") maps /d/a to /s/a. The two belong
    // together because the destPath of the one equals the srcPath of the other.
    return {"/s/" + name, "/d/" + name, mtime, emptyDir};
}

File dst(const std::string& name, uint64_t mtime = kOld, bool emptyDir = false)
{
    return {"/d/" + name, "/s/" + name, mtime, emptyDir};
}

File gone(const std::string& name, uint64_t mtime = kOld, int attempts = -1, int wait = -1, bool emptyDir = false)
{
    // A snapshot entry, of the same shape as src plus the counters of a deletion that has failed
    // before. It stands for a vanished file only if the case leaves the name out of its source
    // list; gone("kept") next to src("kept") is simply a file that is still there.
    return {"/s/" + name, "/d/" + name, mtime, emptyDir, attempts, wait};
}

SyncPlanParams params()
{
    // Turns deletion on, since the planner neither deletes nor builds a snapshot without it. What
    // is not set here keeps its default, including the settle window.
    SyncPlanParams p;
    p.srcRoot = "/s";
    p.dstRoot = "/d";
    p.propagateSrcDeletion = true;
    p.nowUs = static_cast<int64_t>(kNow);
    return p;
}

std::vector<std::string> sentPaths(const SyncPlan& plan)
{
    // The mappings come out sorted by destination path and not in list order, so expected values
    // have to be sorted too: "changed" is listed before "bydest", yet /d/bydest comes first.
    std::vector<std::string> paths;
    for (const auto& [destination, source] : plan.mappings)
        paths.push_back(destination.string());
    return paths;
}

// The snapshot's entries as "srcPath" or, for a deletion record, "srcPath attempts/wait".
std::vector<std::string> snapshotEntries(const QString& snapshot)
{
    // Trouble is returned as a marker in place of the entries, so it shows up in the comparison.
    // The case without propagation uses this: its snapshot text is empty and is expected as
    // "(unparsable)".
    std::vector<std::string> entries;
    JsonReader reader;
    if (!reader.parse(snapshot.toStdString()))
        return {"(unparsable)"};
    const qv::JsonNode* list = reader.root()->childByKey("fileMappings");
    if (!list)
        return {"(no fileMappings)"};
    for (const qv::JsonNode* entry : list->sequence()) {
        std::string text(entry->child("srcPath").asString());
        if (const qv::JsonNode* attempts = entry->childByKey("deleteAttempts"))
            text += " " + std::to_string(int64_t(attempts->asUInt64())) + "/" +
                    std::to_string(int64_t(entry->child("deleteWait").asUInt64()));
        entries.push_back(text);
    }
    return entries;
}

using Paths = std::vector<std::string>;
using Deletions = std::vector<PlannedDeletion>;

// One row of the table: what planSync is given, then what the plan must hold. An empty adjust
// leaves the values of params as they are.
struct PlanCase {
    const char* name;
    std::vector<File> source;
    std::vector<File> destination;
    std::optional<std::vector<File>> snapshot; // none: an empty snapshot text
    std::function<void(SyncPlanParams&)> adjust;
    Paths sent;
    Deletions deletions;
    Paths folderDeletions;
    Paths relist;
    Paths snapshotAfter;
};

SyncPlan planCase(const PlanCase& c)
{
    SyncPlanParams p = params();
    if (c.adjust)
        c.adjust(p);
    // Without a snapshot the planner gets an empty text, as on a first pass. An empty vector is
    // something else, a readable list with no entries.
    const QString snapshot = c.snapshot ? QString::fromStdString(listText(*c.snapshot)) : QString();
    return planSync(manifest(c.source), manifest(c.destination), snapshot, p);
}

} // namespace

TEST(SyncPlanner, plansEveryCaseOfThePass)
{
    // A file is deleted when it is in the snapshot, missing from the source and unchanged at the
    // destination. With a/1 and a/2 gone and both copies at kOld, the two copies go, and /d/a goes
    // as well because nothing else is in it; a/extra, unknown to the snapshot, would keep the
    // folder. A record with 2 attempts and wait 3 becomes 2/2 and is not tried, while wait 0 makes
    // it due. For sending, half a second newer is not enough and one and a half seconds is.
    const PlanCase cases[] = {
        {"empty snapshot: nothing deleted, the new snapshot is the source without held-back files",
         {src("a"), src("young", kNow - 10 * kSecond)}, {dst("stale")}, std::nullopt, nullptr,
         {"/d/a"}, {}, {}, {}, {"/s/a"}},
        {"files younger than 30 s are held back; older and future ones are handled",
         {src("10s", kNow - 10 * kSecond), src("31s", kNow - 31 * kSecond), src("future", kNow + 60 * kSecond)},
         {}, std::vector<File>{}, nullptr,
         {"/d/31s", "/d/future"}, {}, {}, {}, {"/s/31s", "/s/future"}},
        {"nothing held back: the snapshot is the source list as it stands",
         {src("a")}, {}, std::vector<File>{}, nullptr, {"/d/a"}, {}, {}, {}, {"/s/a"}},
        {"a source file is sent again only when more than a second newer",
         {src("half", kOld + kSecond / 2), src("oneandhalf", kOld + 3 * kSecond / 2), src("older", kOld - kSecond),
          src("same")},
         {dst("half"), dst("oneandhalf"), dst("older"), dst("same")}, std::nullopt, nullptr,
         {"/d/oneandhalf"}, {}, {}, {}, {"/s/half", "/s/oneandhalf", "/s/older", "/s/same"}},
        {"sent history and suspended files are looked up by source path",
         {src("sent"), src("changed", kOld + kSecond), src("bydest"), src("suspended")}, {}, std::nullopt,
         [](SyncPlanParams& p) {
             p.ignoreSentFiles = true;
             // The history maps a source path to the time that was sent. "sent" matches at kOld
             // and is skipped, "changed" is a second newer and goes again, and the entry under
             // /d/bydest is not found because the key is a destination path.
             p.sentHistory = {{"/s/sent", kOld}, {"/s/changed", kOld}, {"/d/bydest", kOld}};
             // Being named here is enough to hold the file back; its time of 0 does not match the
             // file's and makes no difference.
             p.suspendedFiles = {{"/s/suspended", 0}};
         },
         {"/d/bydest", "/d/changed"}, {}, {}, {}, {"/s/sent", "/s/changed", "/s/bydest", "/s/suspended"}},
        {"without ignoreSentFiles the history is not consulted",
         {src("sent")}, {}, std::nullopt, [](SyncPlanParams& p) { p.sentHistory = {{"/s/sent", kOld}}; },
         {"/d/sent"}, {}, {}, {}, {"/s/sent"}},
        {"empty folders are sent when missing and never compared",
         {src("e1", kOld, true), src("e2", kOld + 10 * kSecond, true), src("f", kOld + 10 * kSecond)},
         {dst("e2", kOld, true), dst("f", kOld, true)}, std::nullopt, nullptr,
         {"/d/e1"}, {}, {}, {}, {"/s/e1", "/s/e2", "/s/f"}},
        {"a copy unchanged since the snapshot is deleted with the source file",
         {src("kept")}, {dst("kept"), dst("gone")}, std::vector<File>{gone("kept"), gone("gone")}, nullptr,
         {}, {{"/d/gone", false}}, {}, {}, {"/s/kept"}},
        {"a copy changed after the snapshot is listed again",
         {}, {dst("gone", kOld + 5 * kSecond)}, std::vector<File>{gone("gone")}, nullptr,
         {}, {}, {}, {"/d/gone"}, {}},
        {"still later after the re-listing: neither deleted nor kept in the snapshot",
         {}, {dst("gone", kOld + 5 * kSecond)}, std::vector<File>{gone("gone")},
         [](SyncPlanParams& p) { p.relistedMtimes = {{"/d/gone", kOld + 5 * kSecond}}; },
         {}, {}, {}, {}, {}},
        {"the re-listed time decides over the first listing",
         {}, {dst("gone", kOld + 5 * kSecond)}, std::vector<File>{gone("gone")},
         [](SyncPlanParams& p) { p.relistedMtimes = {{"/d/gone", kOld}}; },
         {}, {{"/d/gone", false}}, {}, {}, {}},
        {"a later empty folder is not re-listed",
         {}, {dst("e", kOld + 5 * kSecond, true)}, std::vector<File>{gone("e")}, nullptr, {}, {}, {}, {}, {}},
        {"an empty folder gone at the source goes as a folder",
         {}, {dst("e", kOld + 5 * kSecond, true)}, std::vector<File>{gone("e", kOld, -1, -1, true)}, nullptr,
         {}, {{"/d/e", true}}, {}, {}, {}},
        {"a source folder gone with its files: the copies and their folder go",
         {src("b")}, {dst("a/1"), dst("a/2"), dst("b")}, std::vector<File>{gone("a/1"), gone("a/2"), gone("b")}, nullptr,
         {}, {{"/d/a/1", false}, {"/d/a/2", false}}, {"/d/a"}, {}, {"/s/b"}},
        {"a folder that also holds a file the source never had stays",
         {src("b")}, {dst("a/1"), dst("a/extra"), dst("b")}, std::vector<File>{gone("a/1")}, nullptr,
         {}, {{"/d/a/1", false}}, {}, {}, {"/s/b"}},
        {"only the highest emptied folder goes; one the source still has stays",
         {src("x/keep")}, {dst("a/b/1"), dst("x/y/1"), dst("x/keep")},
         std::vector<File>{gone("a/b/1"), gone("x/y/1")}, nullptr,
         {}, {{"/d/a/b/1", false}, {"/d/x/y/1", false}}, {"/d/a", "/d/x/y"}, {}, {"/s/x/keep"}},
        {"a folder emptied of files already gone from the destination goes too",
         {}, {dst("a/sub", kOld, true)}, std::vector<File>{gone("a/1")}, nullptr, {}, {}, {"/d/a"}, {}, {}},
        {"the destination folder itself is never deleted",
         {}, {{"/d", "/s", kOld, true}, dst("other")},
         std::vector<File>{{"/s", "/d", kOld, true}, {"/s/", "/D/", kOld, true}}, nullptr,
         {}, {}, {}, {}, {}},
        {"a waiting deletion counts down and is not tried",
         {}, {dst("w")}, std::vector<File>{gone("w", kOld, 2, 3)}, nullptr, {}, {}, {}, {}, {"/s/w 2/2"}},
        {"a due deletion is tried, its record is not carried unless it fails",
         {src("a")}, {dst("w")}, std::vector<File>{gone("w", kOld, 2, 0)}, nullptr,
         {"/d/a"}, {{"/d/w", false}}, {}, {}, {"/s/a"}},
        {"an empty source folder has no entries: everything it had is deleted",
         {{"/s", "/d", kOld, true}}, {dst("a")}, std::vector<File>{gone("a")}, nullptr,
         {}, {{"/d/a", false}}, {}, {}, {}},
        {"an empty destination folder has no entries: everything is sent",
         {src("a")}, {{"/d", "/s", kOld, true}}, std::nullopt, nullptr, {"/d/a"}, {}, {}, {}, {"/s/a"}},
        {"without propagation nothing is deleted and no snapshot is built",
         {}, {dst("gone")}, std::vector<File>{gone("gone")}, [](SyncPlanParams& p) { p.propagateSrcDeletion = false; },
         {}, {}, {}, {}, {"(unparsable)"}},
        {"without a settle window nothing is held back",
         {src("young", kNow - kSecond)}, {}, std::nullopt, [](SyncPlanParams& p) { p.settleWindowUs = 0; },
         {"/d/young"}, {}, {}, {}, {"/s/young"}},
    };
    for (const PlanCase& c : cases) {
        // Adds the case name to a failure, which would otherwise point at the same few lines for
        // every row.
        SCOPED_TRACE(c.name);
        const SyncPlan plan = planCase(c);
        // The outcome depends on the files to send alone. A pass that only deletes is NotRequired
        // and still has work in its plan.
        EXPECT_EQ(plan.outcome, c.sent.empty() ? SyncOutcome::NotRequired : SyncOutcome::Send);
        EXPECT_EQ(sentPaths(plan), c.sent);
        EXPECT_EQ(plan.deletions, c.deletions);
        EXPECT_EQ(plan.folderDeletions, c.folderDeletions);
        EXPECT_EQ(plan.relistPaths, c.relist);
        EXPECT_EQ(snapshotEntries(plan.snapshotJson), c.snapshotAfter);
    }
}

TEST(SyncPlanner, anUnreadableSnapshotOnlySkipsTheDeletions)
{
    // Three ways to be unreadable: broken JSON, an array in place of the object, and an object
    // without fileMappings. They act like an empty snapshot: the stale copy stays, and a new
    // snapshot is built so that the next pass has something to compare with.
    for (const QString& snapshot : {QStringLiteral("{not json"), QStringLiteral("[]"), QStringLiteral("{\"x\": 1}")}) {
        const SyncPlan plan = planSync(manifest({src("a")}), manifest({dst("gone")}), snapshot, params());
        EXPECT_TRUE(plan.deletions.empty()) << snapshot.toStdString();
        EXPECT_TRUE(plan.snapshotBuilt);
        EXPECT_EQ(snapshotEntries(plan.snapshotJson), Paths{"/s/a"});
    }
}

TEST(SyncPlanner, anInvalidListFailsThePassWithNothingPlanned)
{
    ManifestFileList invalid = manifest({src("a")});
    // The list keeps its content and only the flag changes, so the planner has to go by the flag
    // and not by whether there are entries.
    invalid.valid = false;
    const QString snapshot = QString::fromStdString(listText({gone("gone")}));
    // Both positions are tried. The snapshot names a vanished file, so if an invalid list were
    // taken for an empty one, deletions could follow from it.
    for (const auto& [source, destination] : {std::pair{invalid, manifest({})}, std::pair{manifest({}), invalid}}) {
        const SyncPlan plan = planSync(source, destination, snapshot, params());
        EXPECT_EQ(plan.outcome, SyncOutcome::Failed);
        EXPECT_TRUE(plan.mappings.empty() && plan.deletions.empty() && plan.deletionRecords.empty());
        EXPECT_FALSE(plan.snapshotBuilt);
    }
}

TEST(SyncPlanner, theMappingCarriesTheSourceDescription)
{
    // The odd 7 microseconds show that the time is carried over without rounding. The size of 10
    // is the one writeFile puts on every entry.
    const SyncPlan plan = planSync(manifest({src("a", kOld + 7)}), manifest({}), QString(), params());
    ASSERT_EQ(plan.mappings.size(), 1u);
    const zx::velmorant::FileSrcData& source = plan.mappings.begin()->second;
    EXPECT_EQ(source.src.string(), "/s/a");
    EXPECT_EQ(source.mtimeus, kOld + 7);
    EXPECT_EQ(source.size, 10u);
}

TEST(SyncPlanner, extraKeysOfTheSourceListSurviveInTheSnapshot)
{
    JsonReader reader;
    ASSERT_TRUE(reader.parse(R"({"fileMappings": [{"srcPath": "/s/a", "destPath": "/d/a", "checksum": "x1"}],
                                 "listedAt": 5})"));
    // Nothing is held back here, so the source list goes into the snapshot as it stands, with keys
    // the planner has no use for.
    const SyncPlan plan = planSync({*reader.root(), true}, manifest({}), QString(), params());
    JsonReader snapshot;
    ASSERT_TRUE(snapshot.parse(plan.snapshotJson.toStdString()));
    EXPECT_EQ(snapshot.root()->child("listedAt").asUInt64(), 5u);
    EXPECT_EQ(snapshot.root()->child("fileMappings").childAt(0).child("checksum").asString(), "x1");
}

TEST(SyncPlanner, aFailedDeletionIsRetriedAfterOneThenThreeThenSevenPasses)
{
    // The destination copy never goes: every deletion fails and the snapshot carries the record.
    QString snapshot = QString::fromStdString(listText({gone("f")}));
    std::vector<int> attemptedAtPass;
    // Trace of the counters as attempts/wait: pass 1 fails and leaves 1/0, pass 2 leaves 2/1, and
    // pass 3 waits, counting down to 2/0. Pass 4 leaves 3/3, passes 5 to 7 wait, pass 8 leaves
    // 4/7, and passes 9 to 15 wait. Pass 16 leaves 5/7, and pass 17 counts that down to the 5/6
    // checked at the end.
    for (int pass = 1; pass <= 17; ++pass) {
        const SyncPlan plan = planSync(manifest({}), manifest({dst("f")}), snapshot, params());
        std::vector<std::string> failed;
        for (const PlannedDeletion& deletion : plan.deletions)
            failed.push_back(deletion.path);
        if (!failed.empty())
            attemptedAtPass.push_back(pass);
        // On a waiting pass the failed list is empty, and the plan's own snapshot already carries
        // the counted-down record.
        snapshot = finalizeSnapshot(plan, failed);
    }
    EXPECT_EQ(attemptedAtPass, (std::vector<int>{1, 2, 4, 8, 16}));
    EXPECT_EQ(snapshotEntries(snapshot), Paths{"/s/f 5/6"});
}

TEST(SyncPlanner, finalizingKeepsOnlyFailedRecordsEachOnce)
{
    // a/1 has no counters yet and a/2 has failed once. A further failure therefore gives 1/0 for
    // the first and 2/1 for the second.
    const SyncPlan plan = planSync(manifest({src("b")}), manifest({dst("a/1"), dst("a/2"), dst("b")}),
                                   QString::fromStdString(listText({gone("a/1"), gone("a/2", kOld, 1, 0), gone("b")})),
                                   params());
    ASSERT_EQ(plan.folderDeletions, Paths{"/d/a"});
    // The records are filed under the path that is deleted. The folder's key holds those of both
    // files in it, so a failed folder deletion brings back what was inside.
    ASSERT_EQ(plan.deletionRecords.at("/d/a").size(), 2u);

    // With no failures the due deletions are simply forgotten, and a path the plan does not know
    // changes nothing.
    EXPECT_EQ(finalizeSnapshot(plan, {}), plan.snapshotJson);
    EXPECT_EQ(finalizeSnapshot(plan, {"/d/elsewhere"}), plan.snapshotJson);
    // The file and its folder both failed: the file's record goes in once.
    EXPECT_EQ(snapshotEntries(finalizeSnapshot(plan, {"/d/a/1", "/d/a"})), (Paths{"/s/b", "/s/a/1 1/0", "/s/a/2 2/1"}));
    EXPECT_EQ(snapshotEntries(finalizeSnapshot(plan, {"/d/a/2"})), (Paths{"/s/b", "/s/a/2 2/1"}));

    SyncPlan withoutSnapshot = plan;
    // With this flag off the text comes back untouched, even though records for /d/a exist. Adding
    // them would need a list to add them to.
    withoutSnapshot.snapshotBuilt = false;
    EXPECT_EQ(finalizeSnapshot(withoutSnapshot, {"/d/a"}), plan.snapshotJson);
}

TEST(SyncPlanner, aDeletionRecordReplacesItsOldCountersAndKeepsTheOtherKeys)
{
    JsonReader reader;
    ASSERT_TRUE(reader.parse(R"({"srcPath": "/s/a", "deleteAttempts": 9, "zeta": [1], "deleteWait": 9})"));
    JsonWriter writer;
    // The new counters are 3 attempts and a wait of 7. The entry already has both keys, and
    // writing them a second time would leave the object with duplicate keys.
    writeDeletionRecord(writer, {*reader.root(), 3, 7});
    const std::string text = writer.getString();
    // The entry's keys in its order, then the new counters once each.
    EXPECT_LT(text.find("\"srcPath\""), text.find("\"zeta\""));
    EXPECT_LT(text.find("\"zeta\""), text.find("\"deleteAttempts\""));
    EXPECT_LT(text.find("\"deleteAttempts\""), text.find("\"deleteWait\""));
    // 9 occurs in the input just as the two old counters, so its absence proves that both were
    // dropped.
    EXPECT_EQ(text.find("9"), std::string::npos) << text;
    JsonReader written;
    ASSERT_TRUE(written.parse(text));
    EXPECT_EQ(written.root()->child("deleteAttempts").asUInt64(), 3u);
    EXPECT_EQ(written.root()->child("deleteWait").asUInt64(), 7u);
    // Four keys remain: srcPath, zeta and the two counters.
    EXPECT_EQ(written.root()->mapping().size(), 4u);
}

// Whatever the source list or the snapshot say, nothing is written or deleted outside /d, and a
// path with an empty, "." or ".." element is refused even when it seems to stay inside.
TEST(SyncPlanner, hostilePathsAreRefusedForWritingAndDeleting)
{
    struct Case {
        const char* root;
        const char* path;
    };
    // The rows cover climbing out with "..", neighbours that share a prefix such as /dx, relative
    // and empty paths, other drives and shares, different case, and backslashes. /d//f and /d/./f
    // would end up inside and are refused all the same.
    const Case cases[] = {
        {"/d", "/d/../x"},        {"/d", "/d/.."},          {"/d", "/d/../x/f"},     {"/d", "/dx"},
        {"/d", "/dx/f"},          {"/d", "/etc/passwd"},    {"/d", "/"},             {"/d", ""},
        {"/d", "relative/f"},     {"/d", "../d/f"},         {"/d", "/d//f"},         {"/d", "/d/./f"},
        {"/d", "/d/a/../../x"},   {"/d", "/d/a\\..\\..\\x"}, {"/d", "/d\\..\\x"},     {"/d", "/D/f"},
        {"C:\\d", "C:\\d\\..\\x"}, {"C:\\d", "C:/dx/f"},     {"C:\\d", "D:\\d\\f"},   {"C:\\d", "\\\\srv\\share\\f"},
        {"/d/", "/d/../x"},       {"/d/sub", "/d/f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " under " + c.root);
        SyncPlanParams p = params();
        p.dstRoot = c.root;
        LogCapture log;
        // The path is used in three roles: as a target to write, as a vanished file to delete, and
        // as a folder holding a vanished file, which would tempt the planner to remove the folder
        // as well.
        const File sent{"/s/new", c.path};
        const File hostile{"/s/gone", c.path};
        const File inside{"/s/old", std::string(c.path) + "/f"};
        // The destination listing and the snapshot agree on both entries and the source has
        // neither, so deletions would be planned if the paths were accepted.
        const SyncPlan plan = planSync(manifest({sent}), manifest({{c.path, "/s/gone"}, {inside.destPath, "/s/old"}}),
                                       QString::fromStdString(listText({hostile, inside})), p);
        EXPECT_TRUE(plan.mappings.empty());
        EXPECT_TRUE(plan.deletions.empty());
        EXPECT_TRUE(plan.folderDeletions.empty());
        EXPECT_TRUE(plan.deletionRecords.empty());
        EXPECT_TRUE(plan.relistPaths.empty());
        // The file is not written but stays in the snapshot, which records what the source holds
        // and not what was sent.
        EXPECT_EQ(snapshotEntries(plan.snapshotJson), Paths{"/s/new"});
        // The capture is created anew for every row, so the line has to come from this case.
        EXPECT_TRUE(log.hasLineStartingWith("Watch folder sync: refusing to write")) << c.path;
    }

    // The same shapes inside the folder are planned, so the table above refuses for the path alone.
    const SyncPlan plan = planSync(manifest({{"/s/new", "/d/ok"}}), manifest({{"/d/gone/f", "/s/gone/f"}}),
                                   QString::fromStdString(listText({{"/s/gone/f", "/d/gone/f"}})), params());
    // The same three roles with accepted paths: one file is sent, one is deleted, and /d/gone goes
    // because its only file does.
    EXPECT_EQ(sentPaths(plan), Paths{"/d/ok"});
    EXPECT_EQ(plan.deletions, (Deletions{{"/d/gone/f", false}}));
    EXPECT_EQ(plan.folderDeletions, Paths{"/d/gone"});
}
