#pragma once

#include <QPlainTextEdit>

class QShortcut;

// The console's output: Ctrl+K and a context menu entry clear it.
class ConsolePlainTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ConsolePlainTextEdit(QWidget* parent);

    // The standard menu plus "Clear" for a read-only output; the caller owns it.
    QMenu* createConsoleMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QShortcut* mClearShortcut;
};
