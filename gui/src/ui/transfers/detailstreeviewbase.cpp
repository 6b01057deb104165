/*
 * Puts the selected cells of a details table on the clipboard as text. The Copy key and the
 * context menu entry both end in copySelection, which hands each cell's column and display text to
 * selectionText together with the model's column count.
 */
#include "ui/transfers/detailstreeviewbase.h"

#include "core/transfers/selectiontext.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

DetailsTreeViewBase::DetailsTreeViewBase(QWidget* parent)
    : QTreeView(parent)
{
    // This policy makes the widget emit customContextMenuRequested, which the connection below
    // needs to open the menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &DetailsTreeViewBase::showContextMenu);
}

void DetailsTreeViewBase::copySelection()
{
    if (!model() || !selectionModel() || !selectionModel()->hasSelection())
        return;
    std::vector<SelectedCell> cells;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        cells.push_back({index.column(), index.data(Qt::DisplayRole).toString()});
    QGuiApplication::clipboard()->setText(selectionText(cells, model()->columnCount()), QClipboard::Clipboard);
}

void DetailsTreeViewBase::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        // Returning here keeps the base class from handling the same key and replacing the
        // clipboard text with the current cell alone.
        copySelection();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void DetailsTreeViewBase::showContextMenu(const QPoint& position)
{
    QMenu menu(this);
    menu.setProperty("contextStyle", true);
    QAction* copy = menu.addAction(tr("Copy selection to clipboard (csv)"));
    copy->setShortcut(QKeySequence::Copy);
    connect(copy, &QAction::triggered, this, &DetailsTreeViewBase::copySelection);
    // The requested position is relative to the viewport, not to the whole view with its header.
    menu.exec(viewport()->mapToGlobal(position));
}
