/*
 * Describes the send-and-receive page to the registry as callbacks, and adds its menu action and a
 * meta-type. The page is created without its panels, then completed by the later parts in their
 * listed order. The callbacks cast the plain QWidget back to SendReceiveWidget, which holds
 * because create returns that type. The settings callbacks use both panels and the jobs, so they
 * need a completed page.
 */
#include "ui/sendreceive/sendreceiveinstall.h"

#include "apiclient/FileSrcData.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/common/pagehost.h"
#include "ui/common/pageregistry.h"
#include "ui/links/sharedlinkswidget.h"
#include "ui/sendreceive/sendreceivewidget.h"

#include <QSettings>
#include <QSplitter>

void installSendReceivePage(PageRegistry& registry)
{
    PageRegistry::Page page = PageRegistry::page<SendReceiveWidget>(PageHost::SendReceivePage, u"sendReceiveWidget");
    // Each Location panel takes as long as the rest of the page: they are parts of their own.
    page.create = [](QWidget* parent) -> QWidget* {
        return new SendReceiveWidget(parent, SendReceiveWidget::Build::InParts);
    };
    // The order matters: completeBuild hands both panels to the jobs and connects them, so it must
    // come last.
    page.laterParts = {
        [](QWidget* widget) { static_cast<SendReceiveWidget*>(widget)->makeLeftPanel(); },
        [](QWidget* widget) { static_cast<SendReceiveWidget*>(widget)->makeRightPanel(); },
        [](QWidget* widget) { static_cast<SendReceiveWidget*>(widget)->completeBuild(); },
    };
    // If the host has no links page, the cast gives null and new links are simply not announced to
    // it.
    page.attach = [](QWidget* widget, PageHost& host) {
        auto* sendReceive = static_cast<SendReceiveWidget*>(widget);
        // A new link makes the links page reload its lists when it is next shown.
        if (auto* links = qobject_cast<SharedLinksWidget*>(host.page(PageHost::SharedLinksPage)))
            QObject::connect(sendReceive, &SendReceiveWidget::sharedLinkCreated, links,
                             &SharedLinksWidget::invalidateLinks);
        // The lambda keeps a reference to the host, which must therefore outlive the page.
        QObject::connect(sendReceive, &SendReceiveWidget::uploadToSharedPath, sendReceive,
                         [&host] { host.requestUploadToSharedPath(); });
    };
    page.readSettings = [](QWidget* widget, PageHost&) { static_cast<SendReceiveWidget*>(widget)->readSettings(); };
    page.writeSettings = [](QWidget* widget) {
        auto* sendReceive = static_cast<SendReceiveWidget*>(widget);
        QSettings settings;
        // These keys have to match the ones SendReceiveWidget::readSettings reads.
        settings.setValue(QStringLiteral("panelSplitter"), sendReceive->splitter()->saveState());
        sendReceive->leftPanel()->saveState(settings, QStringLiteral("left"));
        sendReceive->rightPanel()->saveState(settings, QStringLiteral("right"));
        settings.setValue(SendReceiveWidget::startTransferImmediatelyKey().toString(),
                          sendReceive->startImmediately());
    };
    // The page description is moved from here and must not be used afterwards.
    registry.addPage(std::move(page));
    registry.addMenuAction(PageRegistry::menuAction(MenuPlace::SendReceive, u"actionSendReceive",
                                                    QT_TRANSLATE_NOOP("MainWindow", "&Send && Receive"),
                                                    [](PageHost& host) { host.showSendReceivePanel(); }));

    registry.addMetaTypes(
        [] { qRegisterMetaType<zx::velmorant::FileDestMappingRef>("zx::velmorant::FileDestMappingRef"); });
}
