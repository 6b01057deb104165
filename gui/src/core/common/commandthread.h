#pragma once

#include "apiclient/API.h"
#include "core/common/commandcycle.h"
#include "core/common/wakeupchannel.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

class QEventLoop;

// The thread on which a GUI-thread owner's commands run, one at a time in the order given,
// while the owner waits for each in a local event loop: the window keeps painting, its timers
// and queued signals keep running, however long a server takes to answer. The owner keeps the
// order of its calls and must expect other work of its own thread to run during a wait.
class CommandThread : public QObject {
    Q_OBJECT
public:
    using Job = std::function<CommandOutcome(zx::velmorant::API&)>;

    explicit CommandThread(QObject* parent = nullptr);
    // Interrupts the connection of a command still running, so the thread ends at once.
    ~CommandThread() override;

    // Runs the job on the thread and returns its outcome once it has ended; Abandoned when the
    // wait was given up first (abandon, or the application quitting its event loops).
    CommandOutcome run(const zx::velmorant::SharedApi& api, Job job);
    // Gives up every wait at once; the commands themselves end on their own.
    void abandon();
    // Whether a wait is in progress that was not given up.
    bool waiting() const { return mWaiting > 0; }
    // Whether a wait, given up or not, has yet to return to its caller.
    bool inWait() const { return !mPending.empty(); }

signals:
    void waitingChanged(bool waiting);
    // The last wait has returned to its caller.
    void unwound();

private:
    struct Pending;
    struct Queued {
        zx::velmorant::SharedApi api;
        Job job;
        std::shared_ptr<Pending> pending;
    };
    struct Done {
        std::shared_ptr<Pending> pending;
        CommandOutcome outcome;
    };

    // False once the owner is going away: commands still queued then are not run.
    bool setRunning(const zx::velmorant::SharedApi& api);
    // The thread: runs the queued jobs in order until the owner goes away.
    void work();
    // On the thread: the next job, or false once the owner is going away.
    bool takeJob(Queued& queued);
    // On the owner's thread: gives the ended jobs' outcomes to their waits.
    void deliverDone();
    void finish(const std::shared_ptr<Pending>& pending, CommandOutcome outcome);
    void endWait(bool wasWaiting);

    std::list<std::shared_ptr<Pending>> mPending;
    int mWaiting = 0;

    // The connection of the command running now, for the destructor's interrupt.
    std::mutex mRunningLock;
    zx::velmorant::SharedApi mRunning;
    bool mClosing = false;

    std::mutex mQueueLock;
    std::condition_variable mQueueWake;
    std::deque<Queued> mJobs;
    std::deque<Done> mDone;
    bool mStopping = false;
    // From the thread to the owner: jobs ended. Their outcomes cross in mDone under mQueueLock
    // and the word through a descriptor, both seen by a thread sanitizer, unlike a queued call.
    WakeupChannel mDoneWake;

    // A plain thread, joined by the destructor: its end is seen by a thread sanitizer, which Qt's
    // thread ends are not.
    std::thread mThread;
};
