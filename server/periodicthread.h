#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Calls a function every interval on a thread of its own until stopped. Owns and joins its thread.
class PeriodicThread {
public:
    PeriodicThread() = default;
    ~PeriodicThread();
    PeriodicThread(const PeriodicThread&) = delete;
    PeriodicThread& operator=(const PeriodicThread&) = delete;

    void start(std::chrono::milliseconds interval, std::function<void()> tick);
    void stop();

private:
    void run(std::chrono::milliseconds interval);

    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStopping = false;
    std::function<void()> mTick;
    std::thread mThread;
};
