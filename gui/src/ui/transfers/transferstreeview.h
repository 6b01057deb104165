/*
 * Declares a tree view that handles the mouse over one button column itself, remembers the pressed
 * cell from press to release, and passes other input on to QTreeView.
 */
#pragma once

#include <QModelIndex>
#include <QTreeView>

class ButtonHoverState;

// The transfer lists: rows with an optional in-row button that emits buttonClicked when a press and
// a release fall on the same button.
class TransfersTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit TransfersTreeView(QWidget* parent = nullptr);

    // The column is a model column, not a position on screen, so it holds when the user moves
    // sections.
    void setButtonColumn(int column);
    int buttonColumn() const { return mButtonColumn; }

signals:
    void buttonClicked(QModelIndex index);

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool isOnButton(const QModelIndex& index, const QPoint& position) const;
    ButtonHoverState* hoverState() const;
    void clearHover();
    void copySelection();

    // Invalid while no button press is pending.
    QModelIndex mPressedIndex;
    // -1 means the list has no buttons.
    int mButtonColumn = -1;
};
