#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of threads that run queued jobs: the background work of asynchronous commands.
// Each job has an owner (a user, or a connection before its login); one owner never runs on more
// than half the threads at once, so others always find a worker. The pool owns its threads;
// stop() (also run by the destructor) lets the running jobs finish (long ones watch the server's
// stop request), drops the queued ones and joins every thread.
class WorkerPool {
public:
    explicit WorkerPool(size_t threadCount);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // False once the pool is stopping; the job is then not run.
    bool submit(const std::string& owner, std::function<void()> job);
    void stop();

private:
    void run();
    // The first queued job whose owner is below its share, taken off the queue; false if none.
    bool takeRunnable(std::string* owner, std::function<void()>* job);

    struct Job {
        std::string owner;
        std::function<void()> run;
    };

    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<Job> mJobs;
    std::map<std::string, size_t> mRunning; // owner -> jobs running now
    size_t mShare = 1;
    bool mStopping = false;
    std::vector<std::thread> mThreads;
};
