/*
 * Puts an icon in the system tray, turns menu choices into signals for the owner and toggles a
 * transfers popup on a click. The popup is created by the first call of popup(), which
 * onActivated() makes before using it, and is kept until the tray icon is destroyed. The icon is
 * rebuilt whenever the application reports a theme change.
 */
#include "ui/mainwindow/trayicon.h"

#include "core/monitor/transfersproxymodel.h"
#include "ui/transfers/transferstraywidget.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "widgets/src/application.h"
#include "widgets/theme/themeiconengine.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSortFilterProxyModel>

TrayIcon::TrayIcon(QObject* parent)
    : QSystemTrayIcon(parent)
{
    updateIcon();
    if (auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance()))
        connect(app, &zx::Application::themeChanged, this, &TrayIcon::updateIcon);
    connect(this, &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);

    // A QMenu can't have this non-widget object as its parent and setContextMenu() takes no
    // ownership, so the destructor disposes of it.
    mMenu = new QMenu;
    connect(mMenu->addAction(tr("Show Velmorant")), &QAction::triggered, this, &TrayIcon::trayIconMenuShow);
    connect(mMenu->addAction(tr("Minimize to tray")), &QAction::triggered, this, &TrayIcon::trayIconMenuMinimize);
    connect(mMenu->addAction(tr("Quit Velmorant")), &QAction::triggered, this, &TrayIcon::trayIconMenuExit);
    setContextMenu(mMenu);
}

TrayIcon::~TrayIcon()
{
    mMenu->deleteLater();
    // The popup has no parent; it goes with the tray icon.
    delete mPopup;
}

void TrayIcon::updateIcon()
{
    QIcon icon(new ThemeIconEngine);
    icon.addFile(QStringLiteral(":/application/logo-tray.svg"), QSize(), QIcon::Normal, QIcon::Off);
    setIcon(icon);
}

TransfersTrayWidget* TrayIcon::popup()
{
    if (!mPopup) {
        mPopup = new TransfersTrayWidget;
        // Emitted once, before the caller gets the popup, so a directly connected owner can fill
        // it first.
        emit popupMade(mPopup);
    }
    return mPopup;
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable() || reason != QSystemTrayIcon::Trigger)
        return;
    popup();
    if (mPopup->isVisible()) {
        mPopup->fadeOut();
        return;
    }
    // Filter and sort order are renewed before the height is adjusted, as the rows may have
    // changed while the popup was hidden.
    if (QSortFilterProxyModel* proxy = mPopup->proxyModel())
        proxy->invalidate();
    mPopup->adjustHeight();
    mPopup->move(geometry().topLeft());

    QScreen* screen = mPopup->screen() ? mPopup->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    // The popup starts at the icon's corner and is then fitted into the usable screen area;
    // without a valid area it stays at the corner.
    if (available.isValid()) {
        relayoutWidgetTree(mPopup);
        fitRectInScreen(mPopup, available, 0, 2);
    }
    mPopup->show();
}

void TrayIcon::showNotification(const StatusMessage& msg)
{
    showMessage(QStringLiteral("Brellow"), msg.text, QSystemTrayIcon::Information, kBalloonTimeMs);
}
