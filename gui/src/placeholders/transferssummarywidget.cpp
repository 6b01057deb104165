/*
 * Shows a plain caption that acts as a button, and owns a proxy model that gets no source here.
 */
#include "placeholders/transferssummarywidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSortFilterProxyModel>

TransfersSummaryWidget::TransfersSummaryWidget(QWidget* parent)
    : QWidget(parent)
    , mProxyModel(new QSortFilterProxyModel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->addWidget(new QLabel(tr("Transfers summary"), this));
    layout->addStretch();
}

void TransfersSummaryWidget::updateSummary() {}

void TransfersSummaryWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // A release can arrive from outside after a press inside, so the position is checked: on a
    // strip 200 wide, letting go at x = 250 is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}
