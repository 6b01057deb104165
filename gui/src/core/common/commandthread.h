#pragma once

#include "apiclient/API.h"
#include "core/common/commandcycle.h"
#include "core/common/handover.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <list>
#include <memory>
#include <mutex>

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

    // False once the owner is going away: commands still queued then are not run.
    bool setRunning(const zx::velmorant::SharedApi& api);
    void finish(const std::shared_ptr<Pending>& pending, CommandOutcome outcome);
    void endWait(bool wasWaiting);

    QThread mThread;
    QObject* mWorker = nullptr; // lives on mThread
    std::list<std::shared_ptr<Pending>> mPending;
    int mWaiting = 0;

    // The connection of the command running now, for the destructor's interrupt.
    std::mutex mRunningLock;
    zx::velmorant::SharedApi mRunning;
    bool mClosing = false;

    // Jobs and their outcomes cross between the threads as queued calls, and the thread's end
    // precedes the destructor's last steps.
    HandOver mHandOver;
};
