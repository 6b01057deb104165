#pragma once

#include <QTreeView>

class QMenu;
class QShortcut;

// The watch-folder list: Delete, Backspace and Ctrl+U act on a selected entry row, F5 refreshes;
// a context menu offers the same; a double-click edits an entry and leaves other rows as they are.
class WatchFoldersTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit WatchFoldersTreeView(QWidget* parent = nullptr);
    ~WatchFoldersTreeView() override;

    void updateShortcuts();
    // The menu the context menu request at pos shows, owned by the caller; selects an entry row
    // under pos.
    QMenu* createContextMenu(const QPoint& pos);
    void showContextMenu(const QPoint& pos);

    QShortcut* mDeleteShortcut;
    QShortcut* mBackspaceShortcut;
    QShortcut* mUpdateShortcut;
    QShortcut* mRefreshShortcut;

signals:
    void requestDeleteSelected();
    void requestRefresh();
    void requestUpdateSelected();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
};
