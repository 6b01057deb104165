#include "placeholders/watchfolderswidget.h"

#include "placeholders/placeholderpage.h"

#include <QTreeView>
#include <QVBoxLayout>

WatchFoldersWidget::WatchFoldersWidget(QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* layout = buildPlaceholderPage(this, tr("WATCH FOLDERS"));
    mView = new QTreeView(this);
    mView->hide();
    layout->addWidget(mView);
}

void WatchFoldersWidget::saveWatchFoldersSettings() {}
