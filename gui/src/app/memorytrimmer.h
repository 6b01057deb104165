#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Gives memory the program has freed back to the system, once a while. A day's large listings,
// file lists and reports are freed when their windows close, but the allocator keeps the freed
// pages (in every worker thread's arena too), so without this the resident size only grows. Its
// own thread, so the walk over the heap never holds up the window; stopped when destroyed.
class MemoryTrimmer {
public:
    explicit MemoryTrimmer(std::chrono::milliseconds interval = std::chrono::seconds(30));
    ~MemoryTrimmer();
    MemoryTrimmer(const MemoryTrimmer&) = delete;
    MemoryTrimmer& operator=(const MemoryTrimmer&) = delete;

    // Trims on the trimmer's thread now rather than at the next period, as when a window has
    // just let go of its content.
    void trimSoon();

private:
    void run();

    const std::chrono::milliseconds mInterval;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStopping = false;
    bool mTrimAsked = false;
    std::thread mThread;
};
