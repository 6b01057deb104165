#pragma once

#include "core/common/handover.h"
#include "core/common/wakeupchannel.h"

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

class QThread;

// Calls a worker thread leaves for the thread that made this object, run there in the order they
// were posted. What a call carries crosses under this object's own lock and the owner is woken
// through a WakeupChannel, so a thread sanitizer sees the hand-over, where it cannot see Qt's
// own locks around a queued signal's arguments.
class OwnerCalls : public QObject {
    Q_OBJECT
public:
    explicit OwnerCalls(QObject* parent = nullptr);
    ~OwnerCalls() override;

    // Any thread.
    void post(std::function<void()> call);
    // Any thread: emits the sender's signal with copies of these arguments on the owner's thread.
    template <typename Sender, typename... Params, typename... Args>
    void emitSignal(Sender* sender, void (Sender::*signal)(Params...), Args&&... args)
    {
        post([sender, signal, ... held = std::decay_t<Args>(std::forward<Args>(args))] {
            (sender->*signal)(held...);
        });
    }
    // Owner's thread: runs every call waiting now, oldest first; also called by the wakeup.
    void runPending();
    // Owner's thread, before the thread starts: as it ends, posts last behind everything it
    // posted, then publishes end, so that a wait for the thread before end.receive() covers the
    // post.
    void postAtEnd(QThread* thread, HandOver& end, std::function<void()> last);
    // The calling thread's last step, once no event loop runs to take the wakeups: runs what every
    // queue owned by this thread still holds (ends posted there delete their objects).
    static void runAllPendingHere();

private:
    // One at a time, so that a call that spins an event loop leaves the rest in order.
    std::function<void()> takeOne();
    static bool runAllHere(OwnerCalls* calls);

    std::mutex mMutex;
    std::deque<std::function<void()>> mCalls;
    WakeupChannel mWake;
};
