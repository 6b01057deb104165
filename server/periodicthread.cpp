/*
 * Runs a function on its own thread, waiting on a condition variable between calls so that stop()
 * can cut the wait short and then join.
 */
#include "server/periodicthread.h"

PeriodicThread::~PeriodicThread()
{
    stop();
}

void PeriodicThread::start(std::chrono::milliseconds interval, std::function<void()> tick)
{
    stop();
    mStopping = false;
    mTick = std::move(tick);
    mThread = std::thread(&PeriodicThread::run, this, interval);
}

void PeriodicThread::stop()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
}

void PeriodicThread::run(std::chrono::milliseconds interval)
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mWake.wait_for(lock, interval, [this] { return mStopping; })) {
        // Unlocked during the tick so that stop() can set the flag meanwhile; the predicate then
        // ends the loop without another wait.
        lock.unlock();
        mTick();
        lock.lock();
    }
}
