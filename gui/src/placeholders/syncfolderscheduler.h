#pragma once

#include <QThread>

// Placeholder until the watch folders are built: the scheduler's thread with its lifecycle (it
// starts at once and is stopped and waited for on destruction), but nothing to schedule yet.
class SyncFolderScheduler : public QThread {
    Q_OBJECT
public:
    explicit SyncFolderScheduler(QObject* parent);
    ~SyncFolderScheduler() override;

    static SyncFolderScheduler* sSingleton;
};
