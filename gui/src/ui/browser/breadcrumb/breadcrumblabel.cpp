/*
 * Emits clicked before QLabel handles the release and possibly activates a link.
 */
#include "ui/browser/breadcrumb/breadcrumblabel.h"

#include <QMouseEvent>

void BreadCrumbLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}
