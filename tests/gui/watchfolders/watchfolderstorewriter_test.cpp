#include "core/watchfolders/watchfoldersnapshotfiles.h"
#include "core/watchfolders/watchfolderstore.h"
#include "core/watchfolders/watchfolderstorewriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Set in a child started by KilledMidWrite: the store folder it writes to and the mark it gives
// every snapshot.
const char kChildFolder[] = "VELMORANT_STORE_WRITER_FOLDER";
const char kChildMark[] = "VELMORANT_STORE_WRITER_MARK";
// The descriptor on which the child says that it begins to hand over the store.
const char kChildSignal[] = "VELMORANT_STORE_WRITER_SIGNAL";
constexpr int kLocations = 3;
constexpr int kEntriesPerLocation = 4;

QUuid locationId(int location)
{
    return QUuid(0x1000u + uint(location), 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
}

QString folderOf(int entry)
{
    return QStringLiteral("/watch/%1").arg(entry);
}

// A snapshot big enough that its write takes a while and that it is kept in a file of its own:
// over a hundred kilobytes, marked throughout.
QString snapshot(const QString& mark, int entry)
{
    QString text = QStringLiteral("{\"fileMappings\":[");
    for (int i = 0; i < 4000; ++i)
        text += QStringLiteral("{\"srcPath\":\"/s/%1/%2/%3.bin\"},").arg(mark).arg(entry).arg(i);
    return text + QStringLiteral("{}]}");
}

WatchFolderEntryPtr makeEntry(int location, int entry, const QString& mark)
{
    auto made = std::make_shared<WatchFolderEntry>();
    made->watchLocationId = locationId(location);
    made->watchFolder = folderOf(entry);
    made->localFolder = QStringLiteral("/local/%1").arg(entry);
    made->watchUserName = QStringLiteral("alice");
    made->localUserName = QStringLiteral("bob");
    made->description = mark;
    made->watchFolderSnapshot = snapshot(mark, entry);
    return made;
}

WatchFolderLocations allEntries(const QString& mark)
{
    WatchFolderLocations locations;
    for (int l = 0; l < kLocations; ++l)
        for (int e = 0; e < kEntriesPerLocation; ++e)
            locations[locationId(l)].insert(folderOf(e), makeEntry(l, e, mark));
    return locations;
}

// The one mark every stored entry carries, whole; empty when an entry is missing or marks differ.
QString storedMark()
{
    WatchFolderLocations stored;
    if (!readCurrentWatchFoldersSettings(stored))
        return {};
    QString mark;
    int count = 0;
    for (int l = 0; l < kLocations; ++l) {
        for (int e = 0; e < kEntriesPerLocation; ++e) {
            const WatchFolderEntries entries = stored.value(locationId(l));
            if (entries.count(folderOf(e)) != 1)
                return {};
            const WatchFolderEntryPtr entry = entries.value(folderOf(e));
            if (mark.isEmpty())
                mark = entry->description;
            if (entry->description != mark || entry->watchFolderSnapshot != snapshot(mark, e))
                return {};
            ++count;
        }
    }
    return count == kLocations * kEntriesPerLocation && stored.size() == kLocations ? mark : QString();
}

class WatchFolderStoreWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(QStringLiteral("VelmorantTest"));
        QCoreApplication::setApplicationName(QStringLiteral("storewriter"));
        const char* folder = std::getenv(kChildFolder);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           folder ? QString::fromLocal8Bit(folder) : mFolder.path());
    }

    QTemporaryDir mFolder;
};

// Hands every entry over one by one with the mark, changing each right after.
void updateEach(WatchFolderStoreWriter& writer, const QString& mark)
{
    for (int l = 0; l < kLocations; ++l) {
        for (int e = 0; e < kEntriesPerLocation; ++e) {
            WatchFolderEntryPtr entry = makeEntry(l, e, mark);
            writer.update(entry, StoredEntryChange::Update, {});
            // The caller goes on changing its entries: what was handed over is stored.
            entry->description = QStringLiteral("changed after");
            entry->watchFolderSnapshot.clear();
        }
    }
}

TEST_F(WatchFolderStoreWriterTest, ChangesHandedOverAreWrittenByQuitAndCoalesced)
{
    saveWatchFoldersSettings(allEntries(QStringLiteral("old")), {});
    {
        WatchFolderStoreWriter writer;
        updateEach(writer, QStringLiteral("new"));
    } // quit: the destructor writes what is pending
    EXPECT_EQ(storedMark(), "new");

    // Changes that come while a write runs go into one write after it: a write waits on the
    // store's lock, held here until every change has come, however fast the writer is.
    WatchFolderStoreWriter writer;
    {
        QLockFile held(QSettings().fileName() + QStringLiteral(".lock"));
        ASSERT_TRUE(held.lock());
        updateEach(writer, QStringLiteral("again"));
    }
    writer.flush();
    EXPECT_EQ(storedMark(), "again");
    EXPECT_LE(writer.writes(), 2u);

    // The legacy group is written too, and read when the current one holds nothing.
    QSettings().remove(QStringLiteral("WatchFolders"));
    EXPECT_EQ(storedMark(), "again");
}

TEST_F(WatchFolderStoreWriterTest, SaveTakesTheOnHoldEntriesAndFlushWaitsForTheFile)
{
    WatchFolderStoreWriter writer;
    WatchFolderLocations all = allEntries(QStringLiteral("held"));
    WatchFolderLocations held;
    held[locationId(0)] = all.take(locationId(0));
    writer.save(all, held);
    writer.flush();
    EXPECT_EQ(storedMark(), "held");
}

// Counts the timers of this thread that another thread leaves to it to delete.
class TimerDeletesLeftHere : public QObject {
public:
    TimerDeletesLeftHere() { QCoreApplication::instance()->installEventFilter(this); }
    ~TimerDeletesLeftHere() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::DeferredDelete && qobject_cast<QTimer*>(watched))
            ++count;
        return false;
    }
    int count = 0;
};

// The writer's thread ends the copies it is handed: they hold nothing of this thread that it would
// have to hand back (a timer is stopped and deleted on its own thread only).
TEST_F(WatchFolderStoreWriterTest, WhatIsHandedOverHoldsNoObjectOfTheCallersThread)
{
    TimerDeletesLeftHere deletes;
    {
        WatchFolderStoreWriter writer;
        writer.save(allEntries(QStringLiteral("saved")), allEntries(QStringLiteral("held")));
        writer.update(makeEntry(0, 0, QStringLiteral("updated")), StoredEntryChange::Update,
                      allEntries(QStringLiteral("held")));
        writer.flush();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(deletes.count, 0);
    EXPECT_FALSE(makeEntry(0, 0, QStringLiteral("x"))->storedCopy()->syncTimer);
}

// A child writes the whole store with a new mark; it is killed at a random point of the write
// (from the moment it hands the store over until it would have ended).
// Whatever the point, the store holds every entry, all of the old mark or all of the new one.
TEST_F(WatchFolderStoreWriterTest, KilledMidWriteLeavesTheOldOrTheNewStoreWhole)
{
    if (std::getenv(kChildFolder))
        GTEST_SKIP() << "in the child";
    saveWatchFoldersSettings(allEntries(QStringLiteral("m0")), {});
    ASSERT_EQ(storedMark(), "m0");

    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string filter = "--gtest_filter=WatchFolderStoreWriterTest.ChildWritesTheStore";
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    ::fcntl(said[0], F_SETFD, FD_CLOEXEC);
    // Starts a child writing the mark; returns once it begins to write, or -1.
    const auto runChild = [&](const QString& mark) {
        // Made before the fork: the child only execs.
        std::vector<std::string> variables;
        for (char** v = environ; *v; ++v)
            variables.emplace_back(*v);
        variables.push_back(std::string(kChildFolder) + "=" + mFolder.path().toStdString());
        variables.push_back(std::string(kChildMark) + "=" + mark.toStdString());
        variables.push_back(std::string(kChildSignal) + "=" + std::to_string(said[1]));
        std::vector<char*> environment;
        for (std::string& v : variables)
            environment.push_back(v.data());
        environment.push_back(nullptr);
        char* const arguments[] = {const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Quiet: its test report is not this test's.
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            ::execve(self.c_str(), arguments, environment.data());
            ::_exit(127);
        }
        pollfd entry{said[0], POLLIN, 0};
        char byte = 0;
        if (pid < 0 || ::poll(&entry, 1, 30000) != 1 || ::read(said[0], &byte, 1) != 1)
            return pid_t(-1);
        return pid;
    };

    // One whole run gives the time the write takes, and shows the child's store is read back.
    const pid_t whole = runChild(QStringLiteral("m1"));
    ASSERT_GT(whole, 0);
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    ASSERT_EQ(::waitpid(whole, &status, 0), whole);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto writeUs = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_EQ(storedMark(), "m1");

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int64_t> point(0, writeUs.count());
    QString previous = QStringLiteral("m1");
    for (int round = 2; round < 10; ++round) {
        const QString mark = QStringLiteral("m%1").arg(round);
        const pid_t pid = runChild(mark);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(point(random)));
        ::kill(pid, SIGKILL);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const QString found = storedMark();
        EXPECT_TRUE(found == previous || found == mark)
            << "round " << round << ": the store holds \"" << found.toStdString() << "\"";
        if (!found.isEmpty())
            previous = found;
    }
    // The next whole write leaves only the snapshot files its store names: one per distinct
    // snapshot (the Locations share them), none of those the killed writes left behind.
    const pid_t last = runChild(QStringLiteral("m10"));
    ASSERT_GT(last, 0);
    ASSERT_EQ(::waitpid(last, &status, 0), last);
    EXPECT_EQ(storedMark(), "m10");
    const QString snapshots = WatchFolderSnapshotFiles(QSettings().fileName()).folder();
    EXPECT_EQ(QDir(snapshots).entryList(QDir::Files | QDir::Hidden).size(), kEntriesPerLocation);
    ::close(said[0]);
    ::close(said[1]);
}

// Runs only as the child of KilledMidWrite.
TEST_F(WatchFolderStoreWriterTest, ChildWritesTheStore)
{
    const char* mark = std::getenv(kChildMark);
    if (!mark)
        GTEST_SKIP() << "runs only as a child";
    // One save: the new store is one write, which lands whole or not at all.
    WatchFolderStoreWriter writer;
    if (const char* said = std::getenv(kChildSignal)) {
        EXPECT_EQ(::write(std::atoi(said), "w", 1), 1);
    }
    writer.save(allEntries(QString::fromLocal8Bit(mark)), {});
}

} // namespace
