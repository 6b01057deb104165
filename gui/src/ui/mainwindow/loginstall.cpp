/*
 * Registers the log page and the menu entry that opens it. Both reach the window only through
 * PageHost, so link clicks and the menu action end up as calls on the host.
 */
#include "ui/mainwindow/loginstall.h"

#include "ui/common/pagehost.h"
#include "ui/common/pageregistry.h"
#include "ui/mainwindow/logwidget.h"

void installLogPage(PageRegistry& registry)
{
    PageRegistry::Page page = PageRegistry::page<LogWidget>(PageHost::LogPage, u"logWidget");
    page.attach = [](QWidget* widget, PageHost& host) {
        auto* log = static_cast<LogWidget*>(widget);
        // The log widget is also the context, so the connection ends with it; the host is held by
        // reference and must outlive it.
        QObject::connect(log, &LogWidget::linkActivated, log,
                         [&host](const QString& link) { host.requestLinkAction(link); });
    };
    registry.addPage(std::move(page));
    PageRegistry::MenuAction entry = PageRegistry::menuAction(MenuPlace::Log, u"actionShowLog",
                                                              QT_TRANSLATE_NOOP("MainWindow", "&Log"),
                                                              [](PageHost& host) { host.showLogPanel(); });
    entry.shortcut = QKeySequence(QStringLiteral("Ctrl+G"));
    entry.autoRepeat = false;
    registry.addMenuAction(std::move(entry));
}
