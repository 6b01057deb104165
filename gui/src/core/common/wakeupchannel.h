#pragma once

#include <QObject>

class QSocketNotifier;

// Tells the thread that made it, from any thread, that something waits for it: wake() makes
// woken() come on that thread's event loop, once for any number of wakes before it came. The
// wake goes through a descriptor, not through a queued call: a thread sanitizer sees the write
// and the read that hand it over, where it cannot see Qt's own locks around its event queue.
class WakeupChannel : public QObject {
    Q_OBJECT
public:
    explicit WakeupChannel(QObject* parent = nullptr);
    ~WakeupChannel() override;
    WakeupChannel(const WakeupChannel&) = delete;
    WakeupChannel& operator=(const WakeupChannel&) = delete;

    // Any thread.
    void wake();

signals:
    void woken();

private:
    void drain();

    int mFd = -1;
    QSocketNotifier* mNotifier = nullptr;
};
