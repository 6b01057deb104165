#pragma once

#include <QEventLoop>
#include <QObject>

#include <memory>

class AsyncAPIRequest;

// Waits on the GUI thread for a link request started once. The window stays live: the caller
// shows a modal notice whose Cancel calls cancel(). After the time limit or a cancel the request
// is told to stop and left to end on its own.
class LinkRequestWait : public QObject {
    Q_OBJECT

public:
    // Long enough for a slow manifest of many files; a server that never answers still ends it.
    static constexpr int kDefaultLimitMs = 300000;

    enum Outcome { Finished, TimedOut, Cancelled };

    explicit LinkRequestWait(std::shared_ptr<AsyncAPIRequest> request);

    Outcome run(int limitMs);
    void cancel();

private:
    std::shared_ptr<AsyncAPIRequest> mRequest;
    QEventLoop mLoop;
    bool mCancelled = false;
};
