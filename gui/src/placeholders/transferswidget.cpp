#include "placeholders/transferswidget.h"

#include "placeholders/placeholderpage.h"

TransfersWidget::TransfersWidget(QWidget* parent)
    : QWidget(parent)
{
    buildPlaceholderPage(this, tr("TRANSFERS"));
}

void TransfersWidget::setModels(QAbstractItemModel*, QAbstractItemModel*) {}

void TransfersWidget::readSettings(const QList<QUuid>&) {}

void TransfersWidget::writeSettings() {}

// The id is stored unchecked, and a later call overwrites it.
void TransfersWidget::selectTransfer(const QString& id)
{
    mRequestedTransfer = id;
}

void TransfersWidget::showTransferDetails(bool) {}
