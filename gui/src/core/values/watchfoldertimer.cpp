/*
 * Chooses between immediate and deferred deletion by comparing the timer's thread with the one
 * releasing it.
 */
#include "core/values/watchfoldertimer.h"

#include <QThread>
#include <QTimer>

void WatchFolderTimerDeleter::operator()(QTimer* timer) const
{
    if (!timer)
        return;
    if (timer->thread() == QThread::currentThread()) {
        delete timer;
        return;
    }
    timer->disconnect();
    timer->deleteLater();
}
