/*
 * Applies one common set-up to tree views and ties keys to single widgets.
 */
#include "ui/common/listtreeview.h"

#include <QHeaderView>
#include <QShortcut>
#include <QTreeView>

void setUpListTreeView(QTreeView* view, QAbstractItemView::SelectionMode selectionMode)
{
    view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Spares the view from measuring every row, but holds only while all rows are equally high.
    view->setUniformRowHeights(true);
    view->setRootIsDecorated(true);
    view->setSortingEnabled(true);
    view->setItemsExpandable(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionMode(selectionMode);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->header()->setStretchLastSection(true);
    view->header()->setSectionResizeMode(QHeaderView::Interactive);
    view->header()->setSectionsMovable(true);
}

QShortcut* makeWidgetShortcut(QWidget* widget, const QKeySequence& key)
{
    auto* shortcut = new QShortcut(key, widget);
    // The default context covers the whole window, where the same key on two lists would be
    // ambiguous.
    shortcut->setContext(Qt::WidgetShortcut);
    return shortcut;
}
