/*
 * Registers the shared links page with the page registry: its widget, the hooks that restore and
 * save its column headers, its menu action and the meta-types its requests use.
 */
#include "ui/links/linksinstall.h"

#include "core/links/linktype.h"
#include "core/links/sharedlinkinfo.h"
#include "ui/common/pagehost.h"
#include "ui/common/pageregistry.h"
#include "ui/links/downloadlinkstreeview.h"
#include "ui/links/sharedlinkswidget.h"
#include "ui/links/uploadlinkstreeview.h"

#include <QHeaderView>
#include <QSettings>

void installSharedLinksPage(PageRegistry& registry)
{
    PageRegistry::Page page = PageRegistry::page<SharedLinksWidget>(PageHost::SharedLinksPage, u"sharedLinksWidget");
    page.readSettings = [](QWidget* widget, PageHost&) {
        static_cast<SharedLinksWidget*>(widget)->restoreHeaderState();
    };
    page.writeSettings = [](QWidget* widget) {
        auto* links = static_cast<SharedLinksWidget*>(widget);
        QSettings settings;
        // restoreHeaderState reads these same two keys, so a key has to be changed in both places
        // or the saved columns are lost.
        settings.setValue(QStringLiteral("linksView/dlHeader"), links->downloadView()->header()->saveState());
        settings.setValue(QStringLiteral("linksView/ulHeader"), links->uploadView()->header()->saveState());
    };
    // page is moved from here, so its hooks have to be set before this line.
    registry.addPage(std::move(page));
    registry.addMenuAction(PageRegistry::menuAction(MenuPlace::SharedLinksManager, u"actionSharedLinkManager",
                                                    QT_TRANSLATE_NOOP("MainWindow", "Shared &Links Manager"),
                                                    [](PageHost& host) { host.showSharedLinksPanel(); }));

    // SharedLinksWidget receives both types through queued signals, whose arguments Qt copies by
    // way of their meta-types.
    registry.addMetaTypes([] {
        qRegisterMetaType<LinkType>("LinkType");
        qRegisterMetaType<SharedLinksRef>("SharedLinksRef");
    });
}
