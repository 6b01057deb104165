/*
 * Draws the tray popup's transfer list and the placeholder that stands in for its rows. Column
 * widths are a fixed table, which the size hint adds up for the columns that are still shown.
 * Painting goes through QTreeView first, and the selection edge and the placeholder are then drawn
 * on top of its result.
 */
#include "ui/transfers/transfertraytreeview.h"

#include "ui/transfers/trayitemdelegate.h"
#include "widgets/src/apptheme.h"

#include <QHeaderView>
#include <QFontMetrics>
#include <QPainter>

const std::array<TransferTrayTreeView::ColumnLayout, 13> TransferTrayTreeView::kColumnLayout = {{
    {0, 48, QHeaderView::Fixed},
    {3, 100, QHeaderView::Fixed},
    {9, 85, QHeaderView::Interactive},
    {4, 140, QHeaderView::Interactive},
    {5, 140, QHeaderView::Interactive},
    {6, 222, QHeaderView::Interactive},
    {7, 80, QHeaderView::Fixed},
    {8, 85, QHeaderView::Fixed},
    {11, 120, QHeaderView::Fixed},
    {13, 80, QHeaderView::Fixed},
    {14, 100, QHeaderView::Fixed},
    {15, 90, QHeaderView::Fixed},
    {16, 90, QHeaderView::Fixed},
}};

const std::array<int, 12> TransferTrayTreeView::kHiddenColumns = {0, 3, 9, 13, 14, 4, 5, 7, 15, 11, 17, 18};

TransferTrayTreeView::TransferTrayTreeView(QWidget* parent)
    : QTreeView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    setRootIsDecorated(true);
    setSortingEnabled(true);
    // Stops the user from expanding or collapsing rows; calls such as setExpanded still work.
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setProperty("summaryTrayStyle", true);
    header()->setProperty("summaryTrayStyle", true);
    header()->setStretchLastSection(true);
    setItemDelegate(new TrayItemDelegate(this));
}

// The width is 8 px plus the table widths of the columns not hidden. With the columns in
// kHiddenColumns hidden, 6, 8 and 16 remain: 8 + 222 + 85 + 90 = 405. The height is the current
// one, so only the width is really a hint.
QSize TransferTrayTreeView::sizeHint() const
{
    int width = 8;
    for (const ColumnLayout& entry : kColumnLayout) {
        if (!isColumnHidden(entry.column))
            width += entry.width;
    }
    return QSize(width, height());
}

void TransferTrayTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    QTreeView::drawRow(painter, option, index);
    // There is no selection model until a model is set, hence the null check.
    if (selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent()))
        AppTheme::drawSelectionEdge(painter, option.rect, true);
}

void TransferTrayTreeView::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    if (!model() || model()->rowCount() > 0)
        return;
    const QString text = tr("No Transfers");
    // The viewport's geometry is in the tree's coordinates, below the header, while the painter
    // works in the viewport's own. Taking off the header height brings the bottom edge back.
    const QRect area = QRect(QPoint(0, 0), viewport()->geometry().bottomRight()).adjusted(0, 0, 0, -header()->height());
    QPainter painter(viewport());
    if (mFitFont) {
        // Fitted once: later resizes keep the same font.
        QFont font = painter.font();
        // Tries 18 px down to 8 and stops at the first size narrower than the area; if none fits,
        // the loop ends with 7.
        int size = 18;
        for (; size > 7; --size) {
            font.setPixelSize(size);
            if (QFontMetrics(font).horizontalAdvance(text) < area.width())
                break;
        }
        font.setPixelSize(size);
        mPlaceholderFont = font;
        mFitFont = false;
    }
    painter.setFont(mPlaceholderFont);
    painter.setPen(palette().color(QPalette::Midlight));
    painter.setOpacity(0.5);
    painter.drawText(area, Qt::AlignCenter, text);
}
