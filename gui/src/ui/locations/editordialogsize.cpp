/*
 * Gives an editor the larger size where the screen's work area allows it, and leaves the placing
 * to restoreDialogGeometry.
 */
#include "ui/locations/editordialogsize.h"

#include "ui/common/dialogs/dialoggeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

constexpr int kMarginX = 40;
constexpr int kMarginY = 20;

} // namespace

void placeEditorDialog(QWidget* dialog, QWidget* parent)
{
    const QSize base(600, 520);
    const QSize larger(650, 700);
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // The larger size needs 650 + 80 = 730 by 700 + 40 = 740; without a screen the area is 0 wide.
    const bool roomy = area.width() - 2 * kMarginX >= larger.width() && area.height() - 2 * kMarginY >= larger.height();
    restoreDialogGeometry(dialog, parent, base, roomy ? larger : QSize());
}
