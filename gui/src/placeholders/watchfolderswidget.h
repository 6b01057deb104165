#pragma once

#include <QWidget>

class PageHost;
class QTreeView;

// Stands in for the watch-folders page until it is built.
class WatchFoldersWidget : public QWidget {
    Q_OBJECT
public:
    explicit WatchFoldersWidget(QWidget* parent = nullptr);

    void saveWatchFoldersSettings();
    // The navigation bar that holds this page; its send-and-receive page starts the syncs.
    PageHost* host() const { return mHost; }

    QTreeView* mView;

private:
    PageHost* mHost = nullptr;
};
