/*
 * Runs posted jobs one at a time, in posting order, on a worker thread. A finished job's reply and
 * outcome go to mDone, and a wakeup has deliverDone call the reply. mLock guards both lists and
 * the two flags, while jobs and replies run outside it.
 */
#include "core/common/commandqueue.h"

#include <utility>

#include <pthread.h>

CommandQueue::CommandQueue(zx::velmorant::SharedApi api, std::chrono::milliseconds drainLimit, QObject* parent)
    : QObject(parent)
    , mApi(std::move(api))
    , mDrainLimit(drainLimit)
{
    connect(&mDoneWake, &WakeupChannel::woken, this, &CommandQueue::deliverDone);
    mThread = std::thread([this] { work(); });
}

CommandQueue::~CommandQueue()
{
    // Outcomes not delivered yet go with the queue.
    {
        std::unique_lock<std::mutex> lock(mLock);
        // An empty list is not enough: mBusy covers the job already taken off it.
        mIdle.wait_for(lock, mDrainLimit, [this] { return mJobs.empty() && !mBusy; });
        mStopping = true;
        mJobs.clear();
        // A command that still waits for its server ends at once.
        if (mBusy)
            mApi->interrupt();
    }
    mWake.notify_all();
    mThread.join();
}

void CommandQueue::post(Job job, Reply reply)
{
    {
        std::lock_guard<std::mutex> guard(mLock);
        mJobs.push_back({std::move(job), std::move(reply)});
    }
    mWake.notify_one();
}

void CommandQueue::work()
{
    pthread_setname_np(pthread_self(), "command queue");
    Queued queued;
    while (takeJob(queued)) {
        CommandOutcome outcome = queued.job(*mApi);
        {
            std::lock_guard<std::mutex> guard(mLock);
            mBusy = false;
            if (queued.reply)
                mDone.push_back({std::move(queued.reply), std::move(outcome)});
        }
        mIdle.notify_all();
        mDoneWake.wake();
    }
}

bool CommandQueue::takeJob(Queued& queued)
{
    std::unique_lock<std::mutex> lock(mLock);
    mWake.wait(lock, [this] { return mStopping || !mJobs.empty(); });
    // Stopping wins over jobs still queued.
    if (mStopping)
        return false;
    queued = std::move(mJobs.front());
    mJobs.pop_front();
    // Set under the same lock as the removal, so the destructor cannot take the queue for idle in
    // between.
    mBusy = true;
    return true;
}

void CommandQueue::deliverDone()
{
    std::deque<Done> done;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Emptied in one step, so a reply can post another command without meeting a held lock.
        done.swap(mDone);
    }
    for (Done& each : done)
        each.reply(each.outcome);
}
