/*
 * Turns keys, the context menu and double-clicks on the watch-folder tree into request signals;
 * the view itself edits and deletes nothing. A selection change switches the entry shortcuts on or
 * off, and the context menu reads their enabled state instead of testing the row's abilities
 * again, so keys and menu agree. Refresh does not depend on the selection.
 */
#include "ui/watchfolders/watchfolderstreeview.h"

#include "core/watchfolders/watchfoldersmodel.h"
#include "ui/common/listtreeview.h"

#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>

WatchFoldersTreeView::WatchFoldersTreeView(QWidget* parent)
    : QTreeView(parent)
    , mDeleteShortcut(makeWidgetShortcut(this, QKeySequence(Qt::Key_Delete)))
    , mBackspaceShortcut(makeWidgetShortcut(this, QKeySequence(Qt::Key_Backspace)))
    , mUpdateShortcut(makeWidgetShortcut(this, QKeySequence(QStringLiteral("Ctrl+U"))))
    , mRefreshShortcut(makeWidgetShortcut(this, QKeySequence(Qt::Key_F5)))
{
    setUpListTreeView(this, QAbstractItemView::SingleSelection);

    connect(mDeleteShortcut, &QShortcut::activated, this, &WatchFoldersTreeView::requestDeleteSelected);
    connect(mBackspaceShortcut, &QShortcut::activated, this, &WatchFoldersTreeView::requestDeleteSelected);
    connect(mUpdateShortcut, &QShortcut::activated, this, &WatchFoldersTreeView::requestUpdateSelected);
    connect(mRefreshShortcut, &QShortcut::activated, this, &WatchFoldersTreeView::requestRefresh);
    connect(this, &QWidget::customContextMenuRequested, this, &WatchFoldersTreeView::showContextMenu);
    // No entry is selected yet, so the entry shortcuts start disabled.
    updateShortcuts();
}

WatchFoldersTreeView::~WatchFoldersTreeView() = default;

void WatchFoldersTreeView::updateShortcuts()
{
    bool onEntry = false;
    // A view has no selection model until a model is set on it.
    if (selectionModel()) {
        const QModelIndexList rows = selectionModel()->selectedRows(WatchFoldersModel::AuxDataColumn);
        // The view uses single selection, so the first row is the whole selection.
        onEntry = !rows.isEmpty() && WatchFoldersModel::isEntryRow(rows.first());
    }
    mDeleteShortcut->setEnabled(onEntry);
    mBackspaceShortcut->setEnabled(onEntry);
    mUpdateShortcut->setEnabled(onEntry);
}

void WatchFoldersTreeView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    updateShortcuts();
}

void WatchFoldersTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Location and folder rows neither expand nor collapse on a double-click.
    if (WatchFoldersModel::isEntryRow(indexAt(event->position().toPoint())))
        QTreeView::mouseDoubleClickEvent(event);
    else
        event->ignore();
}

QMenu* WatchFoldersTreeView::createContextMenu(const QPoint& pos)
{
    auto* menu = new QMenu(this);
    menu->setProperty("contextStyle", true);
    const QModelIndex index = indexAt(pos);
    if (WatchFoldersModel::isEntryRow(index)) {
        // Selecting comes before the shortcut tests below: it runs selectionChanged, which calls
        // updateShortcuts at once. Otherwise the tests would reflect the row selected before the
        // click.
        setCurrentIndex(index);
        // The Rows flag matters because updateShortcuts asks for selectedRows, which reports a row
        // only when all its columns are selected.
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        bool editAdded = false;
        if (mUpdateShortcut->isEnabled()) {
            QAction* edit = menu->addAction(tr("Edit Watch Folder..."));
            edit->setShortcut(mUpdateShortcut->key());
            connect(edit, &QAction::triggered, this, &WatchFoldersTreeView::requestUpdateSelected);
            editAdded = true;
        }
        // Backspace stands in for both delete keys, as updateShortcuts switches the two together;
        // the menu shows its key.
        if (mBackspaceShortcut->isEnabled()) {
            QAction* remove = menu->addAction(tr("Delete"));
            remove->setShortcut(mBackspaceShortcut->key());
            connect(remove, &QAction::triggered, this, &WatchFoldersTreeView::requestDeleteSelected);
            menu->addSeparator();
        } else if (editAdded) {
            // Reached only if Edit was added without Delete, so that Refresh is still set apart.
            menu->addSeparator();
        }
    }
    QAction* refresh = menu->addAction(tr("Refresh"));
    refresh->setShortcut(mRefreshShortcut->key());
    connect(refresh, &QAction::triggered, this, &WatchFoldersTreeView::requestRefresh);
    return menu;
}

void WatchFoldersTreeView::showContextMenu(const QPoint& pos)
{
    QMenu* menu = createContextMenu(pos);
    menu->exec(viewport()->mapToGlobal(pos));
    // exec returns once the menu has closed, and the caller of createContextMenu owns the result.
    delete menu;
}
