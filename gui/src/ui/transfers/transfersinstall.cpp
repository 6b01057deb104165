/*
 * Registers the transfers page, its menu entry and the monitor's meta-types with the page
 * registry. Nothing is built here: the registry receives callbacks for creating the page,
 * finishing it in parts, attaching it to the host and reading or writing its settings. The
 * callbacks take a plain QWidget and cast it back, which is valid because create makes a
 * TransfersWidget.
 */
#include "ui/transfers/transfersinstall.h"

#include "core/monitor/eventlog.h"
#include "core/monitor/manifestinfo.h"
#include "core/monitor/recvtransfer.h"
#include "core/monitor/transfer.h"
#include "core/monitor/transferstatus.h"
#include "ui/common/pagehost.h"
#include "ui/common/pageregistry.h"
#include "ui/sendreceive/sendreceivewidget.h"
#include "ui/transfers/transferswidget.h"

void installTransfersPage(PageRegistry& registry)
{
    PageRegistry::Page page = PageRegistry::page<TransfersWidget>(PageHost::TransfersPage, u"transfersWidget");
    // The details widgets take as long as the rest of the page: they are parts of their own.
    page.create = [](QWidget* parent) -> QWidget* {
        return new TransfersWidget(parent, TransfersWidget::Build::InParts);
    };
    // The steps left open by Build::InParts, with completeBuild as the closing one.
    page.laterParts = {
        [](QWidget* widget) { static_cast<TransfersWidget*>(widget)->makeOutgoingDetails(); },
        [](QWidget* widget) { static_cast<TransfersWidget*>(widget)->completeBuild(); },
    };
    page.attach = [](QWidget* widget, PageHost& host) {
        auto* transfers = static_cast<TransfersWidget*>(widget);
        transfers->setModels(host.transfersModel(), host.recvTransfersModel());
        // The page is both sender and context, so the connection ends with it. The host is
        // captured by reference and must outlive the page.
        QObject::connect(transfers, &TransfersWidget::showSendReceivePanel, transfers,
                         [&host] { host.showSendReceivePanel(); });
    };
    // The Locations of the send-and-receive page's panels are the default monitored ones.
    page.readSettings = [](QWidget* widget, PageHost& host) {
        static_cast<TransfersWidget*>(widget)->readSettings(host.sendReceiveWidget()->panelLocations());
    };
    page.writeSettings = [](QWidget* widget) { static_cast<TransfersWidget*>(widget)->writeSettings(); };
    // The page is moved away here, so its callbacks have to be set above this line.
    registry.addPage(std::move(page));
    // QT_TRANSLATE_NOOP only marks the text for translation in the MainWindow context; it is still
    // the source text when passed on.
    PageRegistry::MenuAction entry = PageRegistry::menuAction(MenuPlace::TransferManager, u"actionTransferMonitor",
                                                              QT_TRANSLATE_NOOP("MainWindow", "&Transfer Manager"),
                                                              [](PageHost& host) { host.showTransfersPanel(); });
    entry.shortcut = QKeySequence(QStringLiteral("Ctrl+T"));
    registry.addMenuAction(std::move(entry));

    registry.addMetaTypes([] {
        // Queued signals look their argument types up by name, so each name has to be spelled as
        // in the signal and slot signatures.
        qRegisterMetaType<quint64>("monitor::MonitorId");
        qRegisterMetaType<monitor::Status>("monitor::Status");
        qRegisterMetaType<monitor::TransfersRef>("monitor::TransfersRef");
        qRegisterMetaType<monitor::RecvTransfersRef>("monitor::RecvTransfersRef");
        qRegisterMetaType<monitor::ManifestFilesRef>("monitor::ManifestFilesRef");
        qRegisterMetaType<monitor::EventLogRef>("monitor::EventLogRef");
    });
}
