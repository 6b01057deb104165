/*
 * Runs an idle thread whose lifetime matches the object's and publishes the latest instance
 * through a static pointer.
 */
#include "placeholders/syncfolderscheduler.h"

SyncFolderScheduler* SyncFolderScheduler::sSingleton = nullptr;

SyncFolderScheduler::SyncFolderScheduler(QObject* parent) : QThread(parent)
{
    sSingleton = this;
    start();
}

SyncFolderScheduler::~SyncFolderScheduler()
{
    quit();
    // Destroying a QThread that is still running is fatal, so the destructor blocks here.
    wait();
    // A newer instance may have taken the pointer; it must survive this one's end.
    if (sSingleton == this)
        sSingleton = nullptr;
}
