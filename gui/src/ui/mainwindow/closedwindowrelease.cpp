#include "ui/mainwindow/closedwindowrelease.h"

#include "core/monitor/transfersmonitor.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/navbarwidget.h"
#include "ui/transfers/transferswidget.h"

#include <QPixmapCache>

#include <string>

void releaseClosedWindowContent(const MainWindow& window)
{
    std::string shown;
    if (TransfersWidget* transfers = window.navBar() ? window.navBar()->transfersWidget() : nullptr)
        shown = transfers->releaseHiddenDetails();
    if (TransfersMonitor* monitor = TransfersMonitor::sSingleton.get())
        monitor->releaseFileLists(shown);
    QPixmapCache::clear();
}
