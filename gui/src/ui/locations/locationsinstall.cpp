/*
 * Registers the Locations page, its menu action and the meta-types its requests need with the
 * given PageRegistry. Nothing is shown here: the lambdas are stored and act later on the widget or
 * host passed to them.
 */
#include "ui/locations/locationsinstall.h"

#include "core/locations/serverdiscovery.h"
#include "ui/common/pagehost.h"
#include "ui/common/pageregistry.h"
#include "ui/locations/locationeditorwidget.h"

#include <QUuid>

void installLocationsPage(PageRegistry& registry)
{
    PageRegistry::Page page =
        PageRegistry::page<LocationEditorWidget>(PageHost::LocationsPage, u"locationEditorWidget");
    // The cast holds because the page is declared for LocationEditorWidget above. The editor is
    // also the context object, so the connections end with it, but host is captured by reference
    // and must outlive the editor.
    page.attach = [](QWidget* widget, PageHost& host) {
        auto* editor = static_cast<LocationEditorWidget*>(widget);
        QObject::connect(editor, &LocationEditorWidget::createNewLocation, editor,
                         [&host] { host.requestNewLocation(); });
        QObject::connect(editor, &LocationEditorWidget::importLocation, editor,
                         [&host] { host.requestImportLocation(); });
        QObject::connect(editor, &LocationEditorWidget::discoverLocation, editor,
                         [&host] { host.requestDiscoverLocation(); });
    };
    page.readSettings = [](QWidget* widget, PageHost&) {
        static_cast<LocationEditorWidget*>(widget)->restoreHeaderState();
    };
    page.writeSettings = [](QWidget* widget) { static_cast<LocationEditorWidget*>(widget)->saveHeaderState(); };
    registry.addPage(std::move(page));
    PageRegistry::MenuAction entry = PageRegistry::menuAction(MenuPlace::LocationManager, u"actionLocationManager",
                                                              QT_TRANSLATE_NOOP("MainWindow", "Location &Manager"),
                                                              [](PageHost& host) { host.showLocationsPanel(); });
    entry.shortcut = QKeySequence(QStringLiteral("Ctrl+L"));
    registry.addMenuAction(std::move(entry));

    registry.addMetaTypes([] {
        // The names are given as the signals spell them, aliases included, so that lookup by type
        // name finds them.
        qRegisterMetaType<QUuid>("Location::ID");
        qRegisterMetaType<ServerDiscoveryRequest::ServerMapRef>("ServerDiscoveryRequest::ServerMapRef");
    });
}
