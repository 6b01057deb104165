/*
 * Turns the watched object's focus events into one signal with a flag.
 */
#include "core/locations/focuswatcher.h"

#include <QEvent>

FocusWatcher::FocusWatcher(QObject* watched)
    : QObject(watched)
{
    watched->installEventFilter(this);
}

bool FocusWatcher::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        emit focusChanged(true);
    else if (event->type() == QEvent::FocusOut)
        emit focusChanged(false);
    // Returning false lets the event go on to the watched object.
    return false;
}
