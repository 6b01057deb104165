#pragma once

#include "apiclient/API.h"
#include "core/common/commandcycle.h"
#include "core/common/wakeupchannel.h"

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Commands on one connection that the caller does not wait for: they run one at a time, in the
// order given, on a thread of the queue's own, and each outcome comes back to the owner's thread.
// Deleting the queue lets the commands already given finish for a short while, then interrupts
// the connection of one still waiting for its server and drops the rest.
class CommandQueue : public QObject {
    Q_OBJECT
public:
    using Job = std::function<CommandOutcome(zx::velmorant::API&)>;
    using Reply = std::function<void(const CommandOutcome&)>;

    explicit CommandQueue(zx::velmorant::SharedApi api, std::chrono::milliseconds drainLimit = std::chrono::seconds(2),
                          QObject* parent = nullptr);
    ~CommandQueue() override;

    // Queues the job; reply, when given, runs on the owner's thread with its outcome.
    void post(Job job, Reply reply = {});

private:
    struct Queued {
        Job job;
        Reply reply;
    };
    struct Done {
        Reply reply;
        CommandOutcome outcome;
    };

    void work();
    bool takeJob(Queued& queued);
    void deliverDone();

    const zx::velmorant::SharedApi mApi;
    const std::chrono::milliseconds mDrainLimit;

    std::mutex mLock;
    std::condition_variable mWake;
    std::condition_variable mIdle;
    std::deque<Queued> mJobs;
    std::deque<Done> mDone;
    bool mBusy = false;
    bool mStopping = false;
    // From the thread to the owner: jobs ended. Their outcomes cross in mDone under mLock.
    WakeupChannel mDoneWake;

    // A plain thread, joined by the destructor.
    std::thread mThread;
};
