#include "core/links/linkrequestwait.h"

#include "core/common/asyncapirequest.h"

#include <QDeadlineTimer>
#include <QTimer>

LinkRequestWait::LinkRequestWait(std::shared_ptr<AsyncAPIRequest> request)
    : mRequest(std::move(request))
{
}

LinkRequestWait::Outcome LinkRequestWait::run(int limitMs)
{
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &mLoop, &QEventLoop::quit);
    // Told on this thread once the request's end is handed over; QThread::finished would be
    // posted here by the ending thread, through Qt's own locks that a thread sanitizer cannot see.
    connect(mRequest.get(), &AsyncAPIRequest::completed, &mLoop, &QEventLoop::quit);
    if (!mRequest->isFinished() && !mCancelled) {
        limit.start(limitMs);
        mLoop.exec();
    }
    if (!mCancelled && mRequest->waitForEnd(QDeadlineTimer(0)))
        return Finished;
    mRequest->stop();
    return mCancelled ? Cancelled : TimedOut;
}

void LinkRequestWait::cancel()
{
    mCancelled = true;
    mLoop.quit();
}
