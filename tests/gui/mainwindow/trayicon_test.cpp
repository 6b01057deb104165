/*
 * Checks the tray icon's menu, its reaction to clicks and the popup it opens. The actions and
 * activation reasons are triggered directly, so no real tray is needed, and the click test adapts
 * its expectation to whether the system has one.
 */
#include "ui/mainwindow/trayicon.h"

#include "mainwindowtestapp.h"
#include "ui/transfers/transferstraywidget.h"

#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QSignalSpy>
#include <QTest>

TEST(TrayIcon, MenuActionsEmitTheirSignalsInOrder)
{
    QObject owner;
    TrayIcon tray(&owner);
    const QList<QAction*> actions = tray.menu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Show Velmorant"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Minimize to tray"));
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Quit Velmorant"));
    EXPECT_EQ(tray.contextMenu(), tray.menu());

    QSignalSpy show(&tray, &TrayIcon::trayIconMenuShow);
    QSignalSpy minimize(&tray, &TrayIcon::trayIconMenuMinimize);
    QSignalSpy exit(&tray, &TrayIcon::trayIconMenuExit);
    // Each entry emits its own signal and no other.
    const QSignalSpy* spies[] = {&show, &minimize, &exit};
    // The counts add up over the rounds: after entry 1 the first two signals stand at one and the
    // third still at zero. A second emission or a wrong signal breaks that pattern.
    for (int i = 0; i < 3; ++i) {
        actions[i]->trigger();
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(spies[j]->count(), j <= i ? 1 : 0) << "after entry " << i << ", signal " << j;
    }
}

TEST(TrayIcon, OnlyASingleClickWithATrayTogglesThePopup)
{
    QObject owner;
    TrayIcon tray(&owner);
    const QSystemTrayIcon::ActivationReason reasons[] = {QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick,
                                                         QSystemTrayIcon::Context};
    for (auto reason : reasons) {
        tray.onActivated(reason);
        EXPECT_FALSE(tray.popup()->isVisible()) << reason;
    }
    // The first click opens the popup only where a tray exists; without one it stays hidden. The
    // second click must leave it hidden in both cases.
    tray.onActivated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(tray.popup()->isVisible(), QSystemTrayIcon::isSystemTrayAvailable());
    tray.onActivated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(tray.popup()->isVisible());
}

// Escape closes the popup like any dialog.
TEST(TrayIcon, PopupClosesOnEscape)
{
    TransfersTrayWidget popup;
    popup.show();
    // A window becomes active asynchronously after show(), so the keys wait for it.
    ASSERT_TRUE(waitFor([&] { return popup.isActiveWindow(); }, 5000));
    QTest::keyClick(&popup, Qt::Key_A);
    EXPECT_TRUE(popup.isVisible()) << "other keys leave it open";
    QTest::keyClick(&popup, Qt::Key_Escape);
    EXPECT_FALSE(popup.isVisible());
}
