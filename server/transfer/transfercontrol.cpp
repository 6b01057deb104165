/*
 * Lets commands pause, resume or cancel a job that runs on another thread. Both flags sit under
 * mMutex, and resume() and cancel() signal mChanged so that a waiting job looks at them again.
 * Cancellation is not undone by resume().
 */
#include "server/transfer/transfercontrol.h"

void TransferControl::suspend()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSuspended = true;
}

void TransferControl::resume()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mSuspended = false;
    }
    mChanged.notify_all();
}

void TransferControl::cancel(const std::string& reason)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mCancelled)
            mReason = reason;
        mCancelled = true;
    }
    mChanged.notify_all();
}

bool TransferControl::suspended() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSuspended;
}

bool TransferControl::cancelled() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCancelled;
}

std::string TransferControl::cancelReason() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mReason;
}

bool TransferControl::checkpoint()
{
    std::unique_lock<std::mutex> lock(mMutex);
    // Cancellation ends the wait too, or a suspended job could not be stopped.
    mChanged.wait(lock, [this] { return mCancelled || !mSuspended; });
    return !mCancelled;
}

// A resume signals mChanged as well, but the predicate tests cancellation alone, so the sleep then
// goes on for the time left.
bool TransferControl::sleepFor(std::chrono::steady_clock::duration duration)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait_for(lock, duration, [this] { return mCancelled; });
    return !mCancelled;
}

bool TransferControl::waitForResume(std::chrono::steady_clock::duration duration)
{
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, duration, [this] { return mCancelled || !mSuspended; });
}
