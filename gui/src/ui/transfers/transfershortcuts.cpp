/*
 * Binds the page's keys to shortcuts and keeps their enabled state in step with the selection. An
 * event filter on the outgoing list takes two of the keys before a window action can compete for
 * them. Menu entries read the shortcuts when they are made, so apply has to run before addEntry.
 */
#include "ui/transfers/transfershortcuts.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>

namespace {

// Indexed by Key, so the order must follow the enum: entry 6 is Ctrl+T for Retry and entry 9 is
// Ctrl+G for SharedFiles.
const QKeySequence kKeys[TransferShortcuts::KeyCount] = {
    QKeySequence(Qt::Key_Space),          QKeySequence(Qt::CTRL | Qt::Key_P),
    QKeySequence(Qt::CTRL | Qt::Key_R),   QKeySequence(Qt::CTRL | Qt::Key_K),
    QKeySequence(Qt::Key_Delete),         QKeySequence(Qt::Key_Backspace),
    QKeySequence(Qt::CTRL | Qt::Key_T),   QKeySequence(Qt::CTRL | Qt::Key_O),
    QKeySequence(Qt::CTRL | Qt::Key_I),   QKeySequence(Qt::CTRL | Qt::Key_G),
};

} // namespace

TransferShortcuts::TransferShortcuts(QWidget* page, QWidget* outgoingView)
    : QObject(page)
{
    for (int key = 0; key < KeyCount; ++key) {
        QWidget* owner = key == Details ? page : outgoingView;
        auto* shortcut = new QShortcut(kKeys[key], owner);
        // WidgetShortcut needs the focus on the list itself; Details also works while a child of
        // the page has it.
        shortcut->setContext(key == Details ? Qt::WidgetWithChildrenShortcut : Qt::WidgetShortcut);
        mShortcuts[size_t(key)] = shortcut;
    }
    outgoingView->installEventFilter(this);
}

// Both the window's action and the list's shortcut would match, and Qt runs neither of two
// matching shortcuts. Accepting the override makes the key a plain key press of the list.
bool TransferShortcuts::eventFilter(QObject* watched, QEvent* event)
{
    QShortcut* claimed = claimedShortcut(event);
    if (!claimed)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    // With the override accepted, Qt delivers a plain key press and the shortcut does not fire by
    // itself, so its signal is sent here.
    emit claimed->activated();
    return true;
}

QShortcut* TransferShortcuts::claimedShortcut(const QEvent* event) const
{
    // This test also guards the cast below, which is valid for key events only.
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return nullptr;
    const QKeySequence pressed(static_cast<const QKeyEvent*>(event)->keyCombination());
    for (Key key : {Retry, SharedFiles}) {
        QShortcut* candidate = shortcut(key);
        if (candidate->isEnabled() && candidate->key() == pressed)
            return candidate;
    }
    return nullptr;
}

void TransferShortcuts::apply(const TransferActionFlags& flags, int kind)
{
    // Details and SharedFiles are not touched by this method for either kind.
    shortcut(Suspend)->setEnabled(flags.canSuspend);
    shortcut(Resume)->setEnabled(flags.canResume);
    shortcut(Delete)->setEnabled(flags.hasSelection);
    shortcut(Backspace)->setEnabled(flags.hasSelection);
    if (kind == IncomingKind)
        return;
    shortcut(Open)->setEnabled(flags.canOpen);
    shortcut(Integrity)->setEnabled(flags.canCheckIntegrity);
    shortcut(Cancel)->setEnabled(flags.canCancel);
    shortcut(Retry)->setEnabled(flags.canRetry);
}

QAction* TransferShortcuts::addEntry(QMenu& menu, const QString& text, Key key, const std::function<void()>& run) const
{
    QAction* action = menu.addAction(text);
    action->setShortcut(shortcut(key)->key());
    action->setShortcutVisibleInContextMenu(true);
    action->setEnabled(shortcut(key)->isEnabled());
    // The menu is the connection's context, so run can no longer be called once the menu is gone.
    connect(action, &QAction::triggered, &menu, run);
    return action;
}
