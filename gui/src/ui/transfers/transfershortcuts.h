#pragma once

#include "core/transfers/transferactions.h"

#include <QObject>

#include <array>
#include <functional>

class QAction;
class QMenu;
class QShortcut;
class QWidget;

// The transfers page's ten keys: Space on the whole page, the others only while the outgoing
// list has the focus. Menu entries show a key and copy its enabled state. Retry (Ctrl+T) and
// Download Shared Files (Ctrl+G) share their keys with the main window's Transfer Manager and
// Log: while the list has the focus and the page's key is enabled, the key is the list's.
class TransferShortcuts : public QObject {
    Q_OBJECT
public:
    enum Key { Details, Suspend, Resume, Cancel, Delete, Backspace, Retry, Open, Integrity, SharedFiles, KeyCount };

    TransferShortcuts(QWidget* page, QWidget* outgoingView);

    QShortcut* shortcut(Key key) const { return mShortcuts[size_t(key)]; }
    // Enables the keys for what the selection allows; the incoming kind leaves Open, Integrity,
    // Cancel and Retry as they were.
    void apply(const TransferActionFlags& flags, int kind);
    // A menu entry showing the key of shortcut key, enabled like it, that runs run.
    QAction* addEntry(QMenu& menu, const QString& text, Key key, const std::function<void()>& run) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QShortcut* claimedShortcut(const QEvent* event) const;

    std::array<QShortcut*, KeyCount> mShortcuts{};
};
