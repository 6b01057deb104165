#pragma once

#include <QRect>
#include <QSize>

class QLayout;
class QWidget;

// Sizes a dialog from its default and remembered size (a size counts when both sides are above
// 0), centres it on its parent (or on the screen) and keeps it inside the available area of the
// parent's screen, 40 pixels from the left and right edges and 20 from the top and bottom.
void restoreDialogGeometry(QWidget* dialog, QWidget* parent, const QSize& defaultSize, const QSize& savedSize);

// The same within a given available area; nothing changes when the area is empty.
void restoreDialogGeometry(QWidget* dialog, QWidget* parent, const QSize& defaultSize, const QSize& savedSize,
                           const QRect& availableArea);

// Shrinks the widget's geometry to the screen rectangle less the margins, then moves it inside.
void fitRectInScreen(QWidget* widget, const QRect& screen, int marginX, int marginY);

// Brings every layout of the widget and its children up to date, children first.
void relayoutWidgetTree(QWidget* widget);
void relayoutLayout(QLayout* layout);
