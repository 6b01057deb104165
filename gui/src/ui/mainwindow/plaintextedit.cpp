#include "ui/mainwindow/plaintextedit.h"

#include "core/common/ownlinks.h"

#include <QMouseEvent>

PlainTextEdit::PlainTextEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
}

void PlainTextEdit::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mPressedAnchor = anchorAt(event->position().toPoint());
    else
        mPressedAnchor.clear();
    QPlainTextEdit::mousePressEvent(event);
}

void PlainTextEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the program's own action links act: a line in the log is never a way to open
    // anything else.
    if (event->button() == Qt::LeftButton && !mPressedAnchor.isEmpty()
        && anchorAt(event->position().toPoint()) == mPressedAnchor && isOwnActionLink(mPressedAnchor))
        emit linkActivated(mPressedAnchor);
    QPlainTextEdit::mouseReleaseEvent(event);
}
