/*
 * Drops cached content of a window that is no longer shown, and turns the polling of file lists
 * back on when it returns. Each part is checked for null separately, so a missing page does not
 * keep the others from being released.
 */
#include "ui/mainwindow/closedwindowrelease.h"

#include "core/browser/tree/filebrowsermodel.h"
#include "core/monitor/transfersmonitor.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/browser/tree/filebrowsertreeview.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/navbarwidget.h"
#include "ui/sendreceive/sendreceivewidget.h"
#include "ui/transfers/transferdetailswidget.h"
#include "ui/transfers/transferswidget.h"

#include <QPixmapCache>

#include <string>

namespace {

void dropListings(const LocationPanel* panel)
{
    if (panel && panel->browser() && panel->browser()->fileBrowserModel())
        panel->browser()->fileBrowserModel()->dropListingCache();
}

} // namespace

void releaseClosedWindowContent(const MainWindow& window)
{
    const NavBarWidget* navBar = window.navBar();
    // Stays empty unless details are visible; their transfer is then the one whose file list
    // releaseFileLists() is told to keep.
    std::string shown;
    const TransfersWidget* transfers = navBar ? navBar->transfersWidget() : nullptr;
    if (auto* details = transfers ? transfers->findChild<TransferDetailsWidget*>() : nullptr) {
        // Details still on screen (a minimised window without a tray) keep what they show.
        if (details->isVisible())
            shown = details->transferId();
        else
            details->releaseContent();
    }
    if (TransfersMonitor* monitor = TransfersMonitor::sSingleton.get()) {
        monitor->releaseFileLists(shown);
        monitor->setFileListsWanted(false);
    }
    if (const SendReceiveWidget* page = navBar ? navBar->sendReceiveWidget() : nullptr) {
        dropListings(page->leftPanel());
        dropListings(page->rightPanel());
    }
    // The pixmap cache is shared by the whole application, so other windows also draw their
    // pixmaps anew.
    QPixmapCache::clear();
}

// Only the polling needs switching back; listings and pixmaps are refilled on use.
void restoreOpenedWindowContent()
{
    if (TransfersMonitor* monitor = TransfersMonitor::sSingleton.get())
        monitor->setFileListsWanted(true);
}
