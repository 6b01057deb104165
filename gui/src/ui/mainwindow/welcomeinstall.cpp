/*
 * Registers the welcome page and its menu action with the page registry. The registered callbacks
 * join the page to its host: attach forwards the page's signals to host calls, while readSettings
 * and writeSettings carry the startup choice between QSettings and the page.
 */
#include "ui/mainwindow/welcomeinstall.h"

#include "ui/common/pagehost.h"
#include "ui/common/pageregistry.h"
#include "ui/mainwindow/welcomepage.h"

#include <QCheckBox>
#include <QSettings>

void installWelcomePage(PageRegistry& registry)
{
    PageRegistry::Page page = PageRegistry::page<WelcomePage>(PageHost::WelcomePageIndex, u"welcomePage");
    page.attach = [](QWidget* widget, PageHost& host) {
        auto* welcome = static_cast<WelcomePage*>(widget);
        // The page is the context object, so the connections end with it; the host is captured by
        // reference and must outlive them.
        QObject::connect(welcome, &WelcomePage::showSendReceivePanel, welcome,
                         [&host] { host.showSendReceivePanel(); });
        QObject::connect(welcome, &WelcomePage::showTransfersPanel, welcome, [&host] { host.showTransfersPanel(); });
        QObject::connect(welcome, &WelcomePage::showLocationsPanel, welcome, [&host] { host.showLocationsPanel(); });
        QObject::connect(welcome, &WelcomePage::openPasteLinkDialog, welcome,
                         [&host] { host.requestPasteLinkDialog(); });
    };
    page.readSettings = [](QWidget* widget, PageHost&) {
        auto* welcome = static_cast<WelcomePage*>(widget);
        welcome->mShowAtStartup = QSettings().value(QStringLiteral("WelcomePage/showAtStartup"), true).toBool();
        // The box means the opposite of the flag: a stored false ticks it, and the page's
        // stateChanged handler then sets the same false again. A missing key counts as true.
        welcome->mHideWelcomePage->setChecked(!welcome->mShowAtStartup);
    };
    page.writeSettings = [](QWidget* widget) {
        const bool showAtStartup = static_cast<WelcomePage*>(widget)->mShowAtStartup;
        QSettings settings;
        // Clears the whole group, so no other key under it survives the save.
        settings.remove(QStringLiteral("WelcomePage"));
        settings.setValue(QStringLiteral("WelcomePage/showAtStartup"), showAtStartup);
    };
    registry.addPage(std::move(page));
    registry.addMenuAction(PageRegistry::menuAction(MenuPlace::WelcomePage, u"actionWelcomePage",
                                                    QT_TRANSLATE_NOOP("MainWindow", "&Welcome Page "),
                                                    [](PageHost& host) { host.showWelcomePanel(); }));
}
