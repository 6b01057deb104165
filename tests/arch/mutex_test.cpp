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
    // Would wait forever if the guard had kept the lock.
    MutexGuard again(mutex);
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

TEST(Mutex, TryLockFailsOnlyWhileAnotherThreadHoldsIt)
{
    Mutex mutex;
    ASSERT_TRUE(mutex.try_lock());
    bool taken = true;
    std::thread([&] { taken = mutex.try_lock(); }).join();
    EXPECT_FALSE(taken);
    mutex.unlock();
    std::thread([&] {
        taken = mutex.try_lock();
        if (taken)
            mutex.unlock();
    }).join();
    EXPECT_TRUE(taken);
}
