#pragma once

#include <QModelIndex>

class QAbstractItemView;

// The mouse state of a list's in-row buttons, written by TransfersTreeView and read at paint time.
class ButtonHoverState {
public:
    virtual ~ButtonHoverState() = default;

    void setHoverRow(QAbstractItemView* view, const QModelIndex& index);
    void setHoverButton(QAbstractItemView* view, const QModelIndex& index, int buttons);
    // Pointer gone from the view: no hovered button, no hovered row.
    void clearHover(QAbstractItemView* view);

    const QModelIndex& hoverIndex() const { return mHoverIndex; }
    const QModelIndex& hoverRow() const { return mHoverRow; }
    int mouseButtons() const { return mMouseButtons; }

protected:
    QModelIndex mHoverIndex;
    QModelIndex mHoverRow;
    int mMouseButtons = 0;
};
