#include "placeholders/sharedlinkswidget.h"

#include "placeholders/placeholderpage.h"

#include <QHeaderView>
#include <QSettings>
#include <QTreeView>
#include <QVBoxLayout>

SharedLinksWidget::SharedLinksWidget(QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* layout = buildPlaceholderPage(this, tr("SHARED LINKS"));
    mDownloadLinksView = new QTreeView(this);
    mUploadLinksView = new QTreeView(this);
    for (QTreeView* view : {mDownloadLinksView, mUploadLinksView}) {
        view->hide();
        layout->addWidget(view);
    }
}

void SharedLinksWidget::restoreHeaderState()
{
    QSettings settings;
    // A missing setting yields an empty array, which leaves the header unchanged.
    mDownloadLinksView->header()->restoreState(settings.value(QStringLiteral("linksView/dlHeader")).toByteArray());
    mUploadLinksView->header()->restoreState(settings.value(QStringLiteral("linksView/ulHeader")).toByteArray());
}

void SharedLinksWidget::invalidateLinks() {}
