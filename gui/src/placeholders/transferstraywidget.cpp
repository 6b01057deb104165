#include "placeholders/transferstraywidget.h"

#include <QSortFilterProxyModel>

TransfersTrayWidget::TransfersTrayWidget()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
{
    resize(320, 120);
}

void TransfersTrayWidget::setModel(QAbstractItemModel* model)
{
    if (!mProxyModel)
        mProxyModel = new QSortFilterProxyModel(this);
    mProxyModel->setSourceModel(model);
}

void TransfersTrayWidget::adjustHeight()
{
    resize(width(), 120);
}

void TransfersTrayWidget::fadeOut()
{
    hide();
}
