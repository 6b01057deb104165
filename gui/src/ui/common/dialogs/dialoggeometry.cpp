/*
 * Places a dialog in steps that each build on the widget's current geometry: settle the layouts,
 * apply a size, centre, then clamp to the screen. Clamping comes last because centring on a parent
 * near a screen edge can push the dialog outside.
 */
#include "ui/common/dialogs/dialoggeometry.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace {

constexpr int kMarginX = 40;
constexpr int kMarginY = 20;
// A remembered size is used only when it leaves this much of the screen free.
constexpr int kSavedSizeSpareWidth = 80;
constexpr int kSavedSizeSpareHeight = 40;

bool isUsable(const QSize& size)
{
    return size.width() > 0 && size.height() > 0;
}

// The parent's screen decides, so a dialog opens on the monitor its parent is on. With no screen
// at all the result is an empty rectangle, on which the caller gives up.
QRect availableAreaFor(QWidget* dialog, QWidget* parent)
{
    QWidget* reference = parent != nullptr ? parent : dialog;
    QScreen* screen = reference->screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

QPoint globalCenter(QWidget* widget)
{
    // A window's geometry is already in screen coordinates; a child's is relative to its parent
    // and has to be mapped.
    if (widget->isWindow())
        return widget->geometry().center();
    return widget->parentWidget()->mapToGlobal(widget->geometry().center());
}

} // namespace

void restoreDialogGeometry(QWidget* dialog, QWidget* parent, const QSize& defaultSize, const QSize& savedSize)
{
    restoreDialogGeometry(dialog, parent, defaultSize, savedSize, availableAreaFor(dialog, parent));
}

void restoreDialogGeometry(QWidget* dialog, QWidget* parent, const QSize& defaultSize, const QSize& savedSize,
                           const QRect& availableArea)
{
    if (availableArea.isEmpty())
        return;
    // Done before sizing, since setGeometry() respects the minimum sizes that the layouts impose.
    relayoutWidgetTree(dialog);
    if (isUsable(defaultSize))
        dialog->setGeometry(QRect(QPoint(0, 0), defaultSize));
    // The remembered size overrides the default one if it fits: in an area of 1920 x 1040 it must
    // be narrower than 1840 and lower than 1000. When neither size is used, the dialog keeps the
    // one it has.
    if (isUsable(savedSize) && savedSize.width() < availableArea.width() - kSavedSizeSpareWidth
        && savedSize.height() < availableArea.height() - kSavedSizeSpareHeight)
        dialog->setGeometry(QRect(QPoint(0, 0), savedSize));

    const QPoint target =
        parent != nullptr ? parent->mapToGlobal(parent->rect().center()) : availableArea.center();
    dialog->setGeometry(dialog->geometry().translated(target - globalCenter(dialog)));
    fitRectInScreen(dialog, availableArea, kMarginX, kMarginY);
}

void fitRectInScreen(QWidget* widget, const QRect& screen, int marginX, int marginY)
{
    QRect rect = widget->geometry();
    if (rect.width() > screen.width() - 2 * marginX)
        rect.setWidth(screen.width() - 2 * marginX);
    if (rect.height() > screen.height() - 2 * marginY)
        rect.setHeight(screen.height() - 2 * marginY);
    // Shrinking first makes these moves compatible. On a screen 1000 wide starting at 0 with a
    // margin of 40, the width is at most 920, so a left edge at 40 puts the right edge at 959,
    // exactly the limit.
    if (rect.left() < screen.left() + marginX)
        rect.moveLeft(screen.left() + marginX);
    if (rect.right() > screen.right() - marginX)
        rect.moveRight(screen.right() - marginX);
    if (rect.top() < screen.top() + marginY)
        rect.moveTop(screen.top() + marginY);
    if (rect.bottom() > screen.bottom() - marginY)
        rect.moveBottom(screen.bottom() - marginY);
    widget->setGeometry(rect);
}

void relayoutWidgetTree(QWidget* widget)
{
    // Children go first because a parent's layout is computed from their size hints.
    for (QObject* child : widget->children()) {
        if (auto* childWidget = qobject_cast<QWidget*>(child))
            relayoutWidgetTree(childWidget);
    }
    if (widget->layout() != nullptr)
        relayoutLayout(widget->layout());
}

void relayoutLayout(QLayout* layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QLayout* inner = item->layout())
            relayoutLayout(inner);
        else
            item->invalidate();
    }
    // activate() does nothing for a layout that still counts as up to date, so it has to be
    // invalidated first.
    layout->invalidate();
    layout->activate();
}
