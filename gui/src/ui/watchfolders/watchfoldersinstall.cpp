/*
 * Adds the watch-folders page to the registry, together with its settings callbacks, the menu
 * action that shows it and the meta-types its signals carry. The read and write callbacks share
 * one settings key, so the header layout saved by the one is what the other restores.
 */
#include "ui/watchfolders/watchfoldersinstall.h"

#include "core/values/watchfolderentry.h"
#include "core/values/watchfolderentrystream.h"
#include "core/values/watchfoldermutableproperties.h"
#include "ui/watchfolders/watchfolderstreeview.h"
#include "ui/watchfolders/list/watchfolderslist.h"
#include "ui/watchfolders/watchfolderswidget.h"
#include "ui/common/pagehost.h"
#include "ui/common/pageregistry.h"

#include <QHash>
#include <QHeaderView>
#include <QSettings>
#include <QTreeView>

#include <algorithm>

namespace {

const QString kHeaderKey = QStringLiteral("watchFoldersView/viewHeader");

} // namespace

void installWatchFoldersPage(PageRegistry& registry)
{
    // Last in the stack: its constructor reaches the send-and-receive page through the bar.
    PageRegistry::Page page = PageRegistry::page<WatchFoldersWidget>(PageHost::WatchFoldersPage, u"watchFoldersWidget");
    page.readSettings = [](QWidget* widget, PageHost&) {
        QHeaderView* header = static_cast<WatchFoldersWidget*>(widget)->mList->view()->header();
        const QVariant headerState = QSettings().value(kHeaderKey);
        // With nothing stored yet, the header keeps the order it was built with.
        if (headerState.isValid())
            header->restoreState(headerState.toByteArray());
        // A saved header state carries its own resize mode and movable flag, so both are set after
        // the restore; set earlier, they could be overwritten by an old state.
        header->setSectionResizeMode(QHeaderView::Interactive);
        header->setSectionsMovable(true);
        // Every title shows whole: a column is never narrower than its header's text.
        for (int section = 0; section < header->count(); ++section)
            header->resizeSection(section, std::max(header->sectionSize(section), header->sectionSizeHint(section)));
    };
    page.writeSettings = [](QWidget* widget) {
        auto* watchFolders = static_cast<WatchFoldersWidget*>(widget);
        // The header layout goes to QSettings, the entries to their own store, so closing the page
        // takes two separate writes.
        QSettings().setValue(kHeaderKey, watchFolders->mList->view()->header()->saveState());
        watchFolders->saveWatchFoldersSettings();
    };
    registry.addPage(std::move(page));
    registry.addMenuAction(PageRegistry::menuAction(MenuPlace::WatchFoldersManager, u"actionWatchFoldersManager",
                                                    QT_TRANSLATE_NOOP("MainWindow", "&Watch Folders Manager"),
                                                    [](PageHost& host) { host.showWatchFoldersPanel(); }));

    registry.addMetaTypes([] {
        // A queued connection copies its arguments through the meta-type system, and the
        // scheduler's results reach the page that way. The names carry the widget's class because
        // it declares aliases for both types.
        qRegisterMetaType<WatchFolderEntryPtr>("WatchFoldersWidget::WatchFolderEntryPtr");
        qRegisterMetaType<WatchFolderMutableProperties>("WatchFoldersWidget::WatchFolderMutableProperties");
        qRegisterMetaType<QHash<QString, qulonglong>>("QHash<QString,qulonglong>");
        qRegisterMetaType<QHash<qulonglong, qulonglong>>("QHash<qulonglong,qulonglong>");
    });
}
