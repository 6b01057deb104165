#include "ui/mainwindow/applicationpages.h"

#include "ui/watchfolders/watchfoldersinstall.h"
#include "ui/common/pageregistry.h"
#include "ui/diagnostics/diagnosticsinstall.h"
#include "ui/links/linksinstall.h"
#include "ui/locations/locationsinstall.h"
#include "ui/mainwindow/loginstall.h"
#include "ui/mainwindow/welcomeinstall.h"
#include "ui/sendreceive/sendreceiveinstall.h"
#include "ui/serverconfig/serverconfiginstall.h"
#include "ui/transfers/transfersinstall.h"

namespace {

PageRegistry makeApplicationPages()
{
    PageRegistry registry;
    // Pages are created and stacked by their index; their settings are read and written in
    // this order (the transfers page reads the send-and-receive page's Locations, so after it).
    installWelcomePage(registry);
    installLocationsPage(registry);
    installSendReceivePage(registry);
    installTransfersPage(registry);
    installSharedLinksPage(registry);
    installLogPage(registry);
    installWatchFoldersPage(registry);
    installDiagnostics(registry);
    installServerConfig(registry);
    return registry;
}

} // namespace

const PageRegistry& applicationPages()
{
    static const PageRegistry registry = makeApplicationPages();
    return registry;
}
