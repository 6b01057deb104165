/*
 * Checks that large snapshot texts leave the settings file for files of their own, and come back
 * whole when the store is read. The fixture gives every test a fresh settings folder. A test
 * builds an entry, stores it through the store functions, then compares what is read back with
 * what lies on disk: the number of snapshot files, their identity and the size of the settings.
 * The order matters, because later steps in a test build on the files that earlier saves left. The
 * last test works on the snapshot file class directly, without entries or settings.
 */
#include "core/values/watchfolderentrystream.h"
#include "core/watchfolders/watchfoldersnapshotfiles.h"
#include "core/watchfolders/watchfolderstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QUuid kLocation = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000a}"));

// A snapshot document of n files, marked so that two marks give different documents.
QString snapshot(const QString& mark, int n)
{
    QString text = QStringLiteral("{\"fileMappings\":[");
    // The first arg() fills %1 with the mark; the second fills both %2, so path and time share the
    // number. For "small" and 0 this gives {"srcPath":"/s/small/0.mov","modificationTime":0}.
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("{\"srcPath\":\"/s/%1/%2.mov\",\"modificationTime\":%2},").arg(mark).arg(i);
    // Drops the comma after the last mapping, without which the text is not valid JSON. It relies
    // on n being at least 1: with 0 it would cut the opening bracket instead.
    text.chop(1);
    return text + QStringLiteral("]}");
}

// 20000 mappings make over a million characters, while the three of the small one come to fewer
// than 200. The two therefore fall on different sides of the inline limit.
const QString kLarge = snapshot(QStringLiteral("large"), 20000);
const QString kSmall = snapshot(QStringLiteral("small"), 3);

class WatchFolderSnapshotStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(QStringLiteral("VelmorantTest"));
        QCoreApplication::setApplicationName(QStringLiteral("snapshots"));
        // Must come before the first QSettings object, since setPath does not affect existing
        // ones. Together with the two names above it decides which file a plain QSettings() opens.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mFolder.path());
        // If the limit were ever raised above this size, no snapshot would move out and the tests
        // would prove nothing. A fatal failure here skips the test body.
        ASSERT_GT(kLarge.size(), WatchFolderSnapshotFiles::kInlineLimit);
    }

    static WatchFolderEntryPtr entry(const QString& watchSnapshot, const QString& localSnapshot)
    {
        auto made = std::make_shared<WatchFolderEntry>();
        made->watchLocationId = kLocation;
        made->watchFolder = QStringLiteral("/watch");
        made->localFolder = QStringLiteral("/local");
        made->watchUserName = QStringLiteral("alice");
        // Read back later to show that the entry's other fields survive whatever happens to its
        // snapshots.
        made->description = QStringLiteral("kept");
        made->localApiVersion = 47;
        made->watchFolderSnapshot = watchSnapshot;
        made->localFolderSnapshot = localSnapshot;
        return made;
    }

    // Wraps the entry in the nested form the store takes: Location id, then watch folder, then
    // entry. The pointer is shared, not copied.
    static WatchFolderLocations one(const WatchFolderEntryPtr& e)
    {
        WatchFolderLocations locations;
        locations[e->watchLocationId].insert(e->watchFolder, e);
        return locations;
    }

    static WatchFolderEntryPtr readBack()
    {
        WatchFolderLocations read;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. Callers get null when nothing was read.
        EXPECT_TRUE(readCurrentWatchFoldersSettings(read));
        const WatchFolderEntries entries = read.value(kLocation);
        EXPECT_EQ(entries.size(), 1);
        return entries.isEmpty() ? nullptr : entries.first();
    }

    static QString filesFolder() { return WatchFolderSnapshotFiles(QSettings().fileName()).folder(); }
    // Hidden files are listed too, so a stray dot file would also spoil the counts. A folder that
    // does not exist yet gives an empty list.
    static QStringList files() { return QDir(filesFolder()).entryList(QDir::Files | QDir::Hidden); }
    static qint64 settingsSize() { return QFileInfo(QSettings().fileName()).size(); }

    // The store as earlier versions wrote it: both snapshots inline, in both forms.
    static void writeEarlierForm(const WatchFolderEntryPtr& e)
    {
        QSettings settings;
        settings.beginGroup(QStringLiteral("WatchFolders"));
        settings.beginWriteArray(QStringLiteral("Locations"));
        settings.setArrayIndex(0);
        settings.beginWriteArray(QStringLiteral("WatchFolder"));
        settings.setArrayIndex(0);
        const QVariantMap values = e->toVariantMap();
        for (auto value = values.constBegin(); value != values.constEnd(); ++value)
            settings.setValue(value.key(), value.value());
        // Ending an array writes its size, here 1, taken from the highest index used. The inner
        // array has to be closed before the outer one.
        settings.endArray();
        settings.endArray();
        settings.endGroup();
        // The second form holds all entries of one Location as a single binary value. Its key lies
        // outside the WatchFolders group, so that group has to be ended first.
        QByteArray blob;
        QDataStream stream(&blob, QIODevice::WriteOnly);
        stream.setVersion(kWatchFolderStreamVersion);
        stream << one(e).value(kLocation);
        settings.setValue(QStringLiteral("WatchFolderV1/") + kLocation.toString(QUuid::WithBraces), blob);
    }

    QTemporaryDir mFolder;
};

// An earlier store reads as it is; its first save moves the large snapshot out of both forms into
// one file, and what an earlier version now finds in its place is an empty snapshot document.
TEST_F(WatchFolderSnapshotStore, EarlierInlineFormIsReadAndMovedOutOnTheFirstSave)
{
    writeEarlierForm(entry(kLarge, kSmall));
    const qint64 earlierSize = settingsSize();
    WatchFolderEntryPtr read = readBack();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->watchFolderSnapshot, kLarge);
    // Reading alone moves nothing out; that is left to the next save.
    EXPECT_TRUE(files().isEmpty());

    updateStoredEntry(read, StoredEntryChange::Update, {});
    // One file serves both stored forms, and the small snapshot has none.
    EXPECT_EQ(files().size(), 1);
    EXPECT_LT(settingsSize(), earlierSize / 10);
    QSettings settings;
    // QSettings numbers array elements from 1 on disk, so index 0 is found under "1".
    settings.beginGroup(QStringLiteral("WatchFolders/Locations/1/WatchFolder/1"));
    const QString stored = settings.value(QStringLiteral("watchFolderSnapshot")).toString();
    EXPECT_TRUE(WatchFolderSnapshotFiles::isReference(stored));
    const QJsonObject document = QJsonDocument::fromJson(stored.toUtf8()).object();
    EXPECT_TRUE(document.value(QStringLiteral("fileMappings")).toArray().isEmpty()) << stored.toStdString();
    EXPECT_EQ(settings.value(QStringLiteral("localFolderSnapshot")).toString(), kSmall);

    // The first pass reads with both forms present. The second removes the group, which leaves
    // just the binary form to read from, so both must lead to the same file.
    for (bool legacyOnly : {false, true}) {
        if (legacyOnly)
            QSettings().remove(QStringLiteral("WatchFolders"));
        read = readBack();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->watchFolderSnapshot, kLarge) << "legacy only: " << legacyOnly;
        EXPECT_EQ(read->localFolderSnapshot, kSmall);
        EXPECT_EQ(read->description, "kept");
    }
}

// An unchanged snapshot keeps its file; a new one gets a new file and the replaced file goes.
TEST_F(WatchFolderSnapshotStore, FilesAreWrittenOnlyForNewSnapshotsAndReplacedOnesGo)
{
    WatchFolderEntryPtr e = entry(kLarge, QString());
    saveWatchFoldersSettings(one(e), {});
    ASSERT_EQ(files().size(), 1);
    const QString first = filesFolder() + u'/' + files().first();
    struct stat before{};
    ASSERT_EQ(::stat(QFile::encodeName(first).constData(), &before), 0);
    const QByteArray settingsBefore = [] {
        QFile file(QSettings().fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    updateStoredEntry(e, StoredEntryChange::Update, {});
    struct stat after{};
    ASSERT_EQ(::stat(QFile::encodeName(first).constData(), &after), 0);
    // Writing a new file and renaming it over the old one would change the inode, and rewriting in
    // place would change the time. Both staying equal shows that the file was left alone.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QFile settingsFile(QSettings().fileName());
    ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(settingsFile.readAll(), settingsBefore);

    e->watchFolderSnapshot = snapshot(QStringLiteral("next"), 20000);
    // The old text moves to the other side while a new one takes its place. That makes two files,
    // one new and one reused; clearing the local side then leaves the first file without a user.
    e->localFolderSnapshot = kLarge;
    updateStoredEntry(e, StoredEntryChange::Update, {});
    EXPECT_EQ(files().size(), 2);
    EXPECT_TRUE(QFileInfo::exists(first)) << "the same content, now the local side's";
    e->localFolderSnapshot.clear();
    updateStoredEntry(e, StoredEntryChange::Update, {});
    EXPECT_EQ(files().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(readBack()->watchFolderSnapshot, e->watchFolderSnapshot);

    // Deleting the entry leaves no file behind.
    updateStoredEntry(e, StoredEntryChange::Delete, {});
    EXPECT_TRUE(files().isEmpty());
}

// A file that is gone, damaged or stands for something else costs the snapshot, never the entry:
// the next pass makes a fresh one.
TEST_F(WatchFolderSnapshotStore, MissingOrDamagedFileGivesAnEmptySnapshotAndKeepsTheEntry)
{
    const auto damage = [](const QString& path) {
        QFile file(path);
        // ReadWrite does not truncate, so one byte changes and the length stays the same. Checking
        // the size would not reveal this damage.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(100);
        file.write("X");
    };
    for (bool remove : {true, false}) {
        // Both sides hold the same text and share one file, so losing it empties both snapshots
        // below.
        saveWatchFoldersSettings(one(entry(kLarge, kLarge)), {});
        ASSERT_EQ(files().size(), 1);
        const QString path = filesFolder() + u'/' + files().first();
        if (remove)
            ASSERT_TRUE(QFile::remove(path));
        else
            damage(path);
        const WatchFolderEntryPtr read = readBack();
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->watchFolderSnapshot.isEmpty()) << "removed: " << remove;
        EXPECT_TRUE(read->localFolderSnapshot.isEmpty());
        EXPECT_EQ(read->description, "kept");
        EXPECT_EQ(read->localFolder, "/local");
        // The store is still written whole, and the next snapshot stored again.
        read->watchFolderSnapshot = kLarge;
        // In the second pass the same text is stored again after its file was damaged. A file
        // merely being there must not count as the snapshot being stored.
        updateStoredEntry(read, StoredEntryChange::Update, {});
        EXPECT_EQ(readBack()->watchFolderSnapshot, kLarge);
        // Lets the next pass start without a snapshot file. value(0) gives an empty string instead
        // of failing when the list is empty.
        QFile::remove(filesFolder() + u'/' + files().value(0));
    }
}

TEST(WatchFolderSnapshotFiles, ReferencesNameOnlyFilesOfTheFolder)
{
    QTemporaryDir folder;
    const WatchFolderSnapshotFiles files(folder.filePath(QStringLiteral("store.conf")));
    EXPECT_EQ(files.stored(kSmall), kSmall);
    const QString reference = files.stored(kLarge);
    ASSERT_TRUE(WatchFolderSnapshotFiles::isReference(reference));
    // Storing a reference again returns it as it is, so a reference never gets wrapped in another
    // one.
    EXPECT_EQ(files.stored(reference), reference);
    EXPECT_EQ(files.resolved(reference), kLarge);
    EXPECT_FALSE(QFileInfo(files.folder()).permissions().testAnyFlags(QFile::ReadOther | QFile::ReadGroup));

    // Anything else is a snapshot text, never a path to follow.
    const QString name = reference.section(u'"', 5, 5);
    // Split at the quotes, field 5 of a reference is the file name. The first text here points out
    // of the folder and the second changes the case of a real name; both must come back unchanged
    // as plain snapshot text.
    for (const QString& text : {QStringLiteral("{\"fileMappings\":[],\"snapshotFile\":\"../store.conf\"}"),
                                QString(reference).replace(name, name.toUpper())}) {
        EXPECT_FALSE(WatchFolderSnapshotFiles::isReference(text)) << text.toStdString();
        EXPECT_EQ(files.resolved(text), text);
    }

    // What a write cut short left, and files no reference names, go.
    QFile left(files.folder() + QStringLiteral("/") + name + QStringLiteral(".aB3xYz"));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.close();
    // The list takes stored values of either kind. A reference protects its file, while an inline
    // text such as the small one protects none, so the second call empties the folder.
    files.keepOnly({reference, kSmall});
    EXPECT_EQ(QDir(files.folder()).entryList(QDir::Files), QStringList{name});
    files.keepOnly({kSmall});
    EXPECT_TRUE(QDir(files.folder()).entryList(QDir::Files).isEmpty());
}

} // namespace
