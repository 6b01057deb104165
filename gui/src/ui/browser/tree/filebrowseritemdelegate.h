#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

// Draws the browser's drop marks, recolours the icons of selected rows, and renames through
// the model's checked rename with a file-name validator on the editor.
class FileBrowserItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The folder row a drop would land in, and the file row under the pointer (proxy indexes).
    void setDropTarget(QAbstractItemModel* model, const QModelIndex& dropRow, const QModelIndex& hoverFile);
    static void repaintRow(QAbstractItemModel* model, const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    bool inDropRow(const QModelIndex& index) const;
    static void drawDropFrame(QPainter* painter, int column, int lastColumn, const QRect& rect);

    QPersistentModelIndex mDropRow;
    QPersistentModelIndex mHoverFile;
};
