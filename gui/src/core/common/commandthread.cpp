/*
 * Lets the owner's thread wait for blocking commands without freezing: run() registers a Pending,
 * queues the job and sits in a nested event loop. work() executes jobs on the second thread and
 * puts each outcome in mDone; deliverDone(), woken on the owner's thread, marks the Pending
 * finished and quits its loop. mPending and mWaiting are touched by the owner's thread alone and
 * have no lock, while the two queues share mQueueLock.
 */
#include "core/common/commandthread.h"

#include <QEventLoop>

#include <pthread.h>

// Shared by the wait and its queued job, so a job that ends after its wait was given up still has
// a place for its outcome.
struct CommandThread::Pending {
    CommandOutcome outcome;
    bool finished = false;
    bool abandoned = false;
    QEventLoop* loop = nullptr;
};

CommandThread::CommandThread(QObject* parent) : QObject(parent)
{
    connect(&mDoneWake, &WakeupChannel::woken, this, &CommandThread::deliverDone);
    mThread = std::thread([this] { work(); });
}

CommandThread::~CommandThread()
{
    // The owner is going away: nobody is left to hear that its waits ended.
    blockSignals(true);
    abandon();
    {
        std::lock_guard<std::mutex> guard(mRunningLock);
        // Set under the same lock as mRunning: a command already registered is interrupted here,
        // and a later one is turned away by setRunning().
        mClosing = true;
        if (mRunning)
            mRunning->interrupt();
    }
    {
        std::lock_guard<std::mutex> guard(mQueueLock);
        mStopping = true;
    }
    mQueueWake.notify_all();
    mThread.join();
}

CommandOutcome CommandThread::run(const zx::velmorant::SharedApi& api, Job job)
{
    auto pending = std::make_shared<Pending>();
    QEventLoop loop;
    pending->loop = &loop;
    mPending.push_back(pending);
    if (mWaiting++ == 0)
        emit waitingChanged(true);

    // The job holds its own copies: a wait given up returns while the command still runs.
    {
        std::lock_guard<std::mutex> guard(mQueueLock);
        mJobs.push_back({api, std::move(job), pending});
    }
    mQueueWake.notify_one();
    // A slot on waitingChanged may already have called abandon(), and quit() does nothing to a
    // loop that has not started, so exec() would then block.
    if (!pending->finished && !pending->abandoned)
        loop.exec();

    pending->loop = nullptr;
    mPending.remove(pending);
    endWait(!pending->abandoned);
    if (mPending.empty())
        emit unwound();
    if (!pending->finished || pending->abandoned) {
        CommandOutcome given;
        given.status = CommandOutcome::Abandoned;
        return given;
    }
    return std::move(pending->outcome);
}

void CommandThread::work()
{
    pthread_setname_np(pthread_self(), "commands");
    Queued queued;
    while (takeJob(queued)) {
        CommandOutcome outcome;
        outcome.status = CommandOutcome::Abandoned;
        if (setRunning(queued.api))
            outcome = queued.job(*queued.api);
        setRunning(nullptr);
        {
            std::lock_guard<std::mutex> guard(mQueueLock);
            mDone.push_back({std::move(queued.pending), std::move(outcome)});
        }
        queued = Queued();
        mDoneWake.wake();
    }
}

bool CommandThread::takeJob(Queued& queued)
{
    std::unique_lock<std::mutex> locker(mQueueLock);
    mQueueWake.wait(locker, [this] { return mStopping || !mJobs.empty(); });
    if (mStopping)
        return false;
    queued = std::move(mJobs.front());
    mJobs.pop_front();
    return true;
}

void CommandThread::deliverDone()
{
    std::deque<Done> done;
    {
        std::lock_guard<std::mutex> guard(mQueueLock);
        done.swap(mDone);
    }
    for (Done& each : done)
        finish(each.pending, std::move(each.outcome));
}

void CommandThread::finish(const std::shared_ptr<Pending>& pending, CommandOutcome outcome)
{
    pending->outcome = std::move(outcome);
    pending->finished = true;
    if (pending->loop)
        pending->loop->quit();
}

void CommandThread::abandon()
{
    for (const std::shared_ptr<Pending>& pending : mPending) {
        // A given-up wait stays listed until its run() returns, so a second abandon() must not
        // lower mWaiting for it again.
        if (pending->abandoned)
            continue;
        pending->abandoned = true;
        if (pending->loop)
            pending->loop->quit();
        endWait(true);
    }
}

void CommandThread::endWait(bool wasWaiting)
{
    if (wasWaiting && --mWaiting == 0)
        emit waitingChanged(false);
}

bool CommandThread::setRunning(const zx::velmorant::SharedApi& api)
{
    std::lock_guard<std::mutex> guard(mRunningLock);
    mRunning = mClosing ? nullptr : api;
    return !mClosing;
}
