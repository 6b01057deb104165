#pragma once

#include <QWidget>

class QTreeView;

// Stands in for the watch-folders page until it is built.
class WatchFoldersWidget : public QWidget {
    Q_OBJECT
public:
    explicit WatchFoldersWidget(QWidget* parent = nullptr);

    void saveWatchFoldersSettings();

    QTreeView* mView;
};
