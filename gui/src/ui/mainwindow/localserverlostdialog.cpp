/*
 * Shows a fatal message with one way out and then closes the application's windows. The dialog is
 * sized and placed before exec(), which blocks until the user dismisses it.
 */
#include "ui/mainwindow/localserverlostdialog.h"

#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "widgets/src/application.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

namespace {

// 300 x 150 on the centre of the main window's central widget (or of the screen), kept inside
// the screen's available area.
void placeDialog(MessageDialog& dialog)
{
    relayoutWidgetTree(&dialog);
    dialog.setGeometry(0, 0, 300, 150);
    QWidget* anchor = nullptr;
    if (QMainWindow* window = zx::Application::mainWindow())
        anchor = window->centralWidget();
    QScreen* screen = anchor && anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // Without a usable screen area the dialog keeps its 300 x 150 size at the origin.
    if (!area.isValid())
        return;
    const QPoint centre = anchor ? anchor->mapToGlobal(anchor->rect().center()) : area.center();
    QRect geometry = dialog.geometry();
    // Moves without resizing: a centre of (960, 540) puts the top left corner at (811, 466). The
    // fit below comes last, as a window near a screen edge can push the dialog outside.
    geometry.moveCenter(centre);
    dialog.setGeometry(geometry);
    fitRectInScreen(&dialog, area, 40, 20);
}

} // namespace

void showLocalServerLostDialog()
{
    MessageDialog dialog(QObject::tr("Local Server Disconnected"),
                         QStringLiteral("<p>%1</p><p>%2</p>")
                             .arg(QObject::tr("A problem has been encountered with the Velmorant Local server."),
                                  QObject::tr("The application must now shut down.")));
    dialog.mFrame->mBanner->mKind = DialogBanner::Kind::Fatal;
    dialog.mFrame->mBanner->updateStyle(false);
    dialog.setOkOnly();
    dialog.setButtonText(QDialogButtonBox::Yes, QObject::tr("Sorry"));
    placeDialog(dialog);
    // The result is ignored because there is no choice to make: however the dialog ends, the
    // windows close.
    dialog.exec();
    QApplication::closeAllWindows();
}
