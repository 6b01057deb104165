/*
 * Turns Up and Down key presses into moveHistory, with true for Up, and leaves every other key to
 * QLineEdit.
 */
#include "ui/diagnostics/consolecommandlineedit.h"

#include <QKeyEvent>

ConsoleCommandLineEdit::ConsoleCommandLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    Q_ASSERT(parent);
}

void ConsoleCommandLineEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        emit moveHistory(event->key() == Qt::Key_Up);
        return;
    }
    QLineEdit::keyPressEvent(event);
}
