/*
 * A press alone counts as a click, so the signal goes out before the button is released.
 */
#include "widgets/src/clickablelabel.h"

namespace zx {

ClickableLabel::ClickableLabel(QWidget* parent, Qt::WindowFlags flags)
    : QLabel(parent, flags)
{
}

void ClickableLabel::mousePressEvent(QMouseEvent*)
{
    emit clicked();
}

void ClickableLabel::mouseMoveEvent(QMouseEvent*)
{
    setCursor(Qt::PointingHandCursor);
}

} // namespace zx
