#pragma once

#include <QWidget>

class QTreeView;

// Stands in for the shared-links page until it is built.
class SharedLinksWidget : public QWidget {
    Q_OBJECT
public:
    explicit SharedLinksWidget(QWidget* parent = nullptr);

    void restoreHeaderState();
    void invalidateLinks();

    QTreeView* mDownloadLinksView;
    QTreeView* mUploadLinksView;
};
