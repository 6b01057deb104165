/*
 * Gives a list of links its keyboard shortcuts, context menu and copying. Each selection change
 * recomputes which shortcuts are enabled, and the menu is built from that state, so keys and menu
 * offer the same actions. Copying is done here and sharing by a subclass, while delete, update and
 * refresh leave as signals for the owner to carry out.
 */
#include "ui/links/linkstreeview.h"

#include "core/links/linkcopytext.h"
#include "core/links/linkroles.h"
#include "widgets/src/application.h"
#include "ui/common/listtreeview.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QShortcut>

LinksTreeView::LinksTreeView(LinkType type, QWidget* parent)
    : QTreeView(parent)
    , mType(type)
{
    setUpListTreeView(this, QAbstractItemView::ExtendedSelection);

    mDeleteShortcut = makeWidgetShortcut(this, QKeySequence(Qt::Key_Delete));
    mBackspaceShortcut = makeWidgetShortcut(this, QKeySequence(Qt::Key_Backspace));
    mCopyShortcut = makeWidgetShortcut(this, QKeySequence::Copy);
    mShareShortcut = makeWidgetShortcut(this, QKeySequence(QStringLiteral("Ctrl+S")));
    mUpdateShortcut = makeWidgetShortcut(this, QKeySequence(QStringLiteral("Ctrl+U")));
    mRefreshShortcut = makeWidgetShortcut(this, QKeySequence(Qt::Key_F5));
    // Signals are connected to signals here, so both keys end in the same request and the view
    // itself deletes nothing.
    connect(mDeleteShortcut, &QShortcut::activated, this, &LinksTreeView::requestDeleteSelected);
    connect(mBackspaceShortcut, &QShortcut::activated, this, &LinksTreeView::requestDeleteSelected);
    connect(mCopyShortcut, &QShortcut::activated, this, &LinksTreeView::copySelectedLinks);
    connect(mShareShortcut, &QShortcut::activated, this, &LinksTreeView::shareSelectedLink);
    connect(mUpdateShortcut, &QShortcut::activated, this, &LinksTreeView::requestUpdateSelectedLink);
    connect(mRefreshShortcut, &QShortcut::activated, this, &LinksTreeView::requestRefresh);
    connect(this, &QWidget::customContextMenuRequested, this, &LinksTreeView::showContextMenu);
    // No model is set yet, so the selection is empty and everything but refresh starts disabled.
    // The virtual canUpdate is not reached either, which matters because a subclass's override
    // cannot be called from this constructor.
    updateShortcuts();
}

QModelIndexList LinksTreeView::selectedLinkRows() const
{
    QModelIndexList links;
    if (!selectionModel())
        return links;
    for (const QModelIndex& row : selectionModel()->selectedRows(0)) {
        // Groups are top-level rows and links are their children, so a valid parent marks a link.
        if (row.parent().isValid())
            links.append(row);
    }
    return links;
}

QModelIndex LinksTreeView::firstSelectedLink() const
{
    if (!selectionModel())
        return {};
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    // Only the first row counts: when a group comes first in the selection, the result is invalid
    // even if links follow it.
    if (rows.isEmpty() || !rows.first().parent().isValid())
        return {};
    return rows.first();
}

QVariant LinksTreeView::linkValue(const QModelIndex& linkRow, int column) const
{
    return linkRow.siblingAtColumn(column).data(LinkValueRole);
}

QUrl LinksTreeView::linkUrl(const QModelIndex& linkRow) const
{
    return listedLinkUrl(linkRow.siblingAtColumn(TokenColumn), mType);
}

QWidget* LinksTreeView::dialogParent()
{
    // The main window is preferred as parent; without one, the window that holds this view serves.
    QWidget* main = zx::Application::mainWindow();
    return main ? main : window();
}

bool LinksTreeView::canUpdate(const QModelIndex&) const
{
    return true;
}

void LinksTreeView::updateShortcuts()
{
    const QModelIndexList links = selectedLinkRows();
    const bool any = !links.isEmpty();
    const bool one = links.size() == 1;
    mDeleteShortcut->setEnabled(any);
    mBackspaceShortcut->setEnabled(any);
    mCopyShortcut->setEnabled(any);
    mShareShortcut->setEnabled(one);
    // The size is tested first, so links.first() is not called on an empty list. With two links
    // selected, delete and copy are enabled, share and update are not.
    mUpdateShortcut->setEnabled(one && canUpdate(links.first()));
    mRefreshShortcut->setEnabled(true);
}

void LinksTreeView::copySelectedLinks()
{
    if (!selectionModel() || selectionModel()->selectedIndexes().isEmpty())
        return;
    QGuiApplication::clipboard()->setText(copiedLinksText(selectionModel()->selectedIndexes(), mType));
}

// Leaves out an entry whose shortcut is disabled. Triggering an entry emits the shortcut's own
// activated signal, so it takes the same path as the key. added is set but not reset, so it
// collects the result over several calls.
void LinksTreeView::addMenuEntry(QMenu* menu, const QString& text, QShortcut* shortcut, bool* added)
{
    if (!shortcut->isEnabled())
        return;
    QAction* action = menu->addAction(text);
    action->setShortcut(shortcut->key());
    connect(action, &QAction::triggered, shortcut, &QShortcut::activated);
    *added = true;
}

QMenu* LinksTreeView::createContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setProperty("contextStyle", true);
    bool added = false;
    addMenuEntry(menu, tr("Copy to Clipboard"), mCopyShortcut, &added);
    addMenuEntry(menu, tr("Share Link..."), mShareShortcut, &added);
    addMenuEntry(menu, tr("Update Link..."), mUpdateShortcut, &added);
    addMenuEntry(menu, tr("Delete"), mBackspaceShortcut, &added);
    if (added)
        menu->addSeparator();
    // Refresh needs no selection, so it is added without a check; the separator appears only when
    // something stands above it.
    QAction* refresh = menu->addAction(tr("Refresh"));
    refresh->setShortcut(mRefreshShortcut->key());
    connect(refresh, &QAction::triggered, mRefreshShortcut, &QShortcut::activated);
    return menu;
}

void LinksTreeView::showContextMenu(const QPoint& position)
{
    QMenu* menu = createContextMenu();
    menu->exec(viewport()->mapToGlobal(position));
    // exec returns once the menu is closed. The view is the menu's parent and would otherwise keep
    // each opened menu until its own end.
    delete menu;
}

void LinksTreeView::keyPressEvent(QKeyEvent* event)
{
    // Copy belongs to the shortcut: the view would copy a cell's text.
    if (event->matches(QKeySequence::Copy)) {
        // Ignoring the event lets it travel on to the parent widget instead of ending here as
        // handled.
        event->ignore();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void LinksTreeView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    updateShortcuts();
}
