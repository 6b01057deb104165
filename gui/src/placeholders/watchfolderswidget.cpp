#include "placeholders/watchfolderswidget.h"

#include "placeholders/placeholderpage.h"
#include "ui/common/pagehost.h"

#include <QTreeView>
#include <QVBoxLayout>

WatchFoldersWidget::WatchFoldersWidget(QWidget* parent)
    : QWidget(parent)
    , mHost(PageHost::of(this))
{
    QVBoxLayout* layout = buildPlaceholderPage(this, tr("WATCH FOLDERS"));
    mView = new QTreeView(this);
    mView->hide();
    layout->addWidget(mView);
}

void WatchFoldersWidget::saveWatchFoldersSettings() {}
