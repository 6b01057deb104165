/*
 * Splits the mouse input of a transfer list between its in-row buttons and QTreeView. A press on a
 * button is kept from the base class, so it does not change the selection, and its index waits in
 * mPressedIndex until the release shows whether it was a click. The handlers report hover and held
 * buttons to the item delegate through ButtonHoverState, and leaving the view or losing focus
 * clears that state. Model updates are narrowed to the rows on screen, and copying puts the
 * selected cells on the clipboard as text.
 */
#include "ui/transfers/transferstreeview.h"

#include "arch/Logger.h"
#include "core/monitor/transferlistroles.h"
#include "core/transfers/selectiontext.h"
#include "ui/transfers/buttonhoverstate.h"
#include "ui/transfers/itemdelegate.h"
#include "widgets/src/apptheme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

TransfersTreeView::TransfersTreeView(QWidget* parent)
    : QTreeView(parent)
{
    setAllColumnsShowFocus(true);
    setAlternatingRowColors(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemsExpandable(false);
    // Without tracking, move events arrive only while a mouse button is held, and hovering would
    // go unnoticed.
    setMouseTracking(true);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setSortingEnabled(true);
    // Lets the view take one row's height for all of them, so a delegate must not give rows
    // different heights.
    setUniformRowHeights(true);
    setMinimumHeight(100);
    setIconSize(QSize(24, 24));
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(true);
}

void TransfersTreeView::setButtonColumn(int column)
{
    mButtonColumn = column;
}

// A monitor poll changes long ranges of rows, mostly outside the viewport, and the base view
// measures a changed range cell by cell; only the range's rows on screen need a repaint.
void TransfersTreeView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    const QModelIndex firstShown = isVisible() ? indexAt(QPoint(0, 0)) : QModelIndex();
    // A single row gains nothing from trimming, and a hidden or empty view has no first row to
    // trim against, so these go to the base view whole.
    if (topLeft.row() == bottomRight.row() || topLeft.parent().isValid() || !firstShown.isValid()) {
        QTreeView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    const QModelIndex lastShown = indexAt(QPoint(0, viewport()->height() - 1));
    const int first = std::max(topLeft.row(), firstShown.row());
    // With rows 40 to 60 on screen, a change of rows 0 to 999 shrinks to 40 to 60, while a change
    // of rows 0 to 10 gives first 40 and last 10 and is dropped. An invalid lastShown means the
    // rows end above the viewport's bottom, so the range keeps its own end.
    const int last = lastShown.isValid() ? std::min(bottomRight.row(), lastShown.row()) : bottomRight.row();
    if (first <= last)
        QTreeView::dataChanged(topLeft.siblingAtRow(first), bottomRight.siblingAtRow(last), roles);
}

ButtonHoverState* TransfersTreeView::hoverState() const
{
    // Null when the delegate does not implement ButtonHoverState; the mouse handlers then treat
    // the view as one without buttons.
    return dynamic_cast<ButtonHoverState*>(itemDelegate());
}

bool TransfersTreeView::isOnButton(const QModelIndex& index, const QPoint& position) const
{
    if (mButtonColumn < 0 || !index.isValid() || index.column() != mButtonColumn)
        return false;
    // The combined list mixes both directions in one button column, and its incoming rows have no
    // button.
    if (index.data(TransferListRole::Incoming).toInt() == 1)
        return false;
    const QRect cell = visualRect(index);
    // In column 0 the button fills just the part of the cell that ItemDelegate gives it; in
    // another column the whole cell counts as the button.
    if (mButtonColumn == 0)
        return ItemDelegate::buttonRect(cell).contains(position);
    return cell.contains(position);
}

void TransfersTreeView::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    ButtonHoverState* state = hoverState();
    if (state && isOnButton(index, position)) {
        mPressedIndex = index;
        state->setHoverButton(this, index, int(event->buttons()));
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TransfersTreeView::mouseMoveEvent(QMouseEvent* event)
{
    QTreeView::mouseMoveEvent(event);
    ButtonHoverState* state = hoverState();
    if (!model() || !state)
        return;
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    const bool hit = isOnButton(index, position);
    state->setHoverRow(this, index);
    if (mPressedIndex.isValid()) {
        // In a move event button() is NoButton and buttons() holds those still down. Dragging off
        // the pressed button therefore shows it released, and coming back shows it held again,
        // without ending the press.
        if (!hit || index != mPressedIndex)
            state->setHoverButton(this, mPressedIndex, int(event->button()));
        else
            state->setHoverButton(this, index, int(event->buttons()));
        return;
    }
    if (hit)
        state->setHoverButton(this, index, int(event->button()));
    else
        state->setHoverButton(this, QModelIndex(), int(event->button()));
}

void TransfersTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    ButtonHoverState* state = hoverState();
    if (!state || !isOnButton(index, position)) {
        if (state)
            state->setHoverButton(this, QModelIndex(), int(event->button()));
        mPressedIndex = QModelIndex();
        QTreeView::mouseReleaseEvent(event);
        return;
    }
    // A press that began elsewhere leaves mPressedIndex different from this index. The base view
    // saw that press, so it must get the release too; after a click on a button it gets neither.
    const bool clicked = index == mPressedIndex;
    if (clicked)
        emit buttonClicked(index);
    state->setHoverButton(this, index, int(event->button()));
    mPressedIndex = QModelIndex();
    if (!clicked)
        QTreeView::mouseReleaseEvent(event);
}

void TransfersTreeView::keyPressEvent(QKeyEvent* event)
{
    // The base view would copy just the current cell, so the key is taken before it gets there.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TransfersTreeView::copySelection()
{
    // With nothing selected the clipboard keeps what it had.
    if (!model() || !selectionModel() || !selectionModel()->hasSelection())
        return;
    std::vector<SelectedCell> cells;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        cells.push_back({index.column(), index.data(Qt::DisplayRole).toString()});
    QGuiApplication::clipboard()->setText(selectionText(cells, model()->columnCount()), QClipboard::Clipboard);
}

void TransfersTreeView::focusOutEvent(QFocusEvent* event)
{
    QTreeView::focusOutEvent(event);
    clearHover();
}

void TransfersTreeView::leaveEvent(QEvent* event)
{
    QTreeView::leaveEvent(event);
    clearHover();
}

void TransfersTreeView::clearHover()
{
    if (!model())
        return;
    ButtonHoverState* delegate = hoverState();
    ZX_VERIFY(nullptr != delegate);
    if (delegate)
        delegate->clearHover(this);
}

void TransfersTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QTreeView::drawRow(painter, option, index);
    // True only if every cell of the row is selected. The edge is drawn after the base call so
    // that the row's own painting does not cover it.
    if (selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent()))
        AppTheme::drawSelectionEdge(painter, option.rect, true);
}
