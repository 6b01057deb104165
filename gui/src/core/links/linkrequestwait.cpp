#include "core/links/linkrequestwait.h"

#include "core/common/asyncapirequest.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

bool LinkRequestWait::finished(const std::shared_ptr<AsyncAPIRequest>& request, int limitMs)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(request.get(), &QThread::finished, &loop, &QEventLoop::quit);
    if (!request->isFinished()) {
        limit.start(limitMs);
        // The dialogs are closed and the window dimmed: nothing the user does may start a second
        // request meanwhile.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (request->isFinished() || request->wait(QDeadlineTimer(0)))
        return true;
    request->stop();
    return false;
}
