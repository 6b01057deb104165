#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of threads that run queued jobs: the background work of asynchronous commands.
// The pool owns its threads; stop() (also run by the destructor) lets the running jobs finish,
// drops the queued ones and joins every thread.
class WorkerPool {
public:
    explicit WorkerPool(size_t threadCount);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // False once the pool is stopping; the job is then not run.
    bool submit(std::function<void()> job);
    void stop();

private:
    void run();

    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mJobs;
    bool mStopping = false;
    std::vector<std::thread> mThreads;
};
