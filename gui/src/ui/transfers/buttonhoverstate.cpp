/*
 * Tracks the row and the button cell under the pointer and repaints just the cells whose look may
 * change. The new index is stored before the view is asked to update, so the later paint reads the
 * new state. The old index is kept in a local to repaint the cell being left.
 */
#include "ui/transfers/buttonhoverstate.h"

#include <QAbstractItemView>

namespace {

void repaintCell(QAbstractItemView* view, const QModelIndex& index)
{
    if (index.isValid())
        view->update(index);
}

void repaintFirstCell(QAbstractItemView* view, const QModelIndex& index)
{
    if (index.isValid() && view->model())
        view->update(view->model()->index(index.row(), 0));
}

} // namespace

void ButtonHoverState::setHoverRow(QAbstractItemView* view, const QModelIndex& index)
{
    // Only rows are compared, so moving across the columns of one row repaints nothing.
    if (index.row() == mHoverRow.row())
        return;
    const QModelIndex previous = mHoverRow;
    mHoverRow = index;
    repaintFirstCell(view, index);
    repaintFirstCell(view, previous);
}

void ButtonHoverState::setHoverButton(QAbstractItemView* view, const QModelIndex& index, int buttons)
{
    const QModelIndex previous = mHoverIndex;
    mHoverIndex = index;
    mMouseButtons = buttons;
    repaintCell(view, index);
    repaintCell(view, previous);
}

void ButtonHoverState::clearHover(QAbstractItemView* view)
{
    setHoverButton(view, QModelIndex(), 0);
    if (!mHoverRow.isValid())
        return;
    const QModelIndex previous = mHoverRow;
    mHoverRow = QModelIndex();
    repaintFirstCell(view, previous);
}
