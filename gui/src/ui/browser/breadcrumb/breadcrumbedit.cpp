#include "ui/browser/breadcrumb/breadcrumbedit.h"

#include <QFocusEvent>
#include <QKeyEvent>

void BreadCrumbEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit confirmed(text());
    QLineEdit::keyPressEvent(event);
}

void BreadCrumbEdit::focusOutEvent(QFocusEvent* event)
{
    // The edit's own context menu takes the focus; the editor stays open under it.
    if (event->reason() == Qt::PopupFocusReason) {
        event->ignore();
        return;
    }
    emit focusOut();
    QWidget::focusOutEvent(event);
}
