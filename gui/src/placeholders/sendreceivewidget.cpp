#include "placeholders/sendreceivewidget.h"

#include "placeholders/placeholderpage.h"

#include <QSettings>
#include <QSplitter>
#include <QVBoxLayout>

SendReceiveWidget::SendReceiveWidget(QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* layout = buildPlaceholderPage(this, tr("SEND & RECEIVE"));
    mSplitter = new QSplitter(Qt::Horizontal, this);
    mSplitter->addWidget(new QWidget(mSplitter));
    mSplitter->addWidget(new QWidget(mSplitter));
    mSplitter->hide();
    layout->addWidget(mSplitter);
}

void SendReceiveWidget::readSettings()
{
    QSettings settings;
    mSplitter->restoreState(settings.value(QStringLiteral("panelSplitter")).toByteArray());
    mStartTransferImmediately = settings.value(QStringLiteral("sendReceive/startTransferImmediately"), false).toBool();
}

QList<QUuid> SendReceiveWidget::panelLocations() const
{
    return {};
}
