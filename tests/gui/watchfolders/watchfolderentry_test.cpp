/*
 * Checks the entry's identity hash, its expiry and its timers, together with the timing rules that
 * decide when a sync may run. The hash and the timing functions depend only on the values passed
 * in, so they are tested with fixed numbers and made-up clock times, without waiting. The two
 * timer tests deal with ownership instead: who deletes a timer, on which thread and when.
 */
#include "core/values/watchfolderentry.h"
#include "core/watchfolders/watchfoldertiming.h"
#include "core/locations/location.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

namespace {

// Fills exactly the five fields that go into the identity hash. The known digests below depend on
// these values, so changing one of them here means working out new digests.
WatchFolderEntryPtr identifiedEntry()
{
    auto entry = std::make_shared<WatchFolderEntry>();
    entry->watchLocationId = QUuid::fromString(QStringLiteral("{12345678-9ABC-DEF0-1234-56789ABCDEF0}"));
    entry->watchUserName = QStringLiteral("alice");
    entry->watchFolder = QStringLiteral("/watch");
    entry->localUserName = QStringLiteral("bob");
    entry->localFolder = QStringLiteral("/home/bob/in");
    return entry;
}

} // namespace

TEST(WatchFolderEntry, newEntryHasTheDocumentedStartingValues)
{
    const WatchFolderEntry entry;
    EXPECT_EQ(entry.localLocationId, Location::sLocalId);
    EXPECT_EQ(entry.urgency, QStringLiteral("medium"));
    EXPECT_EQ(entry.watchFolderVersion, 1u);
    EXPECT_TRUE(entry.enabledBeforeHold);
    EXPECT_EQ(entry.localApiVersion, 0);
    ASSERT_TRUE(entry.syncTimer);
    // The sync timer exists from the start but is stopped, while the retry timer is not created
    // until one is needed.
    EXPECT_FALSE(entry.syncTimer->isActive());
    EXPECT_FALSE(entry.retryTimer);
}

TEST(WatchFolderEntry, identityHashIsSignExtendedFnvOverTheFiveIdentityFields)
{
    // Known values: the digest of the braced lower-case id followed by the four texts.
    EXPECT_EQ(watchFolderHash(QByteArray()), 0xcbf29ce484222325ULL);
    // "a" is below 0x80, where sign extension changes nothing, so this is also the standard FNV-1a
    // value.
    EXPECT_EQ(watchFolderHash("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(identifiedEntry()->identityHash(), 0xf242c69415f87868ULL);
    // Outside ASCII the octets are sign-extended; standard FNV-1a would give 0x3eafe26bbb7ad6d6.
    WatchFolderEntryPtr accented = identifiedEntry();
    // The accented letter is encoded in octets of 0x80 or more. Such an octet, say 0xc3, enters
    // the XOR as 0xffffffffffffffc3 and so flips the upper bits as well.
    accented->watchFolder = QStringLiteral("/w\u00e4tch");
    EXPECT_EQ(accented->identityHash(), 0x710de9d28ad5aad6ULL);

    const uint64_t base = identifiedEntry()->identityHash();
    const std::vector<std::pair<const char*, std::function<void(WatchFolderEntry&)>>> changes = {
        {"description", [](WatchFolderEntry& e) { e.description = QStringLiteral("other"); }},
        {"direction", [](WatchFolderEntry& e) { e.direction = 1; }},
        {"patterns", [](WatchFolderEntry& e) { e.includePattern = QStringLiteral("*.mp4"); e.excludePattern = QStringLiteral("*.tmp"); }},
        {"local location", [](WatchFolderEntry& e) { e.localLocationId = QUuid::createUuid(); }},
        {"watch location", [](WatchFolderEntry& e) { e.watchLocationId = QUuid::createUuid(); }},
        {"watch user", [](WatchFolderEntry& e) { e.watchUserName = QStringLiteral("alicia"); }},
        {"watch folder", [](WatchFolderEntry& e) { e.watchFolder = QStringLiteral("/watch2"); }},
        {"local user", [](WatchFolderEntry& e) { e.localUserName = QStringLiteral("bobby"); }},
        {"local folder", [](WatchFolderEntry& e) { e.localFolder = QStringLiteral("/home/bob/out"); }},
    };
    // The names have to match the labels in the table above, because a label not found here is
    // expected to leave the hash alone. The watch location is part of the identity, the local
    // location is not.
    const std::set<std::string> identityFields = {"watch location", "watch user", "watch folder", "local user",
                                                  "local folder"};
    for (const auto& [name, change] : changes) {
        WatchFolderEntryPtr entry = identifiedEntry();
        change(*entry);
        EXPECT_EQ(entry->identityHash() != base, identityFields.count(name) > 0) << name;
    }
}

TEST(WatchFolderEntry, expiryCountsTheDurationInSixtyFourBits)
{
    const QDateTime created(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    struct Case {
        uint32_t duration;
        qint64 secondsAfterCreation;
        bool expired;
    };
    // The end itself counts as expired. In the last row 100LL keeps the product, 3153600000, from
    // overflowing an int.
    const Case cases[] = {
        {0, 1000000000, false},                 // no duration never expires
        {3600, 3599, false},                    // one second before the hour
        {3600, 3600, true},                     // exactly at the hour
        {3600, 3601, true},
        {50 * 86400, 86400, false},             // 50 days: 32-bit milliseconds would wrap to ~7 hours
        {50 * 86400, 50 * 86400, true},
        {0xffffffffu, 100LL * 365 * 86400, false}, // about 136 years
    };
    WatchFolderEntry entry;
    entry.createTime = created;
    for (const Case& c : cases) {
        entry.duration = c.duration;
        EXPECT_EQ(entry.isExpiredAt(created.addSecs(c.secondsAfterCreation)), c.expired)
            << c.duration << " s, checked after " << c.secondsAfterCreation << " s";
    }
}

TEST(WatchFolderTiming, periodsAndBackOffFollowTheInterval)
{
    using namespace watchfoldertiming;
    // The period is the interval in milliseconds, held between 5000 and the largest 32-bit int.
    // 2147483 seconds still fit as 2147483000, but 2147484 would be 2147484000 and is cut to
    // 2147483647.
    const std::pair<uint32_t, int32_t> periods[] = {
        {0, 5000}, {1, 5000}, {5, 5000}, {6, 6000}, {2147483, 2147483000}, {2147484, 2147483647}, {3000000, 2147483647},
    };
    for (const auto& [interval, period] : periods)
        EXPECT_EQ(syncTimerPeriodMs(interval), period) << interval;

    struct Backoff {
        int32_t failures;
        uint32_t interval;
        int64_t waitMs;
    };
    // The wait is the timer period doubled once per failure, at most four times. One failure at 60
    // s gives 60000 * 2 = 120000; seven at 1 s give 5000 * 16 = 80000, with both the lower limit
    // and the cap at work. The last row exceeds 32 bits, so the result has to be 64-bit.
    const Backoff backoffs[] = {
        {1, 60, 120000}, {7, 1, 80000}, {4, 10, 160000}, {2, 0, 20000}, {0, 60, 60000}, {9, 3000000, 16LL * 2147483647},
    };
    for (const Backoff& b : backoffs)
        EXPECT_EQ(syncBackoffMs(b.failures, b.interval), b.waitMs) << b.failures << " x " << b.interval;
}

TEST(WatchFolderTiming, aSyncIsQueuedOnlyWhenIdleEnabledAndPastTheBackOff)
{
    using namespace watchfoldertiming;
    struct Case {
        const char* name;
        bool enabled;
        bool busy;
        int32_t legs;
        int32_t failures;
        int64_t sinceLastAttemptMs;
        bool due;
    };
    // With an interval of 60 s and one failure the back-off is 120000 ms, so 119999 is too early
    // and 120000 is just enough. Without a failure there is no wait, even right after the last
    // attempt.
    const Case cases[] = {
        {"idle", true, false, 0, 0, 0, true},
        {"disabled", false, false, 0, 0, 0, false},
        {"busy", true, true, 0, 0, 0, false},
        {"leg in flight", true, false, 1, 0, 0, false},
        {"failed, back-off not over", true, false, 0, 1, 119999, false},
        {"failed, back-off over", true, false, 0, 1, 120000, true},
    };
    for (const Case& c : cases) {
        WatchFolderEntry entry;
        entry.interval = 60;
        entry.enabled = c.enabled;
        entry.busy = c.busy;
        entry.pendingLegs = c.legs;
        entry.failureCount = c.failures;
        entry.lastSyncAttemptMs = 1000000;
        EXPECT_EQ(maySyncNow(entry, 1000000 + c.sinceLastAttemptMs), c.due) << c.name;
    }
}

TEST(WatchFolderTiming, aRegistrationOnHoldIsRetriedTenTimesThenKeepsItsSwitch)
{
    WatchFolderEntry entry;
    entry.enabled = true;
    for (int retry = 1; retry <= 10; ++retry) {
        // Each hold switches the entry off and remembers in enabledBeforeHold that it was on.
        ASSERT_TRUE(watchfoldertiming::holdForRetry(entry)) << retry;
        EXPECT_FALSE(entry.enabled);
        EXPECT_TRUE(entry.enabledBeforeHold);
        entry.enabled = entry.enabledBeforeHold; // what the retry does before registering again
    }
    // The eleventh call is still counted, but it is refused and leaves enabled as it was, so the
    // entry is not stuck in the off state.
    EXPECT_FALSE(watchfoldertiming::holdForRetry(entry));
    EXPECT_EQ(entry.retryCount, 11);
    EXPECT_TRUE(entry.enabled);
}

TEST(WatchFolderEntry, lastReleaseOnAWorkerThreadLeavesTheTimersToTheirOwnThread)
{
    QStringList timerWarnings;
    // A message handler is a plain function pointer, so the lambda cannot capture the list and
    // reaches it through this static pointer. It has to be set before the handler is installed.
    static QStringList* sWarnings = nullptr;
    sWarnings = &timerWarnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains(QStringLiteral("Timer")) || text.contains(QStringLiteral("thread")))
            sWarnings->append(text);
    });

    auto entry = std::make_shared<WatchFolderEntry>();
    int ticks = 0;
    QObject::connect(entry->syncTimer.get(), &QTimer::timeout, [&ticks] { ++ticks; });
    // Both timers are running when the entry is released, since Qt warns when an active timer is
    // stopped from a thread other than its own.
    entry->syncTimer->start(1);
    entry->retryTimer.reset(new QTimer);
    entry->retryTimer->start(1);
    // A QPointer turns null when its object is deleted, so the test can watch the timers without
    // keeping them alive.
    const QPointer<QTimer> syncTimer = entry->syncTimer.get();
    const QPointer<QTimer> retryTimer = entry->retryTimer.get();

    // Moving the pointer leaves the worker as the only owner, which makes its reset the last
    // release.
    std::thread worker([held = std::move(entry)]() mutable { held.reset(); });
    worker.join();
    const int ticksAtRelease = ticks;
    // The wait runs this thread's event loop, where the timers live, so their deletion can happen
    // here. A timeout that was already due would also be delivered now and raise ticks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return syncTimer.isNull() && retryTimer.isNull(); }, 10000));
    EXPECT_EQ(ticks, ticksAtRelease) << "a timer of a released entry still called its slot";
    // Must come before the function ends, as the handler writes to a list that lives on this
    // stack.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(timerWarnings.isEmpty()) << timerWarnings.join(QLatin1Char('\n')).toStdString();
}

TEST(WatchFolderEntry, replacingTheRetryTimerDeletesThePreviousOne)
{
    WatchFolderEntry entry;
    entry.retryTimer.reset(new QTimer);
    const QPointer<QTimer> first = entry.retryTimer.get();
    entry.retryTimer.reset(new QTimer);
    // No event loop has run in between, so the old timer must be deleted at once when it is
    // replaced on its own thread.
    EXPECT_TRUE(first.isNull());
}
