/*
 * Checks how an edit of a watch folder entry is applied, undone and matched to the entries already
 * held. An update works from a copy of the editable properties taken before the change:
 * forgetAfterUpdate compares against it to decide what sync state to drop, and restore puts it
 * back when the update is refused. The map of held entries is searched by identity but cleaned up
 * by pointer.
 */
#include "core/watchfolders/watchfolderedit.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Every piece of sync state gets a value that is neither empty nor 0, so a test can tell when it
// was cleared. Entries made with different local folders share all other fields and differ in
// identity.
WatchFolderEntryPtr syncedEntry(const QString& localFolder)
{
    auto entry = std::make_shared<WatchFolderEntry>();
    entry->watchLocationId = QUuid::fromString(QStringLiteral("{12345678-9ABC-DEF0-1234-56789ABCDEF0}"));
    entry->watchUserName = QStringLiteral("alice");
    entry->watchFolder = QStringLiteral("/watch");
    entry->localUserName = QStringLiteral("bob");
    entry->localFolder = localFolder;
    entry->ignoreSentFiles = true;
    entry->propagateSrcDeletion = true;
    entry->watchSentHistory.insert(QStringLiteral("/watch/a"), 1);
    entry->localSentHistory.insert(QStringLiteral("/in/b"), 2);
    entry->watchFolderSnapshot = QStringLiteral("{\"a\":1}");
    entry->localFolderSnapshot = QStringLiteral("{\"b\":2}");
    entry->failureCount = 4;
    entry->lastSyncAttemptMs = 99;
    return entry;
}

} // namespace

// What an update forgets: the sent files and the snapshots only where the change makes them
// wrong; the back-off always starts again.
TEST(WatchFolderEdit, anUpdateForgetsOnlyWhatTheChangeMakesWrong)
{
    struct Case {
        const char* name;
        std::function<void(WatchFolderEntry&)> change;
        bool historyKept;
        bool snapshotsKept;
    };
    // Turning off the resend guard drops the sent history, turning off propagated deletion drops
    // the snapshots, and a new direction drops both.
    const Case cases[] = {
        {"the description", [](WatchFolderEntry& e) { e.description = QStringLiteral("new"); }, true, true},
        {"no resend off", [](WatchFolderEntry& e) { e.ignoreSentFiles = false; }, false, true},
        {"propagated deletion off", [](WatchFolderEntry& e) { e.propagateSrcDeletion = false; }, true, false},
        {"the direction", [](WatchFolderEntry& e) { e.direction = 1; }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WatchFolderEntryPtr entry = syncedEntry(QStringLiteral("/in"));
        // Has to be taken before the change, since forgetAfterUpdate learns what changed only by
        // comparing the entry with it.
        const WatchFolderMutableProperties old = watchfolderedit::propertiesOf(*entry);
        c.change(*entry);
        watchfolderedit::forgetAfterUpdate(*entry, old);
        // State counts as kept only if both the watch side and the local side still have theirs.
        EXPECT_EQ(!entry->watchSentHistory.isEmpty() && !entry->localSentHistory.isEmpty(), c.historyKept);
        EXPECT_EQ(!entry->watchFolderSnapshot.isEmpty() && !entry->localFolderSnapshot.isEmpty(), c.snapshotsKept);
        EXPECT_EQ(entry->failureCount, 0);
        EXPECT_EQ(entry->lastSyncAttemptMs, 0);
    }
}

TEST(WatchFolderEdit, aRefusedUpdateRestoresTheEditedProperties)
{
    const WatchFolderEntryPtr entry = syncedEntry(QStringLiteral("/in"));
    const WatchFolderMutableProperties old = watchfolderedit::propertiesOf(*entry);
    entry->description = QStringLiteral("new");
    entry->direction = 1;
    entry->interval = 600;
    EXPECT_TRUE(watchfolderedit::needsServerUpdate(*entry, old));
    watchfolderedit::restore(*entry, old);
    // Once restored, the entry no longer differs from the old properties in a way the server would
    // have to be told about.
    EXPECT_FALSE(watchfolderedit::needsServerUpdate(*entry, old));
    EXPECT_EQ(entry->interval, old.interval);
}

// A held entry is found again by its identity (a copy read back from the store), not by pointer;
// a Location left without entries leaves the map.
TEST(WatchFolderEdit, aSameEntryIsTakenByIdentityAndEmptyLocationsGo)
{
    const WatchFolderEntryPtr held = syncedEntry(QStringLiteral("/in"));
    const WatchFolderEntryPtr other = syncedEntry(QStringLiteral("/elsewhere"));
    WatchFolderLocations map;
    map[held->watchLocationId].insert(held->watchFolder, held);
    // Both entries have the same watch folder and so the same key. The inner container must keep
    // them side by side: if this insert replaced the first, held could not be found below.
    map[held->watchLocationId].insert(other->watchFolder, other);

    // Has the identity of held but is a different object, which is what separates the two kinds of
    // lookup here.
    const WatchFolderEntryPtr copy = held->storedCopy();
    EXPECT_EQ(watchfolderedit::takeSameEntry(map, *copy), held);
    EXPECT_EQ(watchfolderedit::takeSameEntry(map, *copy), nullptr) << "taken once";
    // size() counts locations, not entries: this one stays because other is still in it.
    ASSERT_EQ(map.size(), 1);

    watchfolderedit::removeEntry(map, copy);
    EXPECT_EQ(map.size(), 1) << "removal goes by pointer";
    // This takes the last entry of the location, so the location's key has to go too.
    watchfolderedit::removeEntry(map, other);
    EXPECT_TRUE(map.isEmpty());
}
