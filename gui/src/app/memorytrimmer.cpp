/*
 * Runs one thread that waits for its interval, a request or destruction, with both flags guarded
 * by one mutex.
 */
#include "app/memorytrimmer.h"

#include <malloc.h>

// The thread starts here, so mThread is declared last: run() needs the other members ready.
MemoryTrimmer::MemoryTrimmer(std::chrono::milliseconds interval) : mInterval(interval), mThread([this] { run(); })
{
}

MemoryTrimmer::~MemoryTrimmer()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mWake.notify_all();
    mThread.join();
}

void MemoryTrimmer::trimSoon()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mTrimAsked = true;
    }
    mWake.notify_all();
}

void MemoryTrimmer::run()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mWake.wait_for(lock, mInterval, [this] { return mStopping || mTrimAsked; });
        if (mStopping)
            return;
        // Cleared before unlocking, so a request made during a trim brings another round.
        mTrimAsked = false;
        lock.unlock();
        // Free pages inside the heaps go back too, not only those at the top.
        malloc_trim(0);
        lock.lock();
    }
}
