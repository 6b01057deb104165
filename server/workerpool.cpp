#include "server/workerpool.h"

WorkerPool::WorkerPool(size_t threadCount)
{
    for (size_t i = 0; i < threadCount; ++i)
        mThreads.emplace_back(&WorkerPool::run, this);
}

WorkerPool::~WorkerPool()
{
    stop();
}

bool WorkerPool::submit(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStopping)
            return false;
        mJobs.push_back(std::move(job));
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

void WorkerPool::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mWake.wait(lock, [this] { return mStopping || !mJobs.empty(); });
            if (mStopping)
                return;
            job = std::move(mJobs.front());
            mJobs.pop_front();
        }
        job();
    }
}
