#include "core/common/statushub.h"

#include <QCoreApplication>
#include <QPointer>

StatusHub::StatusHub(QObject* parent) : QObject(parent) {}

StatusHub* StatusHub::instance()
{
    // Parented to the application object so it goes with it; a new application gets a new hub.
    static QPointer<StatusHub> hub;
    if (!hub)
        hub = new StatusHub(QCoreApplication::instance());
    return hub;
}
