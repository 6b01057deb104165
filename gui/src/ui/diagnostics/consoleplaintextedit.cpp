/*
 * Text view that empties itself on Ctrl+K or from its context menu, where both ways end in the
 * same clear slot.
 */
#include "ui/diagnostics/consoleplaintextedit.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QShortcut>

ConsolePlainTextEdit::ConsolePlainTextEdit(QWidget* parent)
    : QPlainTextEdit(parent)
    , mClearShortcut(new QShortcut(QKeySequence(QStringLiteral("Ctrl+K")), this))
{
    Q_ASSERT(parent);
    // Widget context limits the key to the time this view itself has focus, so it does not fire
    // from elsewhere in the window.
    mClearShortcut->setContext(Qt::WidgetShortcut);
    connect(mClearShortcut, &QShortcut::activated, this, &QPlainTextEdit::clear);
}

QMenu* ConsolePlainTextEdit::createConsoleMenu()
{
    QMenu* menu = createStandardContextMenu();
    if (isReadOnly()) {
        menu->addSeparator();
        QAction* clearAction = menu->addAction(tr("Clear"), this, &QPlainTextEdit::clear);
        clearAction->setShortcut(mClearShortcut->key());
        clearAction->setEnabled(!document()->isEmpty());
    }
    return menu;
}

void ConsolePlainTextEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createConsoleMenu();
    menu->exec(event->globalPos());
    delete menu;
}
