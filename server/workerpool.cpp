/*
 * Runs queued jobs on a fixed set of threads and holds each owner to a share of them. submit
 * appends a job and wakes a thread; run waits until takeRunnable hands it one, runs it without the
 * lock and gives the owner's slot back. The queue, the running counts and the stop flag are
 * guarded by mMutex.
 */
#include "server/workerpool.h"

#include <algorithm>

// Rounded down: 5 threads give a share of 2. A single thread still gives 1, since a share of 0
// would hold back every job.
WorkerPool::WorkerPool(size_t threadCount) : mShare(std::max<size_t>(1, threadCount / 2))
{
    for (size_t i = 0; i < threadCount; ++i)
        mThreads.emplace_back(&WorkerPool::run, this);
}

WorkerPool::~WorkerPool()
{
    stop();
}

bool WorkerPool::submit(const std::string& owner, std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStopping)
            return false;
        mJobs.push_back({owner, std::move(job)});
    }
    mWake.notify_one();
    return true;
}

void WorkerPool::stop()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
        mJobs.clear();
    }
    mWake.notify_all();
    for (std::thread& thread : mThreads) {
        if (thread.joinable())
            thread.join();
    }
}

bool WorkerPool::takeRunnable(std::string* owner, std::function<void()>* job)
{
    for (auto it = mJobs.begin(); it != mJobs.end(); ++it) {
        const auto running = mRunning.find(it->owner);
        // With a share of 2 and two jobs of A running, the queue A, B yields B, and A's job keeps
        // its place.
        if (running == mRunning.end() || running->second < mShare) {
            *owner = std::move(it->owner);
            *job = std::move(it->run);
            mJobs.erase(it);
            ++mRunning[*owner];
            return true;
        }
    }
    return false;
}

void WorkerPool::run()
{
    for (;;) {
        std::string owner;
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            // mStopping is tested first, so a stopping pool takes no further job.
            mWake.wait(lock, [&] { return mStopping || takeRunnable(&owner, &job); });
            if (mStopping)
                return;
        }
        job();
        // Frees what the job captured before the slot is given back, and outside the lock.
        job = nullptr;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (--mRunning[owner] == 0)
                mRunning.erase(owner);
        }
        // A job held back for its owner's share may run now.
        mWake.notify_all();
    }
}
