#include "arch/Mutex.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

TEST(Mutex, ReleasedLockIsDestroyedSilently)
{
    LogCapture log;
    {
        Mutex mutex;
        mutex.lock();
        mutex.unlock();
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(Mutex, DestroyingAHeldLockAssertsOnce)
{
    LogCapture log;
    auto* mutex = new Mutex;
    mutex->lock();
    delete mutex;
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, LogLevel::Assert);
    EXPECT_NE(log.entries()[0].text.find("State::Unlocked == mState"), std::string::npos);
}

TEST(Mutex, GuardReleasesWhenAnExceptionPasses)
{
    Mutex mutex;
    try {
        MutexGuard guard(mutex);
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    // Tried from another thread: try_lock by the holder itself would be undefined.
    bool free = false;
    std::thread other([&] {
        free = mutex.try_lock();
        if (free)
            mutex.unlock();
    });
    other.join();
    EXPECT_TRUE(free);
}

TEST(Mutex, SerialisesThreads)
{
    Mutex mutex;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 100000; ++i) {
            MutexGuard guard(mutex);
            ++counter;
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 200000);
}

TEST(Mutex, TryLockTakesOnlyAFreeLockAndCountsAsHeld)
{
    Mutex mutex;
    mutex.lock();
    bool takenElsewhere = true;
    std::thread other([&] { takenElsewhere = mutex.try_lock(); });
    other.join();
    EXPECT_FALSE(takenElsewhere);
    mutex.unlock();
    other = std::thread([&] {
        takenElsewhere = mutex.try_lock();
        if (takenElsewhere)
            mutex.unlock();
    });
    other.join();
    EXPECT_TRUE(takenElsewhere);

    LogCapture log;
    auto* held = new Mutex;
    ASSERT_TRUE(held->try_lock());
    delete held; // held through try_lock: reported like any held lock
    EXPECT_EQ(log.lines().size(), 1u);
}
