/*
 * Runs the watch folder store against a real settings file and checks what lands on disk as well
 * as what reads back. A save writes two forms: the current one, arrays of keys under WatchFolders,
 * and the legacy one, a binary blob per Location under WatchFolderV1, which is read when the
 * current form holds no Location. Tests build entries, save or update them through the store's
 * functions, then read them back as maps, as short texts or as raw file bytes. The legacy records
 * are also compared with bytes put together by hand. The later tests damage the file or blob and
 * check that the readable part is returned, that the damaged bytes stay untouched and that the
 * copies offered to the user hold the right content.
 */
#include "core/values/watchfolderentrystream.h"
#include "core/watchfolders/watchfolderstore.h"
#include "support/fulldisk.h"
#include "support/logcapture.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

namespace {

// Both ids are non-null, so neither can be mistaken for the null id that an entry without a stored
// id gets. They differ in their first field, which makes this one sort before kHighId; the merge
// test relies on that order.
const QUuid kLowId = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000a}"));
const QUuid kHighId = QUuid::fromString(QStringLiteral("{ffffffff-0000-0000-0000-000000000000}"));

// Every test gets a store of its own in a temporary folder.
class WatchFolderStore : public ::testing::Test {
protected:
    // Must run before a test creates its first QSettings: a default-constructed one takes its file
    // from the organization and application names, and setPath() has no effect on objects that
    // already exist.
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(QStringLiteral("VelmorantTest"));
        QCoreApplication::setApplicationName(QStringLiteral("watchfolders"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mFolder.path());
    }

    // Location, watch folder and local folder are what the tests vary to make entries the same or
    // different. User names and API version are fixed, and the other fields keep the values of a
    // new entry.
    static WatchFolderEntryPtr entry(const QUuid& location, const QString& folder, const QString& localFolder)
    {
        auto made = std::make_shared<WatchFolderEntry>();
        made->watchLocationId = location;
        made->watchFolder = folder;
        made->localFolder = localFolder;
        made->watchUserName = QStringLiteral("alice");
        made->localUserName = QStringLiteral("bob");
        made->localApiVersion = 47;
        return made;
    }

    // Drops the reader's return value, which tells whether the store was read whole. It therefore
    // serves for damaged stores too; tests that care about the result call the reader themselves.
    static WatchFolderLocations stored()
    {
        WatchFolderLocations read;
        readCurrentWatchFoldersSettings(read);
        return read;
    }

    // "location: localFolder description, ..." of what the store holds, in its order.
    static QStringList storedText()
    {
        // Entries under the same watch folder share a key, so their order depends on insertion.
        // Callers that expect several texts sort them before comparing.
        QStringList texts;
        const WatchFolderLocations read = stored();
        for (auto location = read.constBegin(); location != read.constEnd(); ++location)
            for (const WatchFolderEntryPtr& e : location.value())
                texts << QStringLiteral("%1:%2 %3").arg(location.key() == kLowId ? "low" : "high", e->localFolder, e->description);
        return texts;
    }

    // Asks QSettings for the path, so the tests touch the very file the store uses. It depends on
    // the names and path set in SetUp().
    static QString storePath() { return QSettings().fileName(); }

    // Reads the raw bytes past QSettings, which is what lets a test prove that a refused write
    // changed nothing. A file that can't be opened gives the same empty result as an empty file.
    static QByteArray storeFile()
    {
        QFile file(storePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void replaceStoreFile(const QByteArray& content)
    {
        QFile file(storePath());
        // A failed ASSERT returns from this helper only; the calling test goes on. The file is
        // flushed and closed when it goes out of scope, before the caller reads the store.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Removed with its content when the fixture is destroyed, so no store or damaged copy reaches
    // the next test.
    QTemporaryDir mFolder;
};

// Bytes of a data stream in its documented big-endian forms, built by hand.
struct Bytes {
    QByteArray data;

    // The other number writers end up here. Returning the object lets a whole record be written as
    // one chain on a temporary, with data taken at its end.
    Bytes& u8(quint8 value)
    {
        data.append(char(value));
        return *this;
    }
    // High byte first: 0x1234 is appended as 12 34. The wider writers split their value in halves
    // the same way, so be32(46) gives 00 00 00 2e.
    Bytes& be16(quint16 value) { return u8(value >> 8).u8(value & 0xff); }
    Bytes& be32(quint32 value) { return be16(value >> 16).be16(value & 0xffff); }
    Bytes& be64(quint64 value) { return be32(value >> 32).be32(value & 0xffffffff); }
    Bytes& hex(const char* text)
    {
        data.append(QByteArray::fromHex(text));
        return *this;
    }
    // A null string and an empty one differ in the stream: null is the length 0xffffffff with
    // nothing after it, empty is the length 0. Here text({}) writes the first and text("") the
    // second.
    Bytes& text(const QString& value)
    {
        if (value.isNull())
            return be32(0xffffffff);
        // The length counts bytes, not characters, at two for each UTF-16 unit: "W" becomes 00 00
        // 00 02 00 57.
        be32(quint32(value.size() * 2));
        for (QChar c : value)
            be16(c.unicode());
        return *this;
    }
    // Fields 1 to 28 of a legacy record with the given record version.
    Bytes& recordHead(qint32 version)
    {
        // The first id is the watch location. The entry in the layout test leaves its local
        // location id alone, and the id ending in 1 is what the record is expected to hold in that
        // place.
        hex("00112233445566778899aabbccddeeff").hex("00000000000000000000000000000001");
        // The server uid "W", three null strings, the watch API version 46 and then the record
        // version, which makes it field 8. The reader chooses the layout of the tail after field
        // 28 by that number.
        text("W").text({}).text({}).text({}).be32(46).be32(quint32(version));
        // User names, watch folder and local folder, then null strings for the two patterns and
        // the description: fields 9 to 15.
        text("alice").text("bob").text("/w").text("/l").text({}).text({}).text({});
        // The history holds a count and then, for its one path, a 64-bit hash with the value 5. A
        // path can't be got back from its hash, which is why the layout test expects an empty
        // history after reading.
        be32(1).be64(0xaf63dc4c8601ec8cULL).be64(5); // hashed history {"a": 5}
        // The count of the second history, which is empty and so has nothing after it. The two
        // null strings that follow are the snapshots.
        be32(0);
        text({}).text({});
        be64(2451545).be32(1500).u8(1); // 2000-01-01 00:00:01.500 UTC: Julian day, msecs, UTC
        // Direction 1, duration 3600, interval 60, the two texts for them, then one byte each for
        // enabled, ignoreSentFiles and propagateSrcDeletion. This ends the 28 fields that the
        // record versions tested here share.
        be32(1).be32(3600).be32(60).text("1h").text({}).u8(1).u8(0).u8(1);
        return *this;
    }
};

// Reads one record and gives a null pointer when the record is cut short, so callers must test the
// result before using it. Bytes left over after the record are not looked at. The stream version
// has to be set before reading, since it decides how Qt's own types are decoded.
WatchFolderEntryPtr readRecord(const QByteArray& bytes, QDataStream::Status* status = nullptr)
{
    QDataStream in(bytes);
    in.setVersion(kWatchFolderStreamVersion);
    WatchFolderEntryPtr read;
    in >> read;
    if (status)
        *status = in.status();
    return read;
}

} // namespace

TEST_F(WatchFolderStore, emptyMapsWriteEmptyFormsAndReadBackEmpty)
{
    saveWatchFoldersSettings({}, {});
    QSettings settings;
    EXPECT_EQ(settings.value(QStringLiteral("WatchFolders/Locations/size")).toInt(), 0);
    // A missing key would also convert to 0 above, so this check is what proves that a zero size
    // was really written.
    EXPECT_TRUE(settings.contains(QStringLiteral("WatchFolders/Locations/size")));
    settings.beginGroup(QStringLiteral("WatchFolderV1"));
    EXPECT_TRUE(settings.childKeys().isEmpty());
    settings.endGroup();
    EXPECT_TRUE(stored().isEmpty());
    // The store may hold tokens: nobody but its owner reads it.
    const QFile::Permissions others(0x0077);
    // The mask 0x0077 covers read, write and execute for the group and for others. The owner's
    // bits lie outside it and are not tested.
    EXPECT_EQ(QFileInfo(settings.fileName()).permissions() & others, QFile::Permissions());
}

// One save fills both forms. The current form is checked while both are present; then its group is
// removed, so the second read has to come from the legacy blob. Fields known to both forms go
// through one comparison, and the rest are checked separately because the legacy record loses
// them.
TEST_F(WatchFolderStore, everyStoredFieldSurvivesBothForms)
{
    WatchFolderEntryPtr full = entry(kLowId, QStringLiteral("/w\u00e4tch"), QStringLiteral("/home/bob/in"));
    full->localLocationId = QUuid::createUuid();
    full->watchUid = QStringLiteral("server-uid");
    full->localUid = QStringLiteral("client-uid");
    full->watchUserId = QStringLiteral("u1");
    full->localUserId = QStringLiteral("u2");
    full->watchApiVersion = 46;
    full->includePattern = QStringLiteral("*.mp4,*.mov");
    full->excludePattern = QStringLiteral("*.tmp");
    // Equals sign, quotes, semicolon and brackets have a meaning of their own in an INI file, so
    // this text comes back intact only if it is escaped on the way out.
    full->description = QStringLiteral("Dailies = \"rushes\"; [x]");
    // The second value is the largest 64-bit unsigned number; a detour through a signed or
    // floating-point type would change it.
    full->watchSentHistory = {{QStringLiteral("/w\u00e4tch/a"), 5}, {QStringLiteral("/w/b"), 0xffffffffffffffffULL}};
    full->localSentHistory = {{QStringLiteral("/home/bob/in/c"), 7}};
    // A zero value must come back as an entry with the value 0, not vanish as if nothing had been
    // stored for the path.
    full->watchSuspendFiles = {{QStringLiteral("/w/held"), 0}};
    full->localSuspendFiles = {{QStringLiteral("/home/bob/in/held"), 1}};
    full->watchFolderSnapshot = QStringLiteral("{\n \"fileMappings\": []\n}");
    full->localFolderSnapshot = QStringLiteral("{}");
    // A leap day with milliseconds, in UTC, shows up a lost fraction or a shift by the local time
    // zone.
    full->createTime = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 125), Qt::UTC);
    full->direction = 2;
    // Above 2147483647, the largest int. Through a 32-bit int it becomes -294967296, and turning
    // that back to unsigned gives 4000000000 again.
    full->duration = 4000000000u;
    full->durationStr = QStringLiteral("6w");
    full->interval = 600;
    full->intervalStr = QStringLiteral("10m");
    full->enabled = true;
    full->ignoreSentFiles = true;
    full->propagateSrcDeletion = true;
    full->watchFolderVersion = 9;
    full->urgency = QStringLiteral("critical");
    full->transferFilesIndividually = true;
    saveWatchFoldersSettings({{kLowId, {{full->watchFolder, full}}}}, {});

    const auto compareLegacyFields = [&](const WatchFolderEntry& read) {
        EXPECT_EQ(read.watchLocationId, full->watchLocationId);
        EXPECT_EQ(read.localLocationId, full->localLocationId);
        EXPECT_EQ(read.watchUid, full->watchUid);
        EXPECT_EQ(read.localUid, full->localUid);
        EXPECT_EQ(read.watchUserId, full->watchUserId);
        EXPECT_EQ(read.localUserId, full->localUserId);
        EXPECT_EQ(read.watchApiVersion, full->watchApiVersion);
        // Compared with a plain 47 because the legacy record keeps its own version in this place.
        // Both forms agree here since entry() sets 47; the layout test shows a 12 coming back as
        // 47.
        EXPECT_EQ(read.localApiVersion, 47);
        EXPECT_EQ(read.watchUserName, full->watchUserName);
        EXPECT_EQ(read.localUserName, full->localUserName);
        EXPECT_EQ(read.watchFolder, full->watchFolder);
        EXPECT_EQ(read.localFolder, full->localFolder);
        EXPECT_EQ(read.includePattern, full->includePattern);
        EXPECT_EQ(read.excludePattern, full->excludePattern);
        EXPECT_EQ(read.description, full->description);
        EXPECT_EQ(read.watchFolderSnapshot, full->watchFolderSnapshot);
        EXPECT_EQ(read.localFolderSnapshot, full->localFolderSnapshot);
        EXPECT_EQ(read.createTime, full->createTime);
        EXPECT_EQ(read.direction, full->direction);
        EXPECT_EQ(read.interval, full->interval);
        EXPECT_EQ(read.durationStr, full->durationStr);
        EXPECT_EQ(read.intervalStr, full->intervalStr);
        EXPECT_EQ(read.enabled, full->enabled);
        EXPECT_EQ(read.ignoreSentFiles, full->ignoreSentFiles);
        EXPECT_EQ(read.propagateSrcDeletion, full->propagateSrcDeletion);
        EXPECT_EQ(read.watchFolderVersion, full->watchFolderVersion);
        EXPECT_EQ(read.urgency, full->urgency);
    };

    WatchFolderLocations current;
    readWatchFoldersArrays(current);
    // An ASSERT, since calling first() on an empty map is not allowed.
    ASSERT_EQ(current.value(kLowId).size(), 1);
    // value() returns a temporary map, but the entry lives on through the shared pointer held in
    // current. The reference is therefore good for as long as current is.
    const WatchFolderEntry& read = *current.value(kLowId).first();
    compareLegacyFields(read);
    // Stored as unsigned, read back through int: the full 32 bits survive.
    EXPECT_EQ(read.duration, full->duration);
    EXPECT_EQ(read.watchSentHistory, full->watchSentHistory);
    EXPECT_EQ(read.localSentHistory, full->localSentHistory);
    EXPECT_EQ(read.watchSuspendFiles, full->watchSuspendFiles);
    EXPECT_EQ(read.localSuspendFiles, full->localSuspendFiles);
    EXPECT_TRUE(read.transferFilesIndividually);

    // The legacy form alone: no histories, suspensions or per-file switch.
    QSettings().remove(QStringLiteral("WatchFolders"));
    // With the WatchFolders group gone there is no Location in the current form, and the read
    // falls back to the blob.
    const WatchFolderLocations legacy = stored();
    ASSERT_EQ(legacy.value(kLowId).size(), 1);
    const WatchFolderEntry& old = *legacy.value(kLowId).first();
    compareLegacyFields(old);
    EXPECT_EQ(old.duration, full->duration);
    EXPECT_TRUE(old.watchSentHistory.isEmpty() && old.localSentHistory.isEmpty());
    EXPECT_TRUE(old.watchSuspendFiles.isEmpty() && old.localSuspendFiles.isEmpty());
    EXPECT_FALSE(old.transferFilesIndividually);
}

// Two entries are the same when Location, watch folder and local folder agree; the description
// plays no part. The active one then wins over its twin on hold, and on-hold entries without an
// active twin are added.
TEST_F(WatchFolderStore, activeAndOnHoldEntriesAreMergedByIdentity)
{
    WatchFolderEntryPtr active = entry(kHighId, QStringLiteral("/w"), QStringLiteral("/l"));
    active->description = QStringLiteral("active");
    WatchFolderEntryPtr sameOnHold = entry(kHighId, QStringLiteral("/w"), QStringLiteral("/l"));
    sameOnHold->description = QStringLiteral("held twin");
    WatchFolderEntryPtr otherOnHold = entry(kHighId, QStringLiteral("/w"), QStringLiteral("/l2"));
    otherOnHold->description = QStringLiteral("held");
    WatchFolderEntryPtr onlyOnHold = entry(kLowId, QStringLiteral("/w"), QStringLiteral("/l3"));
    onlyOnHold->description = QStringLiteral("held elsewhere");

    const WatchFolderLocations activeMap = {{kHighId, {{QStringLiteral("/w"), active}}}};
    const WatchFolderLocations onHoldMap = {
        {kHighId, {{QStringLiteral("/w"), sameOnHold}, {QStringLiteral("/w"), otherOnHold}}},
        {kLowId, {{QStringLiteral("/w"), onlyOnHold}}},
    };
    saveWatchFoldersSettings(activeMap, onHoldMap);

    // A Location only on hold comes after the active ones although its id sorts first.
    QSettings settings;
    EXPECT_EQ(settings.value(QStringLiteral("WatchFolders/Locations/1/WatchFolder/1/watchLocationId")).toUuid(), kHighId);
    EXPECT_EQ(settings.value(QStringLiteral("WatchFolders/Locations/2/WatchFolder/1/watchLocationId")).toUuid(), kLowId);
    // One active entry and two on hold share this Location, but the twin for /l is dropped, which
    // leaves 2.
    EXPECT_EQ(settings.value(QStringLiteral("WatchFolders/Locations/1/WatchFolder/size")).toInt(), 2);
    QStringList texts = storedText();
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"high:/l active", "high:/l2 held", "low:/l3 held elsewhere"}));
    EXPECT_EQ(activeMap.value(kHighId).size(), 1) << "the caller's maps stay as they were";
    EXPECT_EQ(onHoldMap.size(), 2);

    // writeWatchFoldersSettings writes the same current form without touching the legacy group.
    QSettings().remove(QStringLiteral("WatchFolderV1"));
    // The legacy group was removed just before, so a key found in it afterwards could only come
    // from this call.
    writeWatchFoldersSettings(activeMap, {});
    settings.sync();
    EXPECT_EQ(storedText(), QStringList{"high:/l active"});
    settings.beginGroup(QStringLiteral("WatchFolderV1"));
    EXPECT_TRUE(settings.childKeys().isEmpty());
}

TEST_F(WatchFolderStore, missingKeysReadAsTheirDefaults)
{
    {
        // The keys are set by hand because a saved entry would carry its full set of them. The
        // block ends before the read, so this QSettings object has handed over its changes by
        // then.
        QSettings settings;
        settings.setValue(QStringLiteral("WatchFolders/Locations/size"), 1);
        settings.setValue(QStringLiteral("WatchFolders/Locations/1/WatchFolder/size"), 2);
        settings.setValue(QStringLiteral("WatchFolders/Locations/1/WatchFolder/1/watchFolder"), QStringLiteral("/a"));
        settings.setValue(QStringLiteral("WatchFolders/Locations/1/WatchFolder/2/watchFolder"), QStringLiteral("/b"));
        settings.setValue(QStringLiteral("WatchFolders/Locations/1/WatchFolder/2/urgency"), QString());
        // A plain text where a history belongs: it can't be converted and has to read as an empty
        // history.
        settings.setValue(QStringLiteral("WatchFolders/Locations/1/WatchFolder/2/watchSentHistory"), QStringLiteral("x"));
    }
    const WatchFolderLocations read = stored();
    ASSERT_EQ(read.size(), 1);
    EXPECT_TRUE(read.firstKey().isNull()) << "no id stored: the null id is the key";
    // The same expectations hold for both entries, though they get there differently: the first
    // has nothing but its watch folder, the second has an empty urgency and a history of the wrong
    // type.
    for (const WatchFolderEntryPtr& e : read.first()) {
        SCOPED_TRACE(e->watchFolder.toStdString());
        EXPECT_EQ(e->watchFolderVersion, 0u) << "a missing version is 0, not the new entry's 1";
        EXPECT_EQ(e->urgency, QStringLiteral("medium"));
        EXPECT_TRUE(e->localLocationId.isNull());
        EXPECT_FALSE(e->createTime.isValid());
        EXPECT_TRUE(e->watchSentHistory.isEmpty());
        EXPECT_FALSE(e->enabled);
    }
}

// What counts is whether the current form has a Location, not whether it has entries. A Location
// with zero entries hides the legacy blob; once the group is removed, the entry in the blob
// appears.
TEST_F(WatchFolderStore, theLegacyFormIsReadOnlyWhenTheCurrentFormHasNoLocation)
{
    saveWatchFoldersSettings({{kLowId, {{QStringLiteral("/w"), entry(kLowId, "/w", "/legacy")}}}}, {});
    {
        QSettings settings;
        // Takes away the current form alone. The blob written by the save above stays, so a wrong
        // fallback would show up as "/legacy".
        settings.remove(QStringLiteral("WatchFolders"));
        settings.setValue(QStringLiteral("WatchFolders/Locations/size"), 1);
        settings.setValue(QStringLiteral("WatchFolders/Locations/1/WatchFolder/size"), 0);
    }
    const WatchFolderLocations withEmptyLocation = stored();
    ASSERT_EQ(withEmptyLocation.size(), 1);
    EXPECT_TRUE(withEmptyLocation.firstKey().isNull());
    EXPECT_TRUE(withEmptyLocation.first().isEmpty());

    QSettings().remove(QStringLiteral("WatchFolders"));
    EXPECT_EQ(storedText(), QStringList{"low:/legacy "});
}

// Pins the bytes of a legacy record against ones built by hand. A round trip alone would miss a
// change made to writer and reader together, which would leave blobs already on disk unreadable.
TEST_F(WatchFolderStore, theLegacyRecordHasItsPinnedByteLayout)
{
    WatchFolderEntryPtr e = std::make_shared<WatchFolderEntry>();
    e->watchLocationId = QUuid::fromString(QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}"));
    e->watchUid = QStringLiteral("W");
    e->watchApiVersion = 46;
    // Differs from the record version on purpose: the expected bytes hold 47, so writing this
    // value through would fail the comparison.
    e->localApiVersion = 12;
    e->watchUserName = QStringLiteral("alice");
    e->localUserName = QStringLiteral("bob");
    e->watchFolder = QStringLiteral("/w");
    e->localFolder = QStringLiteral("/l");
    e->watchSentHistory = {{QStringLiteral("a"), 5}};
    // Has no place in the record, like transferFilesIndividually below. Both are set so that
    // writing either would change the bytes.
    e->localSuspendFiles = {{QStringLiteral("not stored"), 1}};
    e->createTime = QDateTime(QDate(2000, 1, 1), QTime(0, 0, 1, 500), Qt::UTC);
    e->direction = 1;
    e->duration = 3600;
    e->interval = 60;
    e->durationStr = QStringLiteral("1h");
    e->enabled = true;
    e->propagateSrcDeletion = true;
    e->urgency = QStringLiteral("high");
    e->transferFilesIndividually = true;

    QByteArray written;
    QDataStream out(&written, QIODevice::WriteOnly);
    out.setVersion(kWatchFolderStreamVersion);
    out << e;
    // Field 8 is the record version 47 whatever localApiVersion holds.
    const QByteArray expected = Bytes().recordHead(47).be32(1).text("high").data;
    // After the shared fields come the watch folder version, still the 1 of a new entry, and the
    // urgency. Comparing as hex text makes a mismatch readable in the test output.
    EXPECT_EQ(written.toHex().toStdString(), expected.toHex().toStdString());

    const WatchFolderEntryPtr read = readRecord(written);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->localApiVersion, 47);
    EXPECT_EQ(read->createTime, e->createTime);
    EXPECT_EQ(read->urgency, QStringLiteral("high"));
    EXPECT_TRUE(read->watchSentHistory.isEmpty());

    // A multimap writes each run of equal keys last to first.
    WatchFolderEntryPtr second = entry(kLowId, QStringLiteral("/w"), QStringLiteral("/l2"));
    WatchFolderEntries run;
    // The entry inserted last comes first when a multimap is walked, so the order in memory is e,
    // then second.
    run.insert(QStringLiteral("/w"), second);
    run.insert(QStringLiteral("/w"), e);
    QByteArray runBytes;
    QDataStream runOut(&runBytes, QIODevice::WriteOnly);
    runOut.setVersion(kWatchFolderStreamVersion);
    runOut << run;
    QDataStream runIn(runBytes);
    runIn.setVersion(kWatchFolderStreamVersion);
    quint32 count = 0;
    QString key;
    WatchFolderEntryPtr firstWritten;
    // Reads the count and the first pair and leaves the other unread. Written from last to first,
    // the pair in front is second with /l2. Inserting the pairs in the order they are read then
    // restores the original order in memory.
    runIn >> count >> key >> firstWritten;
    EXPECT_EQ(count, 2u);
    ASSERT_TRUE(firstWritten);
    EXPECT_EQ(firstWritten->localFolder, QStringLiteral("/l2"));
}

// The record version decides what follows field 28. In the cases here, 47 and 52 have a folder
// version and an urgency, 42 to 46 have a further 64-bit number after these, and 40 has nothing
// and gets folder version 1 and urgency "medium".
TEST_F(WatchFolderStore, olderRecordVersionsReadTheirOwnTails)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString urgency;
        uint32_t folderVersion;
        int32_t apiVersion;
    };
    // For the versions below 47, "low" and "high" are kept in exactly this spelling; "normal",
    // "High" and "critical" become "medium". An empty urgency becomes "medium" in version 47 as
    // well.
    const Case cases[] = {
        {"47, empty urgency", Bytes().recordHead(47).be32(3).text("").data, "medium", 3, 47},
        {"52 reads like 47", Bytes().recordHead(52).be32(4).text("idle").data, "idle", 4, 52},
        {"45, normal", Bytes().recordHead(45).be32(2).text("normal").be64(99).data, "medium", 2, 47},
        {"45, high", Bytes().recordHead(45).be32(2).text("high").be64(99).data, "high", 2, 47},
        {"45, High", Bytes().recordHead(45).be32(2).text("High").be64(99).data, "medium", 2, 47},
        {"42, low", Bytes().recordHead(42).be32(2).text("low").be64(99).data, "low", 2, 47},
        {"46, critical", Bytes().recordHead(46).be32(2).text("critical").be64(99).data, "medium", 2, 47},
        {"40, no tail", Bytes().recordHead(40).data, "medium", 1, 47},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDataStream::Status status = QDataStream::Ok;
        const WatchFolderEntryPtr read = readRecord(c.bytes, &status);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->urgency, c.urgency);
        EXPECT_EQ(read->watchFolderVersion, c.folderVersion);
        // Records older than 47 come back as 47, while a newer one keeps its own number, as 52
        // does.
        EXPECT_EQ(read->localApiVersion, c.apiVersion);
        // This and the flags below come from the middle and the end of the shared fields. If the
        // reader slipped by a field on the way, they would come out wrong.
        EXPECT_EQ(read->localFolder, QStringLiteral("/l"));
        EXPECT_TRUE(read->enabled && read->propagateSrcDeletion && !read->ignoreSentFiles);
    }
    // A 45 record read as if it were 47 would run out of bytes; one cut short fails.
    EXPECT_FALSE(readRecord(Bytes().recordHead(45).be32(2).data));
}

TEST_F(WatchFolderStore, aBrokenLegacyBlobGivesAnEmptyLocationAndAWarning)
{
    WatchFolderEntries two;
    two.insert(QStringLiteral("/a"), entry(kLowId, "/a", "/l1"));
    two.insert(QStringLiteral("/b"), entry(kLowId, "/b", "/l2"));
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    out.setVersion(kWatchFolderStreamVersion);
    out << two;

    // Cut by one byte, the blob still holds its first entry whole, yet the Location must come back
    // empty: a blob is taken entirely or not at all. Three bytes are fewer than the 4-byte count,
    // and the last case claims 4294967295 entries with 8 bytes to follow.
    for (const QByteArray& broken : {blob.left(blob.size() - 1), blob.left(blob.size() / 2), blob.left(3),
                                     QByteArray("\xff\xff\xff\xff garbage", 12)}) {
        SCOPED_TRACE(broken.size());
        // Clears both forms, so the broken blob is the sole thing stored and the read has to turn
        // to it.
        QSettings().clear();
        QSettings().setValue(QStringLiteral("WatchFolderV1/") + kLowId.toString(QUuid::WithBraces), broken);
        LogCapture log;
        const WatchFolderLocations read = stored();
        // Checked apart from the next line because value() gives an empty map for an absent key
        // too. The Location must be present, with nothing in it.
        ASSERT_TRUE(read.contains(kLowId));
        EXPECT_TRUE(read.value(kLowId).isEmpty());
        EXPECT_TRUE(log.hasLineStartingWith("readCurrentWatchFoldersSettings(): skipping a WatchFolderV1 entry for "
                                            "location {00000000-0000-0000-0000-00000000000a}"));
    }
    // The counter-check: the same blob uncut gives both entries, so the empty results above come
    // from the damage and not from the key or the way it was stored.
    QSettings().setValue(QStringLiteral("WatchFolderV1/") + kLowId.toString(QUuid::WithBraces), blob);
    EXPECT_EQ(stored().value(kLowId).size(), 2);
}

TEST_F(WatchFolderStore, storedEntriesChangeOneAtATime)
{
    // Changes the entry it is given and hands back the same pointer. The descriptions show which
    // call's entry ended up in the store, as they don't count towards identity.
    const auto described = [](const WatchFolderEntryPtr& e, const char* text) {
        e->description = QString::fromUtf8(text);
        return e;
    };
    const WatchFolderLocations noneOnHold;

    updateStoredEntry(described(entry(kLowId, "/w", "/l"), "first"), StoredEntryChange::Add, noneOnHold);
    updateStoredEntry(described(entry(kLowId, "/w", "/l2"), "other"), StoredEntryChange::Add, noneOnHold);
    // Adding the same automation again replaces it instead of storing it twice.
    updateStoredEntry(described(entry(kLowId, "/w", "/l"), "again"), StoredEntryChange::Add, noneOnHold);
    QStringList texts = storedText();
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"low:/l again", "low:/l2 other"}));

    updateStoredEntry(described(entry(kLowId, "/w", "/l2"), "updated"), StoredEntryChange::Update, noneOnHold);
    // No stored entry has this local folder. An update without a match is dropped, not added, so
    // "unmatched" must not appear below.
    updateStoredEntry(described(entry(kLowId, "/w", "/nowhere"), "unmatched"), StoredEntryChange::Update, noneOnHold);
    texts = storedText();
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"low:/l again", "low:/l2 updated"}));

    // An update for a Location with nothing stored changes nothing but still rewrites the store.
    QSettings().remove(QStringLiteral("WatchFolderV1"));
    {
        LogCapture log;
        updateStoredEntry(entry(kHighId, "/w", "/l"), StoredEntryChange::Update, noneOnHold);
        EXPECT_TRUE(log.hasLineStartingWith("Trying to update/delete an entry for a location for which no watch "
                                            "folder is present"));
    }
    texts = storedText();
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"low:/l again", "low:/l2 updated"}));
    QSettings settings;
    settings.beginGroup(QStringLiteral("WatchFolderV1"));
    // The legacy group was removed before the update, so its one key proves that the store was
    // written again. It belongs to the low Location; the unknown high one gets none.
    EXPECT_EQ(settings.childKeys().size(), 1);
    settings.endGroup();

    // A deletion also reaches the on-hold copy; an emptied Location goes.
    const WatchFolderLocations onHold = {{kLowId, {{QStringLiteral("/w"), described(entry(kLowId, "/w", "/l"), "held")},
                                                   {QStringLiteral("/w"), described(entry(kLowId, "/w", "/l3"), "kept")}}}};
    // The store holds /l and /l2, and /l and /l3 are on hold. The on-hold entries are merged in
    // when saving, so if /l were deleted from the store alone, its "held" copy would come straight
    // back.
    updateStoredEntry(entry(kLowId, "/w", "/l"), StoredEntryChange::Delete, onHold);
    texts = storedText();
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"low:/l2 updated", "low:/l3 kept"}));
    updateStoredEntry(entry(kLowId, "/w", "/l2"), StoredEntryChange::Delete, {});
    updateStoredEntry(entry(kLowId, "/w", "/l3"), StoredEntryChange::Delete, {});
    // A Location left behind without entries would still be a key in the map and fail this check.
    EXPECT_TRUE(stored().isEmpty());

    // With the Location absent from the store, a deletion only reaches the on-hold entries.
    const WatchFolderLocations heldOnly = {{kHighId, {{QStringLiteral("/w"), described(entry(kHighId, "/w", "/l"), "held")}}}};
    updateStoredEntry(entry(kHighId, "/w", "/l"), StoredEntryChange::Delete, heldOnly);
    // On-hold Locations are saved along with the active ones, so a held copy that escaped the
    // deletion would turn up here.
    EXPECT_TRUE(stored().isEmpty());
}

namespace {

// Low's two entries under Location 1, high's one under Location 2, both forms.
void saveThreeEntries()
{
    // A separate maker, because the fixture's entry() is protected and out of reach for a free
    // function. It sets no description, so the texts of these entries end in a blank.
    const auto made = [](const QUuid& id, const char* folder, const char* local) {
        auto e = std::make_shared<WatchFolderEntry>();
        e->watchLocationId = id;
        e->watchFolder = QString::fromUtf8(folder);
        e->localFolder = QString::fromUtf8(local);
        return e;
    };
    saveWatchFoldersSettings({{kLowId, {{"/a", made(kLowId, "/a", "/l1")}, {"/b", made(kLowId, "/b", "/l2")}}},
                              {kHighId, {{"/w", made(kHighId, "/w", "/l3")}}}},
                             {});
}

// Drops the lines that begin with start. In the file the levels of a key are joined by
// backslashes, so callers pass starts such as Locations\size=. Content that ends in a newline
// comes back with one more blank line at its end.
QByteArray withoutLine(const QByteArray& content, const QByteArray& start)
{
    QByteArray kept;
    for (const QByteArray& line : content.split('\n'))
        if (!line.startsWith(start))
            kept += line + '\n';
    return kept;
}

// The first from after marker replaced by to; empty when there is no marker.
QByteArray garbledAfter(const QByteArray& content, const QByteArray& marker, const QByteArray& from,
                        const QByteArray& to)
{
    const qsizetype line = content.indexOf(marker);
    if (line < 0)
        return {};
    // The search for from begins at the marker, so the same text further up is left alone. The
    // replacement is made on a copy and may differ in length: "qulonglong>" has 11 bytes,
    // "qulong#long>" has 12.
    return QByteArray(content).replace(content.indexOf(from, line), from.size(), to);
}

} // namespace

// One damaged line or a cut file: what can be read is read, the user is told with a copy kept,
// and no write touches the store again, so the rest can still be got back.
TEST_F(WatchFolderStore, aDamagedCurrentFormIsReadAsFarAsItGoesAndNeverWritten)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the damaging lambdas in the table can't capture anything;
        // they work on the bytes passed to them.
        QByteArray (*damage)(const QByteArray&);
        QStringList readable;
    };
    // In sorted order, to match the sorted texts it is compared with.
    const QStringList all{"high:/l3 ", "low:/l1 ", "low:/l2 "};
    // Lost or wrong sizes cost no entry, even when 12 Locations are claimed and 2 are stored. A
    // garbled key costs its one field, so the high entry stays but without its local folder. The
    // cut before Location 2 costs that Location and leaves both entries of the first.
    const Case cases[] = {
        {"the Locations size lost", [](const QByteArray& c) { return withoutLine(c, "Locations\\size="); }, all},
        {"the Locations size garbled",
         [](const QByteArray& c) { return QByteArray(c).replace("Locations\\size=2", "Locations\\size=2#"); }, all},
        {"a size larger than the Locations stored",
         [](const QByteArray& c) { return QByteArray(c).replace("Locations\\size=2", "Locations\\size=12"); }, all},
        {"an element's size lost",
         [](const QByteArray& c) { return withoutLine(c, "Locations\\1\\WatchFolder\\size="); }, all},
        {"a key's name garbled",
         [](const QByteArray& c) {
             return QByteArray(c).replace("2\\WatchFolder\\1\\localFolder=", "2\\WatchFolder\\1\\localFolder#=");
         },
         {"high: ", "low:/l1 ", "low:/l2 "}},
        {"a stored value's type garbled",
         [](const QByteArray& c) {
             // The type name inside the stored history is broken, so that value can't be decoded.
             // The entry itself is still expected; the texts compared here don't show histories.
             return garbledAfter(c, "Locations\\1\\WatchFolder\\1\\watchSentHistory=", "qulonglong>", "qulong#long>");
         },
         all},
        {"the file cut short", [](const QByteArray& c) { return c.left(c.indexOf("Locations\\2\\")); },
         {"low:/l1 ", "low:/l2 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left a damaged file that the store refuses to write over, so it is
        // emptied before the three entries are saved again.
        QSettings().clear();
        saveThreeEntries();
        const QByteArray damaged = c.damage(storeFile());
        // A replacement whose text isn't in the file would leave it whole, and the case would then
        // test nothing.
        ASSERT_NE(damaged, storeFile());
        replaceStoreFile(damaged);

        WatchFolderLocations read;
        // False means that something could not be read, but the map is still filled with what
        // could.
        EXPECT_FALSE(readCurrentWatchFoldersSettings(read));
        QStringList texts = storedText();
        texts.sort();
        EXPECT_EQ(texts, c.readable);

        // The three ways to write are tried in turn: a single change, a full save of what was read
        // and a write of empty maps. The comparison of bytes after them shows that none got
        // through.
        updateStoredEntry(entry(kLowId, "/new", "/l4"), StoredEntryChange::Add, {});
        saveWatchFoldersSettings(read, {});
        writeWatchFoldersSettings({}, {});
        EXPECT_EQ(storeFile(), damaged) << "a write would drop what could not be read";

        const QString text = keepDamagedWatchFolderStore(read);
        EXPECT_TRUE(text.contains(storePath())) << text.toStdString();
        EXPECT_TRUE(text.contains(storePath() + ".damaged"));
        QFile copy(storePath() + ".damaged");
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), damaged);
        // Removed so that the next case has to make its own copy and can't pass on this one.
        QFile::remove(storePath() + ".damaged");
    }
}

// The earlier whole copy a damage names must hold the watch folders that were read: not an empty
// one (a store written once leaves none to go back to), not one with fewer; then the older copy,
// or plainly none.
TEST_F(WatchFolderStore, aDamageNamesOnlyAWholeCopyThatHoldsWhatWasRead)
{
    saveThreeEntries();
    const QByteArray three = storeFile();
    // Cut before the second Location, the store still gives the two entries of the first. That
    // number decides below: a copy with one entry is too small, a copy with three will do.
    const QByteArray damaged = three.left(three.indexOf("Locations\\2\\"));
    QSettings().clear();
    saveWatchFoldersSettings({{kLowId, {{"/a", entry(kLowId, "/a", "/l1")}}}}, {});
    const QByteArray one = storeFile();
    const QString none = QStringLiteral("There is no earlier whole copy of the store to go back to.");

    // The files ending in .whole and .whole.1 are the newer and the older copy. named is the
    // content expected in the file offered for restoring.
    struct Case {
        const char* name;
        QByteArray newest;
        QByteArray older;
        QByteArray named; // empty: none
    };
    for (const Case& c : {Case{"an empty copy", QByteArray(), QByteArray(), QByteArray()},
                          Case{"a copy with fewer", one, QByteArray(), QByteArray()},
                          Case{"the older copy holds them", one, three, three},
                          Case{"the newest holds them", three, one, three}}) {
        SCOPED_TRACE(c.name);
        // Clears the copies of the case before. A leftover .restore file would upset the cases
        // that expect none.
        for (const char* suffix : {".whole", ".whole.1", ".restore"})
            QFile::remove(storePath() + suffix);
        // Both files are created even when their content is empty, so the first case tests copies
        // that exist but hold nothing.
        for (const auto& [suffix, content] : {std::pair{".whole", c.newest}, std::pair{".whole.1", c.older}}) {
            QFile copy(storePath() + suffix);
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            copy.write(content);
        }
        replaceStoreFile(damaged);
        WatchFolderLocations read;
        EXPECT_FALSE(readCurrentWatchFoldersSettings(read));
        // Gets the entries that were read, which are the measure for whether an earlier copy holds
        // enough.
        const QString text = keepDamagedWatchFolderStore(read);
        const QString restore = storePath() + ".restore";
        // The text either names the restore file or says that there is none. The two checks
        // together rule out both at once and neither.
        EXPECT_EQ(text.contains(restore), !c.named.isEmpty()) << text.toStdString();
        EXPECT_EQ(text.contains(none), c.named.isEmpty()) << text.toStdString();
        QFile kept(restore);
        // Whichever copy is chosen, its bytes must be in the .restore file unchanged. If there is
        // no such file the read gives empty bytes, which matches an empty named.
        EXPECT_EQ(kept.open(QIODevice::ReadOnly) ? kept.readAll() : QByteArray(), c.named);
    }
}

// The legacy form read because the current one holds nothing: a blob that could not be read whole
// is kept as it is.
TEST_F(WatchFolderStore, aBrokenLegacyBlobThatWasTheSourceIsNotRewritten)
{
    saveThreeEntries();
    QSettings settings;
    settings.remove(QStringLiteral("WatchFolders"));
    const QString key = QStringLiteral("WatchFolderV1/") + kLowId.toString(QUuid::WithBraces);
    // One byte less is enough to make the low Location's blob unreadable as a whole, although its
    // first entry is still complete in it.
    const QByteArray broken = settings.value(key).toByteArray().chopped(1);
    settings.setValue(key, broken);
    settings.sync();

    WatchFolderLocations read;
    EXPECT_FALSE(readCurrentWatchFoldersSettings(read));
    // Blobs are read one by one, so the broken one for low doesn't take the intact one for high
    // with it.
    EXPECT_EQ(read.value(kHighId).size(), 1);
    // A save normally writes the legacy form too. With the current form removed, the broken blob
    // is the last place that holds low's entries, so it must come through this save byte for byte.
    saveWatchFoldersSettings(read, {});
    settings.sync();
    EXPECT_EQ(settings.value(key).toByteArray(), broken);
    // The readable Location went into the current form, which is read from now on.
    EXPECT_EQ(storedText(), QStringList{"high:/l3 "});
}

// A store that was read whole but cannot be written (a full disk) is no damage: all of it is read
// and no copy is made.
TEST_F(WatchFolderStore, aStoreThatCannotBeWrittenIsReadWhole)
{
    saveThreeEntries();
    WatchFolderLocations read;
    {
        test_support::FullDisk full;
        // The key has nothing to do with watch folders. It creates a change that has to be written
        // and can't be, which puts QSettings into its error state.
        QSettings().setValue(QStringLiteral("view/header"), QByteArray(64, 'x'));
        EXPECT_EQ(QSettings().status(), QSettings::AccessError) << "the write is tried again, and fails again";
        // Read while writing still fails: the reader must not take the access error for damage, so
        // it has to report a whole read.
        EXPECT_TRUE(readCurrentWatchFoldersSettings(read));
    }
    EXPECT_EQ(read.value(kLowId).size(), 2);
    EXPECT_EQ(read.value(kHighId).size(), 1);
    EXPECT_FALSE(QFile::exists(storePath() + ".damaged"));
}
