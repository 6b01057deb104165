/*
 * Paints and edits the rows of the browser tree. The view hands in the marked folder and file
 * through setDropTarget(), which stores them as persistent indexes and asks for a repaint;
 * painting then reads them back, first for colours and icon in initStyleOption(), then for the
 * dashed frame in paint(). Editing takes a separate path: the editor gets a validator, and its
 * text goes through the proxy to the source model's rename. The marks are proxy indexes and are
 * compared directly with those being painted.
 */
#include "ui/browser/tree/filebrowseritemdelegate.h"

#include "core/browser/tree/filebrowsermodel.h"
#include "core/browser/tree/filebrowserproxymodel.h"
#include "ui/common/validators/filenamevalidator.h"
#include "widgets/theme/themecolors.h"

#include <QLineEdit>
#include <QPainter>

// Announces a data change although no data changed, because that makes the views redraw the cells.
// The range runs from the given index to the last column, so pass column 0 for a whole row.
void FileBrowserItemDelegate::repaintRow(QAbstractItemModel* model, const QModelIndex& index)
{
    const int lastColumn = model->columnCount() - 1;
    emit model->dataChanged(index, index.sibling(index.row(), lastColumn));
}

void FileBrowserItemDelegate::setDropTarget(QAbstractItemModel* model, const QModelIndex& dropRow,
                                            const QModelIndex& hoverFile)
{
    // Drag moves arrive constantly, so an unchanged target emits nothing. The old row is announced
    // before the member changes, yet views only schedule the repaint and draw it later without its
    // mark.
    if (mDropRow != dropRow) {
        if (mDropRow.isValid())
            repaintRow(model, mDropRow);
        mDropRow = dropRow;
        if (mDropRow.isValid())
            repaintRow(model, mDropRow);
    }
    // Only this one cell is recoloured, so one cell is repainted rather than the row.
    if (mHoverFile != hoverFile) {
        if (mHoverFile.isValid())
            emit model->dataChanged(mHoverFile, mHoverFile);
        mHoverFile = hoverFile;
        if (mHoverFile.isValid())
            emit model->dataChanged(mHoverFile, mHoverFile);
    }
}

bool FileBrowserItemDelegate::inDropRow(const QModelIndex& index) const
{
    // The column is left out so that every cell of the row matches. The parent is needed because
    // row numbers start again under each folder.
    return mDropRow.isValid() && index.isValid() && index.row() == mDropRow.row() && index.parent() == mDropRow.parent();
}

void FileBrowserItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base class fills the option from the model and would overwrite changes made earlier.
    QStyledItemDelegate::initStyleOption(option, index);
    const QColor contrast = AppTheme::color("ui_contrast");
    if (mHoverFile.isValid() && index == mHoverFile) {
        option->palette.setColor(QPalette::Text, contrast);
        option->palette.setColor(QPalette::HighlightedText, contrast);
    } else if (inDropRow(index)) {
        // The folder row is drawn as selected, so its icon is recoloured below as well; a marked
        // file changes only its text colours.
        option->state |= QStyle::State_Selected;
        option->palette.setColor(QPalette::Text, contrast);
        option->palette.setColor(QPalette::HighlightedText, contrast);
    }
    if (!(option->state & QStyle::State_Selected) || option->icon.isNull())
        return;
    const QSize size = option->decorationSize;
    if (size.width() <= 0 || size.height() <= 0)
        return;
    const qreal ratio = option->widget ? option->widget->devicePixelRatioF() : 1.0;
    // Asks for device pixels to stay sharp: a 16 by 16 icon at ratio 2 is 32 by 32 pixels.
    QPixmap pixmap = option->icon.pixmap(size, ratio, QIcon::Normal, QIcon::Off);
    if (pixmap.isNull())
        return;
    // Keeps the icon's shape and paints it in the selection's text colour.
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), option->palette.color(QPalette::HighlightedText));
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    QIcon recoloured;
    // Filling all four modes keeps QIcon from deriving a tinted variant for a selected or disabled
    // item.
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Selected, QIcon::Active, QIcon::Disabled})
        recoloured.addPixmap(pixmap, mode, QIcon::Off);
    option->icon = recoloured;
}

void FileBrowserItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    // Drawn after the base class, so the frame lies over the cell's content.
    if (inDropRow(index))
        drawDropFrame(painter, index.column(), index.model()->columnCount() - 1, option.rect);
}

// Each cell draws its share of one frame around the row. With four columns, column 0 draws the
// left side, column 3 the right, and all of them the top and bottom. A first cell 100 wide and 24
// high at 0,0 gets lines from x 5 to 99 at y 3 and 20.
void FileBrowserItemDelegate::drawDropFrame(QPainter* painter, int column, int lastColumn, const QRect& rect)
{
    painter->save();
    painter->setPen(QPen(AppTheme::color("accent_1"), 1, Qt::DashLine));
    if (column == 0) {
        const QRect r = rect.adjusted(5, 3, 0, -3);
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.topLeft(), r.bottomLeft());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
    } else if (column == lastColumn) {
        const QRect r = rect.adjusted(0, 3, -5, -3);
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
    } else {
        const QRect r = rect.adjusted(1, 3, 0, -3);
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
    }
    painter->restore();
}

QWidget* FileBrowserItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The validator is the editor's child and lives exactly as long.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setValidator(new FileNameValidator(line));
    return editor;
}

// Replaces the default write into the model, so every inline rename passes through
// renameChecked(). The asserts vanish in release builds, where the plain check makes an unexpected
// model or editor a no-op.
void FileBrowserItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* proxy = qobject_cast<FileBrowserProxyModel*>(model);
    auto* line = qobject_cast<QLineEdit*>(editor);
    Q_ASSERT(proxy && line);
    auto* source = proxy ? qobject_cast<FileBrowserModel*>(proxy->sourceModel()) : nullptr;
    Q_ASSERT(source);
    if (!proxy || !line || !source)
        return;
    source->renameChecked(proxy->mapToSource(index), QVariant(line->text()));
}
