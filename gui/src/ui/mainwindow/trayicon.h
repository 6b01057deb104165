#pragma once

#include "core/values/statusmessage.h"

#include <QSystemTrayIcon>

class QAction;
class QMenu;
class TransfersTrayWidget;

// The program's icon in the system tray: a menu to show, hide or quit, the transfers popup on a
// click, and a balloon for every notification. Its owner shows it.
class TrayIcon : public QSystemTrayIcon {
    Q_OBJECT
public:
    static constexpr int kBalloonTimeMs = 10000;

    explicit TrayIcon(QObject* parent);
    ~TrayIcon() override;

    // Made when first asked for: popupMade tells its owner, who fills it.
    TransfersTrayWidget* popup();
    QMenu* menu() const { return mMenu; }

    void showNotification(const StatusMessage& msg);
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void updateIcon();

signals:
    void trayIconMenuShow();
    void trayIconMenuMinimize();
    void trayIconMenuExit();
    void popupMade(TransfersTrayWidget* popup);

private:
    QMenu* mMenu = nullptr;
    TransfersTrayWidget* mPopup = nullptr;
};
