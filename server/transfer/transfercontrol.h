#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

// How commands steer a running transfer job: suspension and cancellation, checked by the job
// between two pieces of work. Every wait here ends at once on cancellation.
class TransferControl {
public:
    void suspend();
    void resume();
    // The first reason given wins.
    void cancel(const std::string& reason);

    bool suspended() const;
    bool cancelled() const;
    std::string cancelReason() const;

    // Blocks while suspended; false once cancelled.
    bool checkpoint();
    // Sleeps, waking early on cancellation; false once cancelled.
    bool sleepFor(std::chrono::steady_clock::duration duration);
    // Waits up to duration for a resume (or cancellation); true when no longer suspended.
    bool waitForResume(std::chrono::steady_clock::duration duration);

private:
    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    bool mSuspended = false;
    bool mCancelled = false;
    std::string mReason;
};
